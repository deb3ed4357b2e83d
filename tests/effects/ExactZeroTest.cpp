#include "ReferenceDoubler.h"
#include "helpers/EffectTestSignals.h"
#include "processor/effects/DelayEffect.h"
#include "processor/effects/DoublerEffect.h"
#include "processor/effects/FastTanh.h"
#include "processor/effects/SaturationEffect.h"
#include "processor/effects/SinePhasor.h"
#include "processor/output/OutputStage.h"

#include <gtest/gtest.h>

// Silence ends in exact zeros: the saturation's curve maps zero to zero, and
// the feedback paths let a rung-out tail go instead of holding it at the
// smallest numbers. These tests keep the earlier arithmetic as the reference
// and bound what the change does to the sound of a note.

namespace
{
    constexpr double sampleRate = 48000.0;

    /** A note, different on each side, then silence. */
    juce::AudioBuffer<float> noteThenSilence (int noteSamples, int totalSamples)
    {
        juce::AudioBuffer<float> buffer (2, totalSamples);
        buffer.clear();

        for (int i = 0; i < noteSamples; ++i)
        {
            const auto t = i / sampleRate;
            const auto envelope = (float) std::exp (-4.0 * t);
            buffer.setSample (0, i, 0.9f * envelope * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t));
            buffer.setSample (1, i, 0.6f * envelope * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 443.0 * t + 0.5));
        }

        return buffer;
    }

    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0)
    {
        auto largest = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = from; i < a.getNumSamples(); ++i)
                largest = juce::jmax (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

        return largest;
    }

    /** The saturation as it was: an offset that cancelled the bias to within a few millionths. */
    void earlierSaturation (SaturationEffect& s, juce::AudioBuffer<float>& buffer)
    {
        const auto a = std::exp (-juce::MathConstants<float>::twoPi * 800.0f / (float) s.sampleRate);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto d = s.driveGain.getNextValue();
            const auto k = s.makeupGain.getNextValue();
            const auto t = s.toneAmount.getNextValue();
            const auto w = s.wetMix.getNextValue();

            for (int ch = 0; ch < 2; ++ch)
            {
                const auto x = buffer.getSample (ch, i);
                const auto shaped = (fastTanh (d * x - 0.093f) + 0.09273f) * 1.0087f * k;
                auto& split = s.splitState[ch];
                split += (shaped - split) * (1.0f - a);
                const auto low = split;
                const auto high = shaped - low;
                buffer.setSample (ch, i, (high * (1.0f + 0.7f * t) + low * (1.0f - 0.7f * t)) * w + x * (1.0f - w));
            }
        }
    }

    /** The delay as it was: its feedback filters and line held on to the smallest numbers. */
    void earlierDelay (DelayEffect& e, juce::AudioBuffer<float>& buffer)
    {
        const auto rate = (float) e.sampleRate;
        const auto highCut = 1.0f - (float) std::exp (-juce::MathConstants<double>::twoPi * 8000.0 / e.sampleRate);
        const auto lowCut = 1.0f - (float) std::exp (-juce::MathConstants<double>::twoPi * 100.0 / e.sampleRate);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto read = e.line.behindWrite (e.timeMs.getNextValue() * 0.001f * rate);
            const auto fb = e.feedback.getNextValue();
            const auto x = e.wetMix.getNextValue();

            for (int c = 0; c < 2; ++c)
            {
                const auto in = buffer.getSample (c, i);
                const auto delayed = read.readFrom (e.line.lines[(size_t) c]);
                e.highCutState[c] += highCut * (delayed - e.highCutState[c]);
                e.lowCutState[c] += lowCut * (e.highCutState[c] - e.lowCutState[c]);
                const auto w = (e.highCutState[c] - e.lowCutState[c]) * fb + in;
                e.line.write (c, std::isfinite (w) ? juce::jlimit (-4.0f, 4.0f, w) : 0.0f);
                buffer.setSample (c, i, (1.0f - x * 0.5f) * in + x * delayed);
            }

            e.line.advance();
        }
    }

    /** The doubler as it was: its feedback and tone filter held on to the smallest numbers. */
    void earlierDoubler (DoublerEffect& e, juce::AudioBuffer<float>& buffer)
    {
        SinePhasor oscillator;
        oscillator.start (e.lfoPhase, e.lfoRate / (float) e.sampleRate);
        unsnappedDoubler (e, buffer, [&oscillator] { return oscillator.next(); });
    }

    template <typename Effect, typename Prepare, typename Earlier>
    float differenceFromEarlier (Prepare&& prepare, Earlier&& earlier, int totalSamples)
    {
        Effect now, before;
        prepare (now);
        prepare (before);

        auto a = noteThenSilence (24000, totalSamples);
        auto b = a;
        EffectTestSignals::processInBlocks (a, 512, [&] (auto& block) { now.process (block); });
        EffectTestSignals::processInBlocks (b, 512, [&] (auto& block) { earlier (before, block); });
        return largestDifference (a, b);
    }
}

TEST (ExactZero, TheSaturationTurnsSilenceIntoSilenceAndANoteSoundsAsBeforeAfterThePreamp)
{
    const juce::ScopedNoDenormals noDenormals;

    // The offset was largest without drive (no make-up gain to lower it) and
    // with the tone turned fully down (the lows, where an offset lives, raised);
    // through the Preamp's curve a loud note then moves by a few millionths.
    struct Case { float driveDb, tone, bound; };
    const Case cases[] = { { 6.0f, 0.0f, 1.0e-6f }, { 24.0f, 100.0f, 1.0e-6f }, { 0.0f, -100.0f, 2.0e-6f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("drive " + std::to_string (c.driveDb) + " dB, tone " + std::to_string (c.tone));
        SaturationEffect now, before;

        for (auto* s : { &now, &before })
        {
            s->prepare (sampleRate);
            s->setParameters (c.driveDb, c.tone, 100.0f);
        }

        juce::AudioBuffer<float> silence (2, 512), earlierSilence (2, 512);
        silence.clear();
        earlierSilence.clear();
        now.process (silence);
        earlierSaturation (before, earlierSilence);
        EXPECT_EQ (silence.getMagnitude (0, 512), 0.0f) << "zero in, zero out";
        EXPECT_GT (earlierSilence.getMagnitude (0, 512), 1.0e-7f) << "where the earlier curve left an offset";

        // At the effect the two differ by an offset a hundred decibels down ...
        auto a = noteThenSilence (24000, 48000);
        auto b = a;
        EffectTestSignals::processInBlocks (a, 512, [&] (auto& block) { now.process (block); });
        EffectTestSignals::processInBlocks (b, 512, [&] (auto& block) { earlierSaturation (before, block); });
        EXPECT_LT (largestDifference (a, b), 8.0e-6f);

        // ... which the Preamp's high-pass removes from what is heard.
        PreampStage preampNow, preampBefore;

        for (auto* p : { &preampNow, &preampBefore })
            p->prepare (sampleRate, 512);

        EffectTestSignals::processInBlocks (a, 512, [&] (auto& block) { preampNow.process (block); });
        EffectTestSignals::processInBlocks (b, 512, [&] (auto& block) { preampBefore.process (block); });
        EXPECT_LT (largestDifference (a, b, 4800), c.bound) << "after the first 100 ms";
    }
}

TEST (ExactZero, RungOutFeedbackEndsInZerosWithoutChangingANoteAudibly)
{
    const juce::ScopedNoDenormals noDenormals;
    constexpr int length = 20 * 48000;

    for (const auto feedbackPercent : { 40.0f, 95.0f })
    {
        SCOPED_TRACE (feedbackPercent);

        EXPECT_LT ((differenceFromEarlier<DelayEffect> ([=] (DelayEffect& d) { d.prepare (sampleRate); d.setParameters (350.0f, feedbackPercent, 25.0f); },
                                                        earlierDelay, length)), 1.0e-6f) << "delay";
        EXPECT_LT ((differenceFromEarlier<DoublerEffect> ([=] (DoublerEffect& d) { d.prepare (sampleRate); d.setParameters (true, 35.0f, 50.0f, 0.4f, feedbackPercent, 50.0f); },
                                                          earlierDoubler, length)), 1.0e-6f) << "doubler";
    }

    // The default delay's echoes are gone, to the last bit, within 10 s.
    DelayEffect delay;
    delay.prepare (sampleRate);
    delay.setParameters (350.0f, 40.0f, 25.0f);
    auto buffer = noteThenSilence (24000, 10 * 48000);
    EffectTestSignals::processInBlocks (buffer, 512, [&] (auto& block) { delay.process (block); });
    EXPECT_TRUE (delay.isAtRest());
}
