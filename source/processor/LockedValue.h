#pragma once

#include <juce_core/juce_core.h>

/**
    A value of one of JUCE's reference-counted text types (juce::String,
    juce::File) that one thread may replace while another reads it.

    Such a value is one pointer to shared, reference-counted text, but it is
    not safe to copy one while another thread assigns to it: the reader could
    take a reference to text that the writer is releasing. A spin lock around
    the pointer's exchange and copy makes both whole. Each holds the lock for a
    pointer swap or a reference-count increment, never for an allocation: the
    text a writer replaces is released after the lock.
*/
template <typename Value>
class LockedValue
{
public:
    LockedValue() = default;
    explicit LockedValue (Value initialValue) : value (std::move (initialValue)) {}

    Value get() const
    {
        const juce::SpinLock::ScopedLockType lock (mutex);
        return value;
    }

    /** Takes the new value and hands back the old one. */
    Value exchange (Value newValue)
    {
        {
            const juce::SpinLock::ScopedLockType lock (mutex);
            std::swap (value, newValue);
        }

        return newValue;
    }

    LockedValue& operator= (const Value& newValue)
    {
        exchange (newValue);
        return *this;
    }

    operator Value() const                                      { return get(); }

    template <typename Other> bool operator== (const Other& other) const    { return get() == other; }
    template <typename Other> bool operator!= (const Other& other) const    { return get() != other; }

private:
    Value value;
    mutable juce::SpinLock mutex;

    JUCE_DECLARE_NON_COPYABLE (LockedValue)
};

using LockedString = LockedValue<juce::String>;
using LockedFile = LockedValue<juce::File>;
