/*
 * Tests EffectRunner, which switches one effect in or out through a linear fade held in a
 * SmoothedValue and a needsReset flag owned by the caller. The fixture's effect writes 1.0 over a
 * zeroed mix, so the left channel read back is the fade gain itself. The fixture also records the
 * order in which reset and process are called. Tests cover fade shape, reversing mid-fade,
 * skipping a faded-out effect, reset before a fade-in, preparing and empty blocks.
 */
#include "processor/effects/EffectRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    // 1440 is just under three 512-sample blocks (1536), so three blocks hold a whole fade.
    constexpr int fadeSamples = 1440;     // 30 ms at 48 kHz

    /**
        One effect slot with a stand-in effect whose processed output is 1.0
        everywhere, fed a dry mix of 0: what comes out is the fade itself.
    */
    struct EffectRunnerTest  : public ::testing::Test
    {
        juce::SmoothedValue<float> fade;
        bool needsReset = false;
        // dry starts with no samples, and the settled-effect test checks it stays that way.
        juce::AudioBuffer<float> mix { 2, blockSize }, dry;
        std::vector<std::string> calls;

        // A switch that is on settles the fade at 1 with no reset pending. A switch that is off
        // settles it at 0 and marks a reset as pending.
        void prepare (bool on)    { EffectRunner::prepare (fade, needsReset, on, sampleRate); }

        /** Runs blocks with the switch as given and returns the left channel of all of them. */
        std::vector<float> run (bool on, int numBlocks = 1)
        {
            std::vector<float> output;

            for (int b = 0; b < numBlocks; ++b)
            {
                mix.clear();
                EffectRunner::run (fade, needsReset, mix, dry, on,
                                   [this] { calls.push_back ("reset"); },
                                   [this]
                                   {
                                       calls.push_back ("process");
                                       for (int ch = 0; ch < 2; ++ch)
                                           juce::FloatVectorOperations::fill (mix.getWritePointer (ch), 1.0f, mix.getNumSamples());
                                   });

                // Both channels must end each block at the same gain.
                EXPECT_EQ (mix.getSample (0, blockSize - 1), mix.getSample (1, blockSize - 1));
                output.insert (output.end(), mix.getReadPointer (0), mix.getReadPointer (0) + blockSize);
            }

            return output;
        }

        void fadeOutCompletely()
        {
            // Four blocks are 2048 samples, more than the 1440-sample fade. Clearing the calls
            // leaves only those made later.
            run (false, 4);
            calls.clear();
        }
    };
}

TEST_F (EffectRunnerTest, SwitchingOffFadesOutLinearlyOverThirtyMillisecondsThenSkipsTheEffect)
{
    prepare (true);
    const auto output = run (false, 3);

    for (int i = 0; i < fadeSamples; i += 97)
        EXPECT_NEAR (output[(size_t) i], 1.0f - (float) (i + 1) / fadeSamples, 1.0e-4f) << "sample " << i;

    for (int i = fadeSamples; i < 3 * blockSize; ++i)
        ASSERT_EQ (output[(size_t) i], 0.0f) << "sample " << i;

    // The flag is still false on reaching zero. It is set only by the first call that finds the
    // effect fully out.
    EXPECT_FALSE (needsReset);

    // Fully out: skipped, the mix passes untouched and the next switch-on clears the effect first.
    calls.clear();
    mix.clear();
    mix.setSample (0, 3, 0.25f);
    // Off and settled at zero, the effect is skipped, the 0.25 in the mix passes through, and the
    // reset becomes pending.
    EffectRunner::run (fade, needsReset, mix, dry, false, [] {}, [this] { calls.push_back ("process"); });
    EXPECT_TRUE (calls.empty());
    EXPECT_EQ (mix.getSample (0, 3), 0.25f);
    EXPECT_TRUE (needsReset);
}

TEST_F (EffectRunnerTest, SwitchingOnAfterAFullFadeOutResetsFirstThenFadesIn)
{
    prepare (true);
    fadeOutCompletely();

    const auto output = run (true, 3);

    ASSERT_GE (calls.size(), 2u);
    // The pending reset must come before the first process and happen only once.
    EXPECT_EQ (calls[0], "reset");
    EXPECT_EQ (calls[1], "process");
    EXPECT_EQ (std::count (calls.begin(), calls.end(), "reset"), 1);

    for (int i = 0; i < fadeSamples; i += 97)
        EXPECT_NEAR (output[(size_t) i], (float) (i + 1) / fadeSamples, 1.0e-4f) << "sample " << i;

    for (int i = fadeSamples; i < 3 * blockSize; ++i)
        ASSERT_EQ (output[(size_t) i], 1.0f) << "sample " << i;
}

TEST_F (EffectRunnerTest, SwitchingBackOnMidFadeReversesFromWhereItStoodWithoutAReset)
{
    prepare (true);
    run (false);
    // One block of fade-out leaves the gain at 1 - 512/1440, about 0.644.
    const auto reached = 1.0f - (float) blockSize / fadeSamples;
    calls.clear();

    const auto output = run (true, 3);

    EXPECT_EQ (std::count (calls.begin(), calls.end(), "reset"), 0);
    // The first step is the remaining distance divided by 1440. The ramp back therefore takes the
    // full fade length from wherever it stood.
    EXPECT_NEAR (output[0], reached + (1.0f - reached) / fadeSamples, 1.0e-4f);

    for (size_t i = 1; i < output.size(); ++i)
        ASSERT_GE (output[i], output[i - 1]);

    // After 1536 samples the 1440-sample fade has ended exactly at 1.
    EXPECT_EQ (output.back(), 1.0f);
}

TEST_F (EffectRunnerTest, ASettledEffectIsProcessedInPlaceWithoutADryCopy)
{
    prepare (true);
    const auto output = run (true, 2);

    for (auto sample : output)
        ASSERT_EQ (sample, 1.0f);

    EXPECT_EQ (std::count (calls.begin(), calls.end(), "reset"), 0);
    // The mix never needed blending, so dry still has no samples.
    EXPECT_EQ (dry.getNumSamples(), 0) << "no crossfade, so no dry copy was made";
}

TEST_F (EffectRunnerTest, PreparingSettlesTheFadeAtTheSwitch)
{
    prepare (false);
    EXPECT_EQ (fade.getCurrentValue(), 0.0f);
    EXPECT_FALSE (fade.isSmoothing());
    EXPECT_TRUE (needsReset);

    run (true);
    // The reset left pending by preparing with the switch off runs on the first block after
    // switching on.
    EXPECT_EQ (calls.front(), "reset");

    prepare (true);
    EXPECT_EQ (fade.getCurrentValue(), 1.0f);
    EXPECT_FALSE (needsReset);
}

TEST_F (EffectRunnerTest, AnEmptyBlockDoesNotAdvanceTheFade)
{
    prepare (true);
    juce::AudioBuffer<float> empty (2, 0);
    // The switch is turned off but the block has no samples.
    EffectRunner::run (fade, needsReset, empty, dry, false, [] {}, [] {});

    // The fade now has a target of 0 but has taken no step, so its current value stays at 1.
    EXPECT_TRUE (fade.isSmoothing());
    EXPECT_EQ (fade.getCurrentValue(), 1.0f);
}
