#include "ReferenceOutputStages.h"
#include "helpers/SideBySide.h"

#include <gtest/gtest.h>

// The limiter and the voice-count gain scale a block with one multiply once
// their gain has settled. Both must give the bits of their sample-by-sample
// arithmetic (kept in ReferenceOutputStages.h) while the gain settles, rests
// and is pushed off again: a sine on the left and noise on the right, in
// blocks of 1, 64, 512 and uneven sizes.

namespace
{
    constexpr int totalSamples = 200000;
    constexpr float sampleRate = 48000.0f;

    /** A level for each stretch: quiet, just past the knee, past the ceiling, quiet again, silent. */
    float levelAt (int i)
    {
        if (i < 20000)   return 0.3f;
        if (i < 30000)   return 0.95f;
        if (i < 34000)   return 1.6f;
        if (i < 150000)  return 0.5f;
        if (i < 170000)  return 0.0f;
        return 0.85f;
    }

    float signalAt (int channel, int i, juce::Random& noise)
    {
        const auto level = levelAt (i);

        if (channel == 0)
            return level * (float) std::sin (0.0123 * i);

        return level * (noise.nextFloat() * 2.0f - 1.0f);
    }

    /** Runs the stage and its reference side by side; returns the first block start that differs, or -1. */
    template <typename Fast, typename Reference, typename Before>
    int firstDifference (const std::vector<int>& sizes, Fast&& fast, Reference&& reference, Before&& beforeBlock)
    {
        juce::Random noise (7);
        return SideBySide::firstDifference (totalSamples, sizes,
                                            [&noise] (int channel, int i) { return signalAt (channel, i, noise); },
                                            beforeBlock, fast, reference);
    }
}

TEST (SteadyGain, LimiterScalesAQuietBlockWithTheBitsOfItsFullArithmetic)
{
    const juce::ScopedNoDenormals noDenormals;   // as on the audio thread

    for (const auto& [name, sizes] : SideBySide::blockings)
    {
        OutputLimiter limiter, reference;
        limiter.prepare (sampleRate);
        reference.prepare (sampleRate);
        auto restedWithSound = false;

        const auto difference = firstDifference (
            sizes,
            [&] (juce::AudioBuffer<float>& b, int n, int) { limiter.process (b, n); },
            [&] (juce::AudioBuffer<float>& b, int n, int) { referenceLimiter (reference, b, n); },
            [&] (int start)
            {
                restedWithSound = restedWithSound || (start > 34000 && start < 150000 && limiter.isAtRest());
            });

        EXPECT_EQ (difference, -1) << "blocks of " << name;
        EXPECT_TRUE (restedWithSound) << "blocks of " << name << ": the gain never settled under sound";
    }
}

TEST (SteadyGain, VoiceCountGainScalesASettledBlockWithTheBitsOfItsGlide)
{
    const juce::ScopedNoDenormals noDenormals;

    // Voices come and go: the gain falls, rises, settles and is pulled off again.
    const auto voicesAt = [] (int position)
    {
        const int counts[] = { 1, 16, 16, 3, 0, 8, 8, 2, 1, 16 };
        return counts[(size_t) position / 20000];
    };

    for (const auto& [name, sizes] : SideBySide::blockings)
    {
        VoiceCountGain stage, reference;

        const auto difference = firstDifference (
            sizes,
            [&] (juce::AudioBuffer<float>& b, int n, int start) { stage.process (b, n, voicesAt (start), sampleRate); },
            [&] (juce::AudioBuffer<float>& b, int n, int start) { referenceVoiceCountGain (reference, b, n, voicesAt (start), sampleRate); },
            [] (int) {});

        EXPECT_EQ (difference, -1) << "blocks of " << name;
        EXPECT_NEAR (stage.gain, VoiceCountGain::targetFor (16), 1.0e-4f) << "blocks of " << name << ": never settled";
    }
}
