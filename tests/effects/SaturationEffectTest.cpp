#include "helpers/EffectTestSignals.h"
#include "processor/effects/SaturationEffect.h"

#include <gtest/gtest.h>

using namespace EffectTestSignals;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int settleSamples = 2048;     // past the 20 ms glide

    /** The gain of the effect for a small sine, measured after the smoothers have settled. */
    double smallSignalGain (SaturationEffect& saturation, double frequency)
    {
        const auto length = settleSamples + 9600;
        auto buffer = stereoSine (frequency, sampleRate, length, 1.0e-3f);
        const auto input = buffer;
        processInBlocks (buffer, 512, [&] (auto& block) { saturation.process (block); });

        // Over whole periods, the tiny offset the curve leaves does not enter the fit.
        return fittedGain (input.getReadPointer (0), buffer.getReadPointer (0), settleSamples, 9600);
    }

    double smallSignalGain (float driveDb, float tonePercent, double frequency)
    {
        SaturationEffect saturation;
        saturation.prepare (sampleRate);
        saturation.setParameters (driveDb, tonePercent, 100.0f);
        return smallSignalGain (saturation, frequency);
    }
}

TEST (SaturationEffect, SmallSignalGainIsThirtySixHundredthsOfTheDriveInDecibels)
{
    const std::pair<float, double> cases[] { { 0.0f, 1.0 }, { 6.0f, 1.2823 }, { 12.0f, 1.6444 }, { 24.0f, 2.7040 } };

    for (const auto& [driveDb, expected] : cases)
        EXPECT_NEAR (smallSignalGain (driveDb, 0.0f, 1000.0), expected, 5.0e-4) << driveDb << " dB";
}

TEST (SaturationEffect, ChangingTheDriveGlidesOverTwentyMilliseconds)
{
    SaturationEffect saturation;
    saturation.prepare (sampleRate);
    saturation.setParameters (6.0f, 0.0f, 100.0f);
    EXPECT_NEAR (smallSignalGain (saturation, 1000.0), 1.2823, 2.0e-3);

    saturation.setParameters (24.0f, 0.0f, 100.0f);
    juce::AudioBuffer<float> tenMilliseconds (2, 480);
    tenMilliseconds.clear();
    saturation.process (tenMilliseconds);

    const auto halfway = (juce::Decibels::decibelsToGain (6.0f) + juce::Decibels::decibelsToGain (24.0f)) / 2.0f;
    EXPECT_NEAR (saturation.driveGain.getCurrentValue(), halfway, 0.01f);

    EXPECT_NEAR (smallSignalGain (saturation, 1000.0), 2.7040, 2.0e-3);
}

TEST (SaturationEffect, ToneTiltsAroundEightHundredHertz)
{
    // Relative to the neutral tone: at +100 the highs are 1.7 times and the
    // lows 0.3 times as loud, at -100 the reverse. The one-pole split lets
    // some 5 % of the highs into the low part, so the highs fall a little short.
    struct Case { float tone; double frequency; double expectedRatio, tolerance; };
    const Case cases[] { { 100.0f, 20.0, 0.3, 0.01 },     { -100.0f, 20.0, 1.7, 0.01 },
                         { 100.0f, 12000.0, 1.65, 0.05 }, { -100.0f, 12000.0, 0.35, 0.05 } };

    for (const auto& c : cases)
    {
        const auto ratio = smallSignalGain (6.0f, c.tone, c.frequency) / smallSignalGain (6.0f, 0.0f, c.frequency);
        EXPECT_NEAR (ratio, c.expectedRatio, c.tolerance) << "tone " << c.tone << " at " << c.frequency << " Hz";
    }
}

TEST (SaturationEffect, AtMixZeroTheOutputIsTheInput)
{
    SaturationEffect saturation;
    saturation.prepare (sampleRate);
    saturation.setParameters (24.0f, 100.0f, 0.0f);

    auto buffer = stereoSine (300.0, sampleRate, 4800, 0.8f);
    const auto input = buffer;
    processInBlocks (buffer, 512, [&] (auto& block) { saturation.process (block); });

    for (int i = settleSamples; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (1, i), input.getSample (1, i)) << "sample " << i;
}

TEST (SaturationEffect, LargeInputsMeetAnAsymmetricCeiling)
{
    SaturationEffect saturation;
    saturation.prepare (sampleRate);
    saturation.setParameters (0.0f, 0.0f, 100.0f);
    saturation.driveGain.setCurrentAndTargetValue (1.0f);
    saturation.makeupGain.setCurrentAndTargetValue (1.0f);

    // A held level long enough for the tone split to settle: high + low is the shaped value.
    for (const auto& [input, expected] : { std::pair { 50.0f, 1.1022f }, std::pair { -50.0f, -0.9152f }, std::pair { 0.0f, 0.0f } })
    {
        juce::AudioBuffer<float> buffer (2, 4800);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), input, buffer.getNumSamples());

        saturation.process (buffer);
        EXPECT_NEAR (buffer.getSample (0, 4799), expected, 1.0e-4f) << "input " << input;
    }
}
