#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <cstring>

/**
    Silence in the sense a resting stage relies on: samples that are all
    positive zeros, bit for bit. A stage whose state is zero turns such a
    block into the same positive zeros, so it need not compute it; a negative
    zero, which some stages pass on as it is, does not count as silence.

    Rung-out states are snapped to zero below `floor` (-160 dB, as JUCE's own
    filters do), so that tails end in exact zeros instead of hanging on at the
    smallest numbers that flushed denormals leave.
*/
struct Silence
{
    static constexpr float floor = 1.0e-8f;

    static bool isPositiveZero (float value) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits == 0;
    }

    /** True when every sample is a positive zero; looks at 64 at a time, so sound is found at once. */
    static bool isSilent (const float* samples, int numSamples) noexcept
    {
        constexpr int chunk = 64;

        for (int start = 0; start < numSamples; start += chunk)
        {
            const auto length = juce::jmin (chunk, numSamples - start);
            std::uint32_t any = 0;

            for (int i = 0; i < length; ++i)
            {
                std::uint32_t bits;
                std::memcpy (&bits, samples + start + i, sizeof (bits));
                any |= bits;
            }

            if (any != 0)
                return false;
        }

        return true;
    }

    /** The same for channels 0 and 1 (or the only channel) of a buffer. */
    static bool isSilent (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
            if (! isSilent (buffer.getReadPointer (channel), numSamples))
                return false;

        return true;
    }

    /**
        True when every sample compares equal to zero: zeros of either sign
        (and, with denormals flushed, the smallest numbers too). Looser than
        isSilent, for a stage whose zero state turns any such zero into a
        positive zero.
    */
    static bool isZeroOfEitherSign (const float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            if (samples[i] != 0.0f)
                return false;

        return true;
    }

    /** A state that has rung out below the floor becomes a positive zero. */
    static float snap (float value) noexcept
    {
        return (value < -floor || value > floor) ? value : 0.0f;
    }
};
