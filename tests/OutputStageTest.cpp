#include "helpers/OfflineHost.h"

#include <gtest/gtest.h>

TEST (OutputStage, PreampDriveAndOutputGainFollowTheAmount)
{
    struct Case { float master, drive, output, product; };
    const Case cases[] = {
        { 0,   1.0f,    0.0f,    0.0f },
        { 10,  1.2023f, 0.1991f, 0.2393f },
        { 25,  1.5849f, 0.3658f, 0.5797f },
        { 35,  1.9055f, 0.4005f, 0.7632f },
        { 50,  2.5119f, 0.3673f, 0.9226f },
        { 75,  3.9811f, 0.2684f, 1.0684f },
        { 100, 6.3096f, 0.2018f, 1.2735f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.master);
        const auto amount = c.master / 100.0f;
        EXPECT_NEAR (PreampStage::driveGainFor (amount), c.drive, 1.0e-4f);
        EXPECT_NEAR (PreampStage::outputGainFor (amount), c.output, 1.0e-4f);
        EXPECT_NEAR (PreampStage::driveGainFor (amount) * PreampStage::outputGainFor (amount), c.product, 2.0e-4f);
    }
}

TEST (OutputStage, PreampSmallSignalGainAndSilenceAtZero)
{
    // A quiet 1 kHz tone passes the stage with the drive x output product.
    for (const auto master : { 0.0f, 35.0f, 100.0f })
    {
        SCOPED_TRACE (master);
        PreampStage preamp;
        preamp.prepare (48000.0, 4800);
        const auto amount = master / 100.0f;
        preamp.setAmount (amount);

        juce::AudioBuffer<float> buffer (2, 4800);
        for (int pass = 0; pass < 3; ++pass)    // let the 30 ms glide settle
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.001f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / 48000.0));

            preamp.process (buffer);
        }

        const auto expected = PreampStage::driveGainFor (amount) * PreampStage::outputGainFor (amount) * 0.001f;
        EXPECT_NEAR (buffer.getMagnitude (0, 2400, 2400), expected, 0.02f * 0.001f + 1.0e-7f);
    }
}

namespace
{
    int countNonFinite (const juce::AudioBuffer<float>& buffer)
    {
        auto count = 0;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                count += std::isfinite (buffer.getSample (ch, i)) ? 0 : 1;

        return count;
    }

    // Host rates from the lowest a device offers to the highest, among them
    // ones whose Nyquist lies below the Preamp's 12 kHz shelf and ones whose
    // 8 Hz high-pass has its poles within a hair of the unit circle.
    const double hostRates[] = { 7000.0, 8000.0, 12500.0, 16000.0, 22050.0, 24000.0, 44100.0, 48000.0,
                                 96000.0, 192000.0, 384000.0, 400000.0 };
}

TEST (OutputStage, PreampIsStableAndKeepsItsGainAtEveryRate)
{
    for (const auto rate : hostRates)
    {
        SCOPED_TRACE (rate);
        PreampStage preamp;
        const auto blockSize = 512;
        preamp.prepare (rate, blockSize);
        preamp.setAmount (0.35f);

        // Left: a quiet 200 Hz tone riding on an offset; right: a different
        // tone without one. Two seconds, so that a slowly growing pole shows.
        const auto total = (int) (2.0 * rate);
        juce::AudioBuffer<float> block (2, blockSize);
        auto nonFinite = 0;
        auto lastLeftPeak = 0.0f, lastRightPeak = 0.0f;
        double lastLeftSum = 0.0;

        for (int start = 0; start < total; start += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = (double) (start + i) / rate;
                block.setSample (0, i, 0.01f + 0.001f * (float) std::sin (juce::MathConstants<double>::twoPi * 200.0 * t));
                block.setSample (1, i, 0.002f * (float) std::sin (juce::MathConstants<double>::twoPi * 310.0 * t));
            }

            preamp.process (block);
            nonFinite += countNonFinite (block);

            if (start >= total - (int) (0.2 * rate))
            {
                lastLeftPeak = std::max (lastLeftPeak, block.getMagnitude (0, 0, blockSize));
                lastRightPeak = std::max (lastRightPeak, block.getMagnitude (1, 0, blockSize));
                for (int i = 0; i < blockSize; ++i)
                    lastLeftSum += block.getSample (0, i);
            }
        }

        EXPECT_EQ (nonFinite, 0);

        // The high shelf still lifts the top of the band (its full 0.14 dB
        // at Nyquist) and leaves the lows alone, wherever its corner lies.
        EXPECT_NEAR (preamp.highShelf.getMagnitudeForFrequency (0.5 * rate, rate), juce::Decibels::decibelsToGain (0.4 * 0.35), 1.0e-4);
        EXPECT_NEAR (preamp.highShelf.getMagnitudeForFrequency (100.0, rate), 1.0, 1.0e-3);

        // The high-pass has taken the offset away; both tones keep the small-signal gain.
        const auto gain = PreampStage::driveGainFor (0.35f) * PreampStage::outputGainFor (0.35f);
        EXPECT_NEAR (lastLeftSum / (0.2 * rate), 0.0, 2.0e-5);
        EXPECT_NEAR (lastLeftPeak, gain * 0.001f, 0.1f * gain * 0.001f);
        EXPECT_NEAR (lastRightPeak, gain * 0.002f, 0.1f * gain * 0.002f);
    }
}

TEST (OutputStage, EveryHostRateGivesFiniteOutputAndSilenceWithoutANote)
{
    for (const auto rate : hostRates)
    {
        SCOPED_TRACE (rate);
        OfflineHost host (rate, 512);

        // No note: nothing but the saturation's resting offset, far below hearing.
        const auto idle = host.render ((int) (0.5 * rate));
        EXPECT_EQ (countNonFinite (idle), 0);
        EXPECT_LT (idle.getMagnitude (0, idle.getNumSamples()), 1.0e-4f);

        // A note sounds, within the ceiling, and ends.
        const auto played = host.render ((int) (1.0 * rate), { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
                                                               { (int) (0.3 * rate), juce::MidiMessage::noteOff (1, 60) } });
        EXPECT_EQ (countNonFinite (played), 0);
        EXPECT_GT (played.getMagnitude (0, 0, (int) (0.3 * rate)), 0.01f);
        EXPECT_LE (played.getMagnitude (0, played.getNumSamples()), 0.98f);
    }
}

TEST (OutputStage, PreampAtZeroSilencesTheInstrument)
{
    OfflineHost host;
    host.setParameter (ParameterIds::master, 0.0f);
    // The output gain glides to 0 in 30 ms; meanwhile the Preamp's 8 Hz
    // high-pass takes in the saturation's tiny resting offset (about -110 dB),
    // which then needs a few hundred ms to ring out completely.
    host.render (19200);
    const auto output = host.render (4800, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) } });
    EXPECT_EQ (output.getMagnitude (0, output.getNumSamples()), 0.0f);
}

TEST (OutputStage, LimiterAndSoftClipNeverPassTheCeiling)
{
    OutputLimiter limiter;
    limiter.prepare (48000.0);

    // A steady 2.0 settles at gain 0.49, then the clip: about 0.9609.
    juce::AudioBuffer<float> buffer (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 2.0f, buffer.getNumSamples());

    limiter.process (buffer, buffer.getNumSamples());
    EXPECT_LE (buffer.getMagnitude (0, buffer.getNumSamples()), 0.98f);
    EXPECT_NEAR (buffer.getSample (0, 47999), 0.9609f, 1.0e-4f);
    EXPECT_NEAR (limiter.gain, 0.49f, 1.0e-5f);

    // A lone spike after silence is reduced by one attack step only; the clip
    // keeps it within the ceiling, sign and all.
    OutputLimiter fresh;
    fresh.prepare (48000.0);
    juce::AudioBuffer<float> spike (2, 2);
    spike.clear();
    spike.setSample (0, 1, 50.0f);
    spike.setSample (1, 1, -50.0f);
    fresh.process (spike, 2);
    EXPECT_NEAR (fresh.gain, 1.0f + (0.98f / 50.0f - 1.0f) * fresh.attackCoefficient, 1.0e-6f);
    EXPECT_GT (spike.getSample (0, 1), 0.9f);
    EXPECT_LE (spike.getSample (0, 1), 0.98f);
    EXPECT_GE (spike.getSample (1, 1), -0.98f);

    // Below the knee the clip is the identity; above it, it is monotonic.
    EXPECT_EQ (OutputLimiter::softClip (0.9f), 0.9f);
    EXPECT_EQ (OutputLimiter::softClip (-0.5f), -0.5f);
    auto previous = 0.9f;
    for (auto x = 0.91f; x < 20.0f; x += 0.05f)
    {
        const auto y = OutputLimiter::softClip (x);
        EXPECT_GE (y, previous);
        EXPECT_LE (y, 0.98f);
        previous = y;
    }
}

TEST (OutputStage, LoudChordThroughTheWholeChainStaysWithinTheCeiling)
{
    OfflineHost host;
    host.setParameter (ParameterIds::master, 100.0f);
    host.setParameter (ParameterIds::tune, 24.0f);
    std::vector<TimedMidi> chord;
    for (int i = 0; i < 16; ++i)
        chord.push_back ({ 0, juce::MidiMessage::noteOn (1, 40 + i * 2, (juce::uint8) 127) });

    const auto output = host.render (48000, chord);
    EXPECT_LE (output.getMagnitude (0, output.getNumSamples()), 0.98f);
    EXPECT_GT (output.getMagnitude (0, output.getNumSamples()), 0.5f);
}

TEST (OutputStage, VoiceCountGainTargetsAndTimeConstants)
{
    struct Target { int voices; float gain; };
    for (const auto& t : { Target { 0, 1.0f }, Target { 1, 1.0f }, Target { 2, 0.7071f },
                           Target { 4, 0.5f }, Target { 9, 0.3333f }, Target { 16, 0.25f } })
        EXPECT_NEAR (VoiceCountGain::targetFor (t.voices), t.gain, 1.0e-4f) << t.voices;

    juce::AudioBuffer<float> ones (2, 480);
    const auto fill = [&ones] { for (int ch = 0; ch < 2; ++ch) juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0f, ones.getNumSamples()); };

    // Four voices start: the gain falls to 0.5 with a 10 ms time constant...
    VoiceCountGain gain;
    fill();
    gain.process (ones, 480, 4, 48000.0f);
    EXPECT_NEAR (gain.gain, 0.5f + 0.5f * std::exp (-1.0f), 2.0e-3f);
    EXPECT_FLOAT_EQ (ones.getSample (1, 479), gain.gain);

    // ...and when three end it rises back with 150 ms.
    gain.gain = 0.5f;
    juce::AudioBuffer<float> longer (2, 7200);
    longer.clear();
    gain.process (longer, 7200, 1, 48000.0f);
    EXPECT_NEAR (gain.gain, 1.0f - 0.5f * std::exp (-1.0f), 2.0e-3f);
}

TEST (OutputStage, CutoffMapping)
{
    struct Case { float percent, rate, frequency, resonance, drive; };
    const Case cases[] = {
        { 100, 48000, 20000.0f, 0.1f,   1.0f },
        { 100, 44100, 19845.0f, 0.1f,   1.0f },
        { 50,  48000, 894.43f,  0.225f, 1.4f },
        { 0,   48000, 40.0f,    0.35f,  1.8f },
    };

    for (const auto& c : cases)
    {
        const auto settings = CutoffSettings::fromPercent (c.percent, c.rate);
        EXPECT_NEAR (settings.frequencyHz, c.frequency, 0.01f * c.frequency * 0.001f + 0.01f) << c.percent;
        EXPECT_NEAR (settings.resonance, c.resonance, 1.0e-6f);
        EXPECT_NEAR (settings.drive, c.drive, 1.0e-6f);
    }

    // Low cutoff takes the highs out of the built-in sample's partials.
    const auto levelAt = [] (float cutoff)
    {
        OfflineHost host;
        host.makeOutputTransparent();
        host.setParameter (ParameterIds::cutoff, cutoff);
        const auto output = host.render (9600, { { 0, juce::MidiMessage::noteOn (1, 84, (juce::uint8) 100) } });
        return output.getRMSLevel (0, 4800, 4800);
    };

    EXPECT_LT (levelAt (0.0f), 0.1f * levelAt (100.0f));
}

TEST (OutputStage, MonoBusGetsTheLeftMixChannelAndPeaksArePublished)
{
    // A stereo sample whose right channel is the left one inverted: a sum
    // would cancel, the left channel alone does not.
    juce::AudioBuffer<float> stereo (2, 48001);
    const auto tone = makeSine (440.0, 48000.0, 48000);
    stereo.copyFrom (0, 0, tone, 0, 0, 48001);
    stereo.copyFrom (1, 0, tone, 0, 0, 48001);
    stereo.applyGain (1, 0, 48001, -0.5f);

    OfflineHost monoHost (48000.0, 512, 1);
    OfflineHost stereoHost (48000.0, 512, 2);

    for (auto* host : { &monoHost, &stereoHost })
    {
        host->makeOutputTransparent();
        host->installSample (stereo, 48000.0, 12);
    }

    const auto mono = monoHost.render (4096, { { 0, juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100) } });
    const auto both = stereoHost.render (4096, { { 0, juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100) } });

    ASSERT_EQ (mono.getNumChannels(), 1);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (mono.getSample (0, i), both.getSample (0, i)) << i;

    // Peaks are those of the last block, the right one measured even on a mono bus.
    for (auto* host : { &monoHost, &stereoHost })
    {
        EXPECT_FLOAT_EQ (host->processor.outputPeakLeft.load(), both.getMagnitude (0, 4096 - 512, 512));
        EXPECT_FLOAT_EQ (host->processor.outputPeakRight.load(), both.getMagnitude (1, 4096 - 512, 512));
        EXPECT_LT (host->processor.outputPeakRight.load(), host->processor.outputPeakLeft.load());
    }

    // A block of no samples publishes peaks of 0.
    stereoHost.processOneBlock (0, {});
    EXPECT_EQ (stereoHost.processor.outputPeakLeft.load(), 0.0f);
}

TEST (OutputStage, HostTempoIsClampedAndDefaultsTo120)
{
    struct FakePlayHead : juce::AudioPlayHead
    {
        juce::Optional<double> bpm;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            return info;
        }
    };

    VellumbraAudioProcessor processor;
    EXPECT_EQ (processor.getHostTempo(), 120.0);

    FakePlayHead playHead;
    processor.setPlayHead (&playHead);

    struct Case { juce::Optional<double> bpm; double expected; };
    const Case cases[] = {
        { {}, 120.0 }, { 90.0, 90.0 }, { 10.0, 20.0 }, { 400.0, 300.0 },
        { std::numeric_limits<double>::infinity(), 120.0 }, { std::numeric_limits<double>::quiet_NaN(), 120.0 },
    };

    for (const auto& c : cases)
    {
        playHead.bpm = c.bpm;
        EXPECT_EQ (processor.getHostTempo(), c.expected);
    }

    processor.setPlayHead (nullptr);
}
