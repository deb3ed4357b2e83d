/*
 * Checks tempo sync: the table of note divisions, how a normalised value picks a division, how the
 * processor reads the host tempo from a play head and clamps it, and how the delay time and wobble
 * rate targets follow that tempo when sync is on. A FakePlayHead is attached with setPlayHead, and
 * each test sets it back to nullptr before returning. One block is rendered after each change
 * before the targets are read.
 */
#include "helpers/OfflineHost.h"
#include "processor/effects/TempoSync.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace
{
    /** A host's play head that reports a chosen tempo, none, or no position at all. */
    struct FakePlayHead  : public juce::AudioPlayHead
    {
        // Covers three cases: no position at all, a position without a tempo, and a position with
        // a tempo.
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! hasPosition)
                return {};

            PositionInfo info;

            if (bpm.has_value())
                info.setBpm (*bpm);

            return info;
        }

        bool hasPosition = true;
        std::optional<double> bpm;
    };

    /** Sets a parameter from its normalised (host-side) value. */
    void setNormalised (OfflineHost& host, const char* id, float normalised)
    {
        // setValueNotifyingHost takes a normalised 0 to 1 value. host.setParameter is given values
        // in the parameter's own units in the tests below, such as 420 ms.
        host.processor.valueTreeState.getParameter (id)->setValueNotifyingHost (normalised);
    }

    /** The normalised value in the middle of a division's thirteenth. */
    float normalisedFor (int division)
    {
        // Division d maps to (d + 0.5) / 13. For example, 2 gives 2.5 / 13 ≈ 0.192, the middle of
        // [2/13, 3/13).
        return ((float) division + 0.5f) / 13.0f;
    }
}

TEST (TempoSync, DivisionsRunFromAThirtySecondToAWholeNote)
{
    // Note lengths in beats: a triplet is 2/3 of the plain note, and a dotted note is 1.5 times
    // it.
    const std::pair<const char*, double> expected[] { { "1/32", 0.125 }, { "1/16T", 1.0 / 6.0 }, { "1/16", 0.25 },
                                                      { "1/8T", 1.0 / 3.0 }, { "1/16.", 0.375 }, { "1/8", 0.5 },
                                                      { "1/4T", 2.0 / 3.0 }, { "1/8.", 0.75 }, { "1/4", 1.0 },
                                                      { "1/2T", 4.0 / 3.0 }, { "1/4.", 1.5 }, { "1/2", 2.0 },
                                                      { "1/1", 4.0 } };
    ASSERT_EQ (tempoSyncDivisions.size(), std::size (expected));

    for (size_t i = 0; i < tempoSyncDivisions.size(); ++i)
    {
        EXPECT_STREQ (tempoSyncDivisions[i].name, expected[i].first);
        EXPECT_EQ (tempoSyncDivisions[i].beats, expected[i].second);
    }
}

TEST (TempoSync, TheNormalisedValueIsCutIntoThirteenSteps)
{
    // 1/13 ≈ 0.07692, so 0.0769 still gives index 0 and 0.077 gives 1. Values below 0 or above 1
    // clamp to the first or last index.
    const std::pair<float, int> cases[] { { 0.0f, 0 }, { 0.0769f, 0 }, { 0.077f, 1 }, { 0.5f, 6 },
                                          { 12.0f / 13.0f + 0.001f, 12 }, { 1.0f, 12 }, { -0.2f, 0 }, { 1.5f, 12 } };

    for (const auto& [normalised, index] : cases)
        EXPECT_EQ (divisionIndex (normalised), index) << "normalised " << normalised;
}

TEST (TempoSync, HostTempoIsClampedAndFallsBackTo120)
{
    OfflineHost host;
    EXPECT_EQ (host.processor.getHostTempo(), 120.0) << "no play head";

    FakePlayHead playHead;
    // The processor only keeps the pointer, so playHead must outlive its use. That is why it is
    // cleared at the end.
    host.processor.setPlayHead (&playHead);

    // Tempo is clamped to the range 20 to 300 bpm. A missing, infinite or NaN tempo falls back to
    // 120.
    const std::pair<std::optional<double>, double> cases[] {
        { 90.0, 90.0 }, { 10.0, 20.0 }, { 400.0, 300.0 }, { std::nullopt, 120.0 },
        { std::numeric_limits<double>::infinity(), 120.0 }, { std::numeric_limits<double>::quiet_NaN(), 120.0 } };

    for (const auto& [reported, expected] : cases)
    {
        playHead.bpm = reported;
        // value_or(-1) only gives a printable value for the missing-tempo case.
        EXPECT_EQ (host.processor.getHostTempo(), expected) << "reported " << reported.value_or (-1.0);
    }

    playHead.hasPosition = false;
    EXPECT_EQ (host.processor.getHostTempo(), 120.0) << "no position";

    host.processor.setPlayHead (nullptr);
}

TEST (TempoSync, SyncedDelayTimeFollowsTheHostTempoWithinItsLimits)
{
    OfflineHost host;
    FakePlayHead playHead;
    host.processor.setPlayHead (&playHead);
    // A sync value of 1 turns tempo sync on for the delay.
    host.setParameter ("dlSync", 1.0f);

    struct Case { float normalised; std::optional<double> bpm; double expectedMs; };
    // The time is beats × 60000 / bpm, capped at 2000 ms. For example, "1/4T" at 120 bpm gives 2/3
    // × 500 ≈ 333.3 ms.
    const Case cases[] {
        { 0.5f,                 120.0,        1000.0 / 3.0 },         // "1/4T": two thirds of a beat
        { 1.0f,                 120.0,        2000.0 },               // "1/1", the index clamps to the last entry
        { 1.0f,                 60.0,         2000.0 },               // "1/1" would be 4000 ms
        { normalisedFor (2),    std::nullopt, 125.0 },                // "1/16" at the 120 bpm fallback
        { normalisedFor (2),    400.0,        50.0 },                 // tempo clamped to 300
        { normalisedFor (8),    10.0,         2000.0 },               // "1/4" at the clamped 20 bpm: 3000 ms
    };

    for (const auto& c : cases)
    {
        playHead.bpm = c.bpm;
        setNormalised (host, "dlTime", c.normalised);
        // One block is rendered so the processor reads the new parameter values and tempo.
        host.render (host.blockSize);
        // The target is compared, not the smoothed current value, so smoothing time does not
        // matter here.
        EXPECT_NEAR (host.processor.delay.timeMs.getTargetValue(), c.expectedMs, 0.01)
            << "normalised " << c.normalised << " at " << c.bpm.value_or (-1.0) << " bpm";
    }

    // Unsynced, the time is the parameter's own value in ms.
    host.setParameter ("dlSync", 0.0f);
    host.setParameter ("dlTime", 420.0f);
    host.render (host.blockSize);
    EXPECT_NEAR (host.processor.delay.timeMs.getTargetValue(), 420.0, 0.01);

    host.processor.setPlayHead (nullptr);
}

TEST (TempoSync, SyncedWobbleRateFollowsTheHostTempoWithinItsLimits)
{
    OfflineHost host;
    FakePlayHead playHead;
    host.processor.setPlayHead (&playHead);
    host.setParameter ("wbSync", 1.0f);

    struct Case { int division; double bpm; double expectedHz; };
    // The rate is bpm / 60 / beats, capped at 20 Hz. For example, "1/8" at 90 bpm gives 1.5 / 0.5
    // = 3 Hz.
    const Case cases[] {
        { 8, 120.0, 2.0 },              // "1/4"
        { 0, 300.0, 20.0 },             // "1/32" would be 40 Hz
        { 12, 20.0, 20.0 / 240.0 },     // "1/1" at 20 bpm
        { 5, 90.0, 3.0 },               // "1/8"
    };

    for (const auto& c : cases)
    {
        playHead.bpm = c.bpm;
        setNormalised (host, "wbRate", normalisedFor (c.division));
        host.render (host.blockSize);
        EXPECT_NEAR (host.processor.wobble.rate.getTargetValue(), c.expectedHz, 1.0e-4)
            << "division " << c.division << " at " << c.bpm << " bpm";
    }

    host.setParameter ("wbSync", 0.0f);
    // Unsynced, the rate is taken as given in Hz.
    host.setParameter ("wbRate", 7.5f);
    host.render (host.blockSize);
    EXPECT_NEAR (host.processor.wobble.rate.getTargetValue(), 7.5, 1.0e-3);

    host.processor.setPlayHead (nullptr);
}
