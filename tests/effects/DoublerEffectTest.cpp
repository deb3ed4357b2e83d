/*
 * Tests the doubler effect by checking how manual position, width and an LFO value map to a delay
 * time in short and long mode. It also checks where the wet impulse first appears, that heavy
 * regeneration stays finite and bounded, and how the percentage controls map to internal values.
 * The helpers build a doubler whose smoothed controls sit at their targets and find the first
 * sample above 1e-3.
 */
#include "helpers/EffectTestSignals.h"
#include "processor/effects/DoublerEffect.h"

#include <gtest/gtest.h>

using namespace EffectTestSignals;

namespace
{
    constexpr double sampleRate = 48000.0;

    DoublerEffect makeSettledDoubler (bool longMode, float manualPercent, float widthPercent, float regenPercent)
    {
        DoublerEffect doubler;
        doubler.prepare (sampleRate);
        // The fourth argument is the LFO rate, read back unchanged in the mapping test, and the
        // last is the mix in percent. The mix is fixed at 100 so only the wet signal is heard.
        doubler.setParameters (longMode, manualPercent, widthPercent, 0.4f, regenPercent, 100.0f);

        for (auto* smoothed : { &doubler.manual, &doubler.width, &doubler.regen, &doubler.wetMix })
            smoothed->setCurrentAndTargetValue (smoothed->getTargetValue());

        return doubler;
    }

    // Looks only at channel 0 and returns -1 when no sample passes the threshold.
    int firstAudibleSample (const juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (std::abs (buffer.getSample (0, i)) > 1.0e-3f)
                return i;

        return -1;
    }
}

TEST (DoublerEffect, DelayRangeIsShortOrLongByMode)
{
    struct Case { bool longMode; float manual, width, sine, expectedMs; };
    // Manual 0 to 1 spans 0.3 to 8 ms in short mode and 10 to 60 ms in long mode. Full width moves
    // the position a quarter either way with the sine, so 0.5 plus 0.25 gives 10 + 50 × 0.75 =
    // 47.5 ms. Manual 1 plus 0.25 would be 1.25 and is held at 1, which gives 60 ms.
    const Case cases[] {
        { false, 0.0f, 0.0f, 0.0f, 0.3f },
        { false, 1.0f, 0.0f, 0.0f, 8.0f },
        { true,  0.0f, 0.0f, 0.0f, 10.0f },
        { true,  1.0f, 0.0f, 0.0f, 60.0f },
        { true,  0.5f, 1.0f, 1.0f, 10.0f + 50.0f * 0.75f },     // full width swings around the position
        { true,  0.5f, 1.0f, -1.0f, 10.0f + 50.0f * 0.25f },
        { true,  1.0f, 1.0f, 1.0f, 60.0f },                     // the position is clamped to 1
    };

    for (const auto& c : cases)
    {
        DoublerEffect doubler;
        // Only longMode is set and prepare is never called, so delayMilliseconds is checked as a
        // pure mapping.
        doubler.longMode = c.longMode;
        EXPECT_NEAR (doubler.delayMilliseconds (c.manual, c.width, c.sine), c.expectedMs, 1.0e-4f)
            << "long " << c.longMode << " manual " << c.manual << " width " << c.width << " sine " << c.sine;
    }
}

TEST (DoublerEffect, TheWetSignalArrivesAfterTheSetDelay)
{
    // Fully wet, so only the delayed impulse is heard: 0.3 ms is 14.4
    // samples (the first read already takes 0.6 of the impulse), 60 ms 2880.
    const std::tuple<bool, float, int> cases[] { { false, 0.0f, 14 }, { true, 100.0f, 2880 } };

    for (const auto& [longMode, manual, expectedSample] : cases)
    {
        // Width 0 keeps the delay still and regeneration 0 leaves a single echo, so the first
        // audible sample marks the delay itself.
        auto doubler = makeSettledDoubler (longMode, manual, 0.0f, 0.0f);
        auto buffer = stereoImpulse (4096, 0.5f);
        doubler.process (buffer);
        EXPECT_EQ (firstAudibleSample (buffer), expectedSample) << (longMode ? "long" : "short");
    }
}

TEST (DoublerEffect, FullRegenerationStaysFiniteAndBoundedForAMinute)
{
    auto doubler = makeSettledDoubler (false, 0.0f, 100.0f, 95.0f);
    // Set after the helper, which always passes a rate of 0.4.
    doubler.lfoRate = 5.0f;
    auto buffer = stereoImpulse ((int) sampleRate * 60, 1000.0f);
    processInBlocks (buffer, 512, [&] (auto& block) { doubler.process (block); });

    for (int i = 1; i < buffer.getNumSamples(); ++i)
    {
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i))) << "sample " << i;
        // An impulse of 1000 must never come out above 1/1.2, about 0.833, after sample 0. Only
        // channel 0 is checked.
        ASSERT_LE (std::abs (buffer.getSample (0, i)), 1.0f / 1.2f + 1.0e-6f) << "sample " << i;
    }
}

TEST (DoublerEffect, ParametersMapToTheirRanges)
{
    DoublerEffect doubler;
    doubler.prepare (sampleRate);
    doubler.setParameters (false, 35.0f, 50.0f, 3.0f, 100.0f, 25.0f);

    EXPECT_FALSE (doubler.longMode);
    EXPECT_FLOAT_EQ (doubler.manual.getTargetValue(), 0.35f);
    EXPECT_FLOAT_EQ (doubler.width.getTargetValue(), 0.5f);
    EXPECT_EQ (doubler.lfoRate, 3.0f);
    // 100 percent regeneration maps to 0.95, not 1.
    EXPECT_FLOAT_EQ (doubler.regen.getTargetValue(), 0.95f) << "regeneration stops at 95 %";
    EXPECT_FLOAT_EQ (doubler.wetMix.getTargetValue(), 0.25f);
}
