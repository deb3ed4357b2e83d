#include "processor/output/CutoffLadder.h"
#include "helpers/SideBySide.h"

#include <gtest/gtest.h>

// The ladder must give JUCE's LPF24 ladder's output bit for bit (zeros' signs
// included): a saw on the left and noise on the right, both driven past the
// tanh table's end, while cutoff, resonance and drive jump (the glides
// overlapping), then a silence long enough for the ladder to come to rest and
// be skipped, then sound again; in blocks of 1, 64, 512 and of uneven sizes.

namespace
{
    constexpr int totalSamples = 120000;
    constexpr double sampleRate = 48000.0;

    struct Settings
    {
        float cutoffHz, resonance, drive;
    };

    /** The settings from a sample position on: some jumps land inside a glide. */
    Settings settingsAt (int position)
    {
        if (position < 4000)   return { 1200.0f, 0.3f, 1.4f };
        if (position < 5000)   return { 150.0f, 0.9f, 1.8f };
        if (position < 6000)   return { 9000.0f, 0.1f, 1.0f };
        if (position < 20000)  return { 21000.0f, 0.35f, 1.0f };
        return { 40.0f, 0.6f, 1.2f };
    }

    float signalAt (int channel, int i, juce::Random& noise)
    {
        if (i >= 30000 && i < 100000)
            return (i % 5 == 0) ? -0.0f : 0.0f;

        if (channel == 0)
            return 6.0f * ((float) (i % 173) / 173.0f - 0.5f);   // a saw, to +-3

        return 2.5f * (noise.nextFloat() * 2.0f - 1.0f);
    }
}

TEST (CutoffLadder, GivesJuceLadderOutputBitForBitThroughGlidesAndSilence)
{
    const juce::ScopedNoDenormals noDenormals;   // as on the audio thread

    for (const auto& [name, sizes] : SideBySide::blockings)
    {
        juce::dsp::LadderFilter<float> reference;
        CutoffLadder ladder;

        const auto apply = [&] (const Settings& s)
        {
            reference.setCutoffFrequencyHz (s.cutoffHz);
            reference.setResonance (s.resonance);
            reference.setDrive (s.drive);
            ladder.setCutoffFrequencyHz (s.cutoffHz);
            ladder.setResonance (s.resonance);
            ladder.setDrive (s.drive);
        };

        // Prepared as the processor does it: the first settings without a glide.
        reference.prepare ({ sampleRate, 512, 2 });
        reference.setMode (juce::dsp::LadderFilterMode::LPF24);
        ladder.prepare (sampleRate);
        apply (settingsAt (0));
        reference.reset();
        ladder.reset();

        juce::Random noise (1234);
        auto restedAt = -1;

        const auto difference = SideBySide::firstDifference (
            totalSamples, sizes,
            [&noise] (int channel, int i) { return signalAt (channel, i, noise); },
            [&] (int start)
            {
                apply (settingsAt (start));

                if (restedAt < 0 && ladder.isAtRest() && start > 30000)
                    restedAt = start;
            },
            [&] (juce::AudioBuffer<float>& b, int n, int) { ladder.process (b.getWritePointer (0), b.getWritePointer (1), n); },
            [&] (juce::AudioBuffer<float>& b, int, int)
            {
                juce::dsp::AudioBlock<float> block (b);
                reference.process (juce::dsp::ProcessContextReplacing<float> (block));
            });

        EXPECT_EQ (difference, -1) << "blocks of " << name;
        EXPECT_GT (restedAt, 30000) << "blocks of " << name << ": never came to rest in the silence";
        EXPECT_LT (restedAt, 100000) << "blocks of " << name;
    }
}

TEST (CutoffLadder, IsNotAtRestWhileGlidingOrHoldingState)
{
    CutoffLadder ladder;
    ladder.prepare (sampleRate);
    EXPECT_TRUE (ladder.isAtRest());

    // A glide alone: silence through it is still computed.
    ladder.setCutoffFrequencyHz (500.0f);
    EXPECT_FALSE (ladder.isAtRest());
    ladder.reset();
    EXPECT_TRUE (ladder.isAtRest());

    // One non-zero sample on the right leaves state behind.
    float left[4] {}, right[4] { 0.0f, 0.0f, 0.0f, 0.5f };
    ladder.process (left, right, 4);
    EXPECT_FALSE (ladder.isAtRest());
}
