/*
 * Tests the stereo delay effect and its delay line at 48 kHz by running impulses and sines through
 * it, mostly in 512-sample blocks. The checks cover echo timing, dry and wet levels, stability
 * under heavy feedback, a NaN input, parameter clamping, tempo-synced times and reset. Most tests
 * use a delay whose smoothed time, feedback and mix have been jumped to their targets, so no ramp
 * shifts the samples being measured.
 */
#include "helpers/EffectTestSignals.h"
#include "processor/effects/DelayEffect.h"

#include <gtest/gtest.h>

using namespace EffectTestSignals;

namespace
{
    constexpr double sampleRate = 48000.0;

    // Jumps each smoothed parameter to the target that setParameters just set, so it must come
    // after that call. Without the jump, the first blocks would glide from the old values and the
    // sample-exact checks would miss.
    DelayEffect makeSettledDelay (float timeMs, float feedbackPercent, float mixPercent)
    {
        DelayEffect delay;
        delay.prepare (sampleRate);
        delay.setParameters (timeMs, feedbackPercent, mixPercent);
        delay.timeMs.setCurrentAndTargetValue (delay.timeMs.getTargetValue());
        delay.feedback.setCurrentAndTargetValue (delay.feedback.getTargetValue());
        delay.wetMix.setCurrentAndTargetValue (delay.wetMix.getTargetValue());
        return delay;
    }
}

TEST (DelayEffect, AnImpulseComesBackAfterTheDelayTimeAtFullLevelWithTheDryHalved)
{
    // 250 ms at 48 kHz is 12000 samples, so the single echo lands at index 12000. With feedback 0
    // no second echo follows.
    auto delay = makeSettledDelay (250.0f, 0.0f, 100.0f);
    auto buffer = stereoImpulse (24000, 1.0f);
    processInBlocks (buffer, 512, [&] (auto& block) { delay.process (block); });

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_FLOAT_EQ (buffer.getSample (ch, 0), 0.5f);
        EXPECT_NEAR (buffer.getSample (ch, 12000), 1.0f, 1.0e-3f);
        // This window covers samples 1 to 11998, and the next one starts at 12002, so samples
        // 11999 and 12001 beside the echo are not checked.
        EXPECT_NEAR (buffer.getMagnitude (ch, 1, 11998), 0.0f, 1.0e-6f);
        EXPECT_NEAR (buffer.getMagnitude (ch, 12002, 24000 - 12002), 0.0f, 1.0e-6f) << "no feedback, one echo";
    }
}

TEST (DelayEffect, AtMixZeroTheOutputIsTheInput)
{
    // Feedback 80 with the mix at 0 checks that a busy feedback line adds nothing at all, since
    // the comparison below is exact rather than approximate.
    auto delay = makeSettledDelay (100.0f, 80.0f, 0.0f);
    auto buffer = stereoSine (440.0, sampleRate, 20000, 0.5f);
    // A copy taken before processing, used as the reference.
    const auto input = buffer;
    processInBlocks (buffer, 512, [&] (auto& block) { delay.process (block); });

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i));
}

TEST (DelayEffect, LoudFeedbackAtNinetyFivePercentStaysFiniteAndBoundedForAMinute)
{
    // 10 ms is 480 samples, so a minute gives about 6000 passes through the line at 0.95 feedback.
    // That decays far below 1e-3, which the last-second check relies on.
    auto delay = makeSettledDelay (10.0f, 95.0f, 100.0f);
    auto buffer = stereoImpulse ((int) sampleRate * 60, 1000.0f);
    processInBlocks (buffer, 512, [&] (auto& block) { delay.process (block); });

    auto largest = 0.0f;

    // Starts at 1 to skip the dry impulse at sample 0, which is halved to 500 and would break the
    // bound of 4.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 1; i < buffer.getNumSamples(); ++i)
        {
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "sample " << i;
            largest = juce::jmax (largest, std::abs (buffer.getSample (ch, i)));
        }

    EXPECT_LE (largest, 4.0f) << "the line holds at most 4 in magnitude";
    // The window is the final 48000 samples, the last second.
    EXPECT_LT (buffer.getMagnitude (0, buffer.getNumSamples() - 48000, 48000), 1.0e-3f) << "the echoes die away";
}

TEST (DelayEffect, ANonFiniteInputDoesNotStayInTheFeedbackPath)
{
    auto delay = makeSettledDelay (10.0f, 95.0f, 100.0f);
    // The NaN sits only at sample 0, which is not checked. Every later sample of channel 0 must be
    // finite, so nothing derived from it may come back through the echoes.
    auto buffer = stereoImpulse (48000, std::numeric_limits<float>::quiet_NaN());
    processInBlocks (buffer, 512, [&] (auto& block) { delay.process (block); });

    for (int i = 1; i < buffer.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i))) << "sample " << i;
}

TEST (DelayEffect, SyncedTimesAreTheDivisionAtTheTempoClampedToTwoSeconds)
{
    // At 120 BPM a quarter note is 500 ms and its triplet two thirds of that, 333.3 ms. Index 12
    // would give 4000 ms at 60 BPM and is held at 2000. At 300 BPM a quarter is 200 ms and a 32nd
    // is 25 ms.
    EXPECT_NEAR (DelayEffect::syncedTimeMs (6, 120.0), 1000.0 / 3.0, 1.0e-9);   // "1/4T"
    EXPECT_NEAR (DelayEffect::syncedTimeMs (8, 120.0), 500.0, 1.0e-9);          // "1/4"
    EXPECT_EQ (DelayEffect::syncedTimeMs (12, 120.0), 2000.0);                 // "1/1"
    EXPECT_EQ (DelayEffect::syncedTimeMs (12, 60.0), 2000.0);                  // 4000 ms clamped
    EXPECT_NEAR (DelayEffect::syncedTimeMs (0, 300.0), 25.0, 1.0e-9);          // "1/32" at the fastest tempo
}

TEST (DelayEffect, FreeTimesAndAmountsAreClampedToTheirRanges)
{
    DelayEffect delay;
    delay.prepare (sampleRate);

    // 5000 ms is held at 2000 ms. A feedback of 120 percent becomes 0.95, so percentages are
    // divided by 100 with a 0.95 ceiling.
    delay.setParameters (5000.0f, 120.0f, 50.0f);
    EXPECT_EQ (delay.timeMs.getTargetValue(), 2000.0f);
    EXPECT_FLOAT_EQ (delay.feedback.getTargetValue(), 0.95f);

    // The lower bounds are 10 ms for the time and 0 for the feedback.
    delay.setParameters (1.0f, -10.0f, 50.0f);
    EXPECT_EQ (delay.timeMs.getTargetValue(), 10.0f);
    EXPECT_EQ (delay.feedback.getTargetValue(), 0.0f);
}

TEST (DelayEffect, ResetSilencesTheLine)
{
    // With 90 percent feedback on a 480-sample line, a 2048-sample block leaves echoes still
    // circulating. After reset, a silent block must come out exactly zero.
    auto delay = makeSettledDelay (10.0f, 90.0f, 100.0f);
    auto buffer = stereoImpulse (2048, 1.0f);
    delay.process (buffer);
    delay.reset();

    buffer.clear();
    delay.process (buffer);
    EXPECT_EQ (buffer.getMagnitude (0, 0, buffer.getNumSamples()), 0.0f);
}

TEST (StereoDelayLine, AReadPositionThatIsNoNumberOrTooFarStaysInsideTheLine)
{
    StereoDelayLine line;
    line.allocate (100);

    // Moving the write position to 37 makes the read positions wrap around the 100-slot ring.
    for (int i = 0; i < 37; ++i)
        line.advance();

    const float delays[] { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
                           -5.0f, std::numeric_limits<float>::infinity(), 1.0e30f, 100.0f };

    for (const auto delay : delays)
    {
        SCOPED_TRACE (delay);
        // Each read gives an integer index, the following index for interpolation and a fraction.
        // For every bad delay, all three must stay within the line.
        const auto read = line.behindWrite (delay);
        EXPECT_GE (read.index, 0);
        EXPECT_LT (read.index, 100);
        EXPECT_GE (read.next, 0);
        EXPECT_LT (read.next, 100);
        EXPECT_TRUE (read.fraction >= 0.0f && read.fraction < 1.0f);
    }

    // Too far back reads the oldest sample; no number reads the newest.
    EXPECT_EQ (line.behindWrite (1.0e30f).index, 38);
    // The newest sample is at 37, so in a 100-slot ring the oldest is the slot after it, 38.
    EXPECT_EQ (line.behindWrite (std::numeric_limits<float>::quiet_NaN()).index, 37);
}
