/*
 * Tests WobbleEffect directly. makeSettledWobble snaps the smoothed rate and depth to their
 * targets, and runSilence steps one sample at a time so that internal state such as smoothedDelay,
 * onsetCountdown and onsetEnvelope can be read between samples. The tests cover the delay at zero
 * depth, the delay range at full depth, the onset countdown and envelope after restartOnset, the
 * clamp on synced rates, and what reset clears.
 */
#include "helpers/EffectTestSignals.h"
#include "processor/effects/WobbleEffect.h"

#include <gtest/gtest.h>

using namespace EffectTestSignals;

namespace
{
    constexpr double sampleRate = 48000.0;

    WobbleEffect makeSettledWobble (float rateHz, float depthPercent, float onsetDelayMs)
    {
        WobbleEffect wobble;
        wobble.prepare (sampleRate);
        wobble.setParameters (rateHz, depthPercent, onsetDelayMs);
        // Snapping rate and depth to their targets means the tests see settled values from the
        // first sample, with no smoothing ramp.
        wobble.rate.setCurrentAndTargetValue (wobble.rate.getTargetValue());
        wobble.depth.setCurrentAndTargetValue (wobble.depth.getTargetValue());
        return wobble;
    }

    /** Processes silence sample by sample and calls observe after each one. */
    template <typename Observe>
    void runSilence (WobbleEffect& wobble, int numSamples, Observe&& observe)
    {
        // Processing works in place, so this one-sample buffer is cleared before every step.
        juce::AudioBuffer<float> one (2, 1);

        for (int i = 0; i < numSamples; ++i)
        {
            one.clear();
            wobble.process (one);
            observe();
        }
    }
}

TEST (WobbleEffect, AtDepthZeroItIsAPlainThreeMillisecondDelay)
{
    auto wobble = makeSettledWobble (2.0f, 0.0f, 0.0f);
    auto buffer = stereoImpulse (1024, 1.0f);
    wobble.process (buffer);

    for (int ch = 0; ch < 2; ++ch)
    {
        // 3 ms at 48 kHz is 144 samples, so the impulse should appear there.
        EXPECT_NEAR (buffer.getSample (ch, 144), 1.0f, 1.0e-3f);
        // Samples 0 to 143 and 146 to 1023 must be near zero. Sample 145 is left out of the check.
        EXPECT_NEAR (buffer.getMagnitude (ch, 0, 144) + buffer.getMagnitude (ch, 146, 1024 - 146), 0.0f, 1.0e-3f);
    }
}

TEST (WobbleEffect, FullDepthSwingsTheDelayBetweenThreeAndThirtyFiveMilliseconds)
{
    auto wobble = makeSettledWobble (1.0f, 100.0f, 0.0f);
    auto shortest = 1.0e9f, longest = 0.0f;

    // Two seconds at 1 Hz cover two full cycles of the modulation.
    runSilence (wobble, (int) sampleRate * 2, [&]
    {
        shortest = juce::jmin (shortest, wobble.smoothedDelay);
        longest = juce::jmax (longest, wobble.smoothedDelay);
    });

    // 3 ms is 144 samples and 35 ms is 1680 samples, each checked within 2 samples.
    EXPECT_NEAR (shortest, 0.003f * sampleRate, 2.0f);
    EXPECT_NEAR (longest, 0.035f * sampleRate, 2.0f);
}

TEST (WobbleEffect, ANoteOnStartsTheOnsetCountdownOnlyFromFiveMilliseconds)
{
    // The countdown is ms × 48 samples, so 5 ms gives 240. Values under 5 ms start no countdown.
    const std::pair<float, int> cases[] { { 0.0f, 0 }, { 4.0f, 0 }, { 5.0f, 240 }, { 100.0f, 4800 }, { 3000.0f, 144000 } };

    for (const auto& [onsetDelayMs, expectedCountdown] : cases)
    {
        auto wobble = makeSettledWobble (2.0f, 50.0f, onsetDelayMs);
        wobble.restartOnset();
        EXPECT_EQ (wobble.onsetCountdown, expectedCountdown) << onsetDelayMs << " ms";
    }
}

TEST (WobbleEffect, TheModulationDiesAwayDuringTheCountdownAndFadesBackAfterIt)
{
    auto wobble = makeSettledWobble (2.0f, 50.0f, 100.0f);
    wobble.restartOnset();

    runSilence (wobble, 4800, [] {});
    EXPECT_EQ (wobble.onsetCountdown, 0);
    // After 4800 samples (100 ms) of falling with a 25 ms time constant, the envelope is e^-4.
    EXPECT_NEAR (wobble.onsetEnvelope, std::exp (-4.0f), 0.002f) << "falls with 25 ms for 100 ms";

    runSilence (wobble, 9600, [] {});
    // 9600 more samples (200 ms), rising toward 1 from e^-4 with a 200 ms time constant, leave 1 −
    // (1 − e^-4)·e^-1.
    EXPECT_NEAR (wobble.onsetEnvelope, 1.0f - (1.0f - std::exp (-4.0f)) * std::exp (-1.0f), 0.002f) << "rises with 200 ms";
}

TEST (WobbleEffect, SyncedRatesAreClampedToTwentyHertz)
{
    EXPECT_NEAR (WobbleEffect::syncedRateHz (8, 120.0), 2.0, 1.0e-12);         // "1/4"
    EXPECT_EQ (WobbleEffect::syncedRateHz (0, 300.0), 20.0);                   // "1/32": 40 Hz
    // 20 bpm is 1/3 beat per second, and over the 4 beats of "1/1" that gives 1/12 Hz.
    EXPECT_NEAR (WobbleEffect::syncedRateHz (12, 20.0), 1.0 / 12.0, 1.0e-12);  // "1/1" at the slowest tempo
}

TEST (WobbleEffect, ResetSilencesTheLineAndRestartsTheDelaySmoothing)
{
    auto wobble = makeSettledWobble (2.0f, 50.0f, 0.0f);
    auto buffer = stereoSine (300.0, sampleRate, 2048, 0.5f);
    wobble.process (buffer);
    wobble.reset();

    // A negative smoothedDelay is the state this test takes to mean that delay smoothing starts
    // over.
    EXPECT_LT (wobble.smoothedDelay, 0.0f);
    buffer.clear();
    wobble.process (buffer);
    // The line has been cleared, so silence in must give exact zeros out.
    EXPECT_EQ (buffer.getMagnitude (0, 0, buffer.getNumSamples()), 0.0f);
}
