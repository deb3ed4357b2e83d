#pragma once

#include <juce_core/juce_core.h>

/**
    A juce::String that one thread may replace while another reads it.

    A juce::String is one pointer to shared, reference-counted text, but it is
    not safe to copy one string while another thread assigns to it: the reader
    could take a reference to text that the writer is releasing. A spin lock
    around the pointer's exchange and copy makes both whole. Each holds the
    lock for a pointer swap or a reference-count increment, never for an
    allocation: the text a writer replaces is released after the lock.
*/
class LockedString
{
public:
    LockedString() = default;

    juce::String get() const
    {
        const juce::SpinLock::ScopedLockType lock (mutex);
        return value;
    }

    /** Takes the new text and hands back the old one. */
    juce::String exchange (juce::String newValue)
    {
        {
            const juce::SpinLock::ScopedLockType lock (mutex);
            std::swap (value, newValue);
        }

        return newValue;
    }

    LockedString& operator= (const juce::String& newValue)
    {
        exchange (newValue);
        return *this;
    }

    operator juce::String() const       { return get(); }

private:
    juce::String value;
    mutable juce::SpinLock mutex;

    JUCE_DECLARE_NON_COPYABLE (LockedString)
};
