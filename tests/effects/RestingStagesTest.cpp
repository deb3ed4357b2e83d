/*
 * Runs each effect twice on the same two-note signal: one copy skips silent blocks whenever it
 * reports rest, the other processes every block. compareStage wraps the copies in StageCase
 * closures, and compareThroughSilence drives them through SideBySide::firstDifference, which is
 * expected to return -1, meaning no differing output bit. Before each block, a hook applies the
 * settings change to both copies at the same block start. Flags recorded along the way show that
 * the skipping copy rested before the change, rested again before the second note, and woke for
 * it.
 */
#include "helpers/SideBySide.h"
#include "processor/effects/DelayEffect.h"
#include "processor/effects/DoublerEffect.h"
#include "processor/effects/SaturationEffect.h"
#include "processor/effects/Silence.h"
#include "processor/effects/SmashCompressor.h"
#include "processor/effects/StereoReverb.h"
#include "processor/effects/ReverbSettings.h"
#include "processor/effects/WobbleEffect.h"
#include "processor/output/OutputStage.h"

#include <gtest/gtest.h>

#include <functional>

// A stage at rest lets a silent block (positive zeros) pass without
// computing it. Here one copy of each stage does that, another computes
// every block, and every output bit must agree: through a note with
// different left and right signals, its tail dying away, a settings change
// while silent (its glide must still be run), and a new note, in blocks of
// 1, 64, 512 and uneven sizes.

namespace
{
    constexpr double sampleRate = 48000.0;
    // At 48 kHz the change comes at sample 480000 (10 s), the second note at 672000 (14 s), and
    // the run ends 24000 samples (0.5 s) after the second note starts.
    constexpr int secondNoteAt = 14 * 48000, changeAt = 10 * 48000, length = secondNoteAt + 24000;

    float noteAt (int channel, int i)
    {
        const auto t = i / sampleRate;
        const auto envelope = (float) std::exp (-3.0 * t);
        // The right channel has its own frequency and phase plus a decaying offset of 0.2 times
        // the envelope, so the two sides never match and both must be carried correctly.
        return channel == 0 ? 0.8f * envelope * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)
                            : 0.5f * envelope * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 331.0 * t + 1.0)
                                  + 0.2f * envelope;
    }

    /** Two notes, silence between them; early in the silence some negative zeros, which are not silence. */
    float signalAt (int channel, int i)
    {
        // The note stops abruptly after 24000 samples; everything heard until the second note is
        // the stages' own tail.
        if (i < 24000)
            return noteAt (channel, i);

        if (i >= secondNoteAt)
            return noteAt (channel, i - secondNoteAt);

        // Up to sample 30000, every fifth sample is -0.0f on one channel: sample 0 mod 5 on the
        // left, 1 mod 5 on the right. Blocks holding one must be processed, even at rest.
        return (i < 30000 && i % 5 == channel) ? -0.0f : 0.0f;
    }

    /** What the test needs of a stage: a fresh copy, running it, and resting. */
    struct StageCase
    {
        const char* name;
        std::function<void (juce::AudioBuffer<float>&)> process;
        std::function<bool()> isAtRest;
        // Receives the length of the skipped block.
        std::function<void (int)> skipSilence;
        std::function<void()> changeSettings;
    };

    template <typename Stage>
    struct Pair
    {
        // The two copies are prepared with the same settings and differ only in how the test
        // drives them.
        Stage skipping, computing;
    };

    void compareThroughSilence (const std::function<std::pair<StageCase, StageCase>()>& makeStages)
    {
        // "uneven" mixes block sizes from 1 to 511, so block boundaries fall at different samples
        // than in the fixed sizes.
        const std::vector<std::pair<const char*, std::vector<int>>> blockings = {
            { "1", { 1 } }, { "64", { 64 } }, { "512", { 512 } }, { "uneven", { 1, 511, 37, 200, 3, 64 } }
        };

        for (const auto& [blocking, sizes] : blockings)
        {
            // Named references, not a structured binding: the lambdas below
            // capture them, which clang before 16 refuses for bindings.
            auto stages = makeStages();
            auto& skipping = stages.first;
            auto& computing = stages.second;
            SCOPED_TRACE (std::string (skipping.name) + ", blocks of " + blocking);

            auto restedBeforeChange = false, restedBeforeSecondNote = false, changed = false;
            auto secondNoteHeard = false;

            const auto difference = SideBySide::firstDifference (
                length, sizes, signalAt,
                [&] (int start)
                {
                    // Both copies change settings at the first block start at or after changeAt,
                    // so with any blocking they see the change at the same sample.
                    if (! changed && start >= changeAt)
                    {
                        skipping.changeSettings();
                        computing.changeSettings();
                        changed = true;
                    }
                },
                [&] (juce::AudioBuffer<float>& a, int n, int start)
                {
                    // A block is skipped only if the stage says it is at rest and every sample is
                    // a positive zero; otherwise it is processed, even at rest.
                    const auto rests = skipping.isAtRest() && Silence::isSilent (a, n);

                    if (rests)
                        skipping.skipSilence (n);
                    else
                        skipping.process (a);

                    restedBeforeChange = restedBeforeChange || (rests && start < changeAt);
                    // Overwritten for each block that ends by the second note, so the flag finally
                    // holds whether the last block before it was skipped, that is, whether rest
                    // returned after the change.
                    if (start + n <= secondNoteAt)
                        restedBeforeSecondNote = rests;     // in the last block before it
                    // The first note has ended long before, so a nonzero left channel after
                    // secondNoteAt shows the skipping copy woke up.
                    secondNoteHeard = secondNoteHeard || (start >= secondNoteAt && a.getMagnitude (0, n) > 0.0f);
                },
                [&] (juce::AudioBuffer<float>& r, int, int) { computing.process (r); });

            EXPECT_EQ (difference, -1);
            EXPECT_TRUE (restedBeforeChange) << "never came to rest";
            EXPECT_TRUE (restedBeforeSecondNote) << "did not rest again after the change";
            EXPECT_TRUE (secondNoteHeard);
        }
    }

    template <typename Stage, typename Prepare, typename Process, typename Change>
    void compareStage (const char* name, Prepare&& prepare, Process&& process, Change&& change)
    {
        // Held in a shared_ptr captured by the factory, so the references inside the StageCase
        // closures stay valid for every blocking.
        auto stages = std::make_shared<Pair<Stage>>();

        compareThroughSilence ([&, stages]
        {
            prepare (stages->skipping);
            prepare (stages->computing);

            // process and change are copied into the closures; the stage is captured by reference.
            const auto caseFor = [&] (Stage& stage) -> StageCase
            {
                return { name,
                         [&stage, process] (juce::AudioBuffer<float>& b) { process (stage, b); },
                         [&stage] { return stage.isAtRest(); },
                         [&stage] (int n) { stage.skipSilence (n); },
                         [&stage, change] { change (stage); } };
            };

            return std::pair { caseFor (stages->skipping), caseFor (stages->computing) };
        });
    }
}

TEST (RestingStages, EachEffectSkipsSilenceAtRestWithTheSameBitsAsComputingIt)
{
    const juce::ScopedNoDenormals noDenormals;   // as on the audio thread

    compareStage<DoublerEffect> ("doubler",
        [] (DoublerEffect& d) { d.prepare (sampleRate); d.setParameters (true, 35.0f, 50.0f, 0.4f, 40.0f, 50.0f); },
        [] (DoublerEffect& d, juce::AudioBuffer<float>& b) { d.process (b); },
        [] (DoublerEffect& d) { d.setParameters (false, 60.0f, 80.0f, 3.0f, 70.0f, 80.0f); });

    compareStage<DelayEffect> ("delay",
        [] (DelayEffect& d) { d.prepare (sampleRate); d.setParameters (350.0f, 40.0f, 25.0f); },
        [] (DelayEffect& d, juce::AudioBuffer<float>& b) { d.process (b); },
        [] (DelayEffect& d) { d.setParameters (120.0f, 60.0f, 70.0f); });

    compareStage<StereoReverb> ("reverb",
        [] (StereoReverb& r) { r.setSampleRate (sampleRate); r.setParameters (ReverbSettings::fromParameters (60.0f, 50.0f, 20.0f)); },
        [] (StereoReverb& r, juce::AudioBuffer<float>& b) { r.processStereo (b.getWritePointer (0), b.getWritePointer (1), b.getNumSamples()); },
        [] (StereoReverb& r) { r.setParameters (ReverbSettings::fromParameters (90.0f, 10.0f, 60.0f)); });

    compareStage<WobbleEffect> ("wobble",
        [] (WobbleEffect& w) { w.prepare (sampleRate); w.setParameters (2.0f, 50.0f, 300.0f); w.restartOnset(); },
        [] (WobbleEffect& w, juce::AudioBuffer<float>& b) { w.process (b); },
        [] (WobbleEffect& w) { w.setParameters (7.0f, 90.0f, 300.0f); w.restartOnset(); });

    compareStage<SaturationEffect> ("saturation",
        [] (SaturationEffect& s) { s.prepare (sampleRate); s.setParameters (6.0f, 0.0f, 100.0f); },
        [] (SaturationEffect& s, juce::AudioBuffer<float>& b) { s.process (b); },
        [] (SaturationEffect& s) { s.setParameters (18.0f, -60.0f, 70.0f); });

    // The compressor has no settings to change, yet it must still come to rest before 10 s and
    // again before the second note.
    compareStage<SmashCompressor> ("smash",
        [] (SmashCompressor& s) { s.prepare (sampleRate, 512); },
        [] (SmashCompressor& s, juce::AudioBuffer<float>& b) { s.process (b); },
        [] (SmashCompressor&) {});
}

TEST (RestingStages, SilenceIsPositiveZerosOnly)
{
    // Zero-initialised, so all 200 samples start as positive zeros.
    float samples[200] {};
    EXPECT_TRUE (Silence::isSilent (samples, 200));

    // Positions at both ends and on either side of 64. Each is tried with -0.0f and then 1e-30f. A
    // check of only the samples before the position must still pass; for position 0 that range is
    // empty.
    for (const auto position : { 0, 63, 64, 199 })
    {
        samples[position] = -0.0f;
        EXPECT_FALSE (Silence::isSilent (samples, 200)) << "a negative zero at " << position;
        samples[position] = 1.0e-30f;
        EXPECT_FALSE (Silence::isSilent (samples, 200)) << "a tiny value at " << position;
        EXPECT_TRUE (Silence::isSilent (samples, position)) << "before " << position;
        samples[position] = 0.0f;
    }
}
