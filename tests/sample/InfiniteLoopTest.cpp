#include "helpers/OfflineHost.h"
#include "helpers/SampleFiles.h"
#include "processor/sample/InfiniteLoop.h"
#include "processor/sample/LoopLeveller.h"
#include "processor/sample/SamplePreparation.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>
#include <optional>

namespace
{
    struct BuiltLoop
    {
        juce::AudioBuffer<float> buffer;
        int start = 0, length = 0;
    };

    BuiltLoop buildLoop (const juce::AudioBuffer<float>& sample, double rate, float pitchHz)
    {
        BuiltLoop loop;
        InfiniteLoop::buildInfiniteLoop (sample, rate, pitchHz, loop.buffer, loop.start, loop.length);
        return loop;
    }

    /** A tone of the given pitch with a slow 0.5 % vibrato and two partials, one channel with its guard frame. */
    juce::AudioBuffer<float> makeVibratoTone (double hz, double rate, int frames)
    {
        juce::AudioBuffer<float> tone (1, frames + 1);
        auto phase = 0.0;

        for (int i = 0; i <= frames; ++i)
        {
            tone.setSample (0, i, (float) (0.4 * std::sin (phase) + 0.15 * std::sin (2.0 * phase) + 0.05 * std::sin (3.0 * phase)));
            const auto vibrato = 1.0 + 0.005 * std::sin (juce::MathConstants<double>::twoPi * 5.0 * i / rate);
            phase += juce::MathConstants<double>::twoPi * hz * vibrato / rate;
        }

        return tone;
    }

    juce::AudioBuffer<float> preparedBuiltInSample()
    {
        auto sample = SamplePreparation::createBuiltInSample();
        SamplePreparation::normaliseSampleLevel (sample, 48000.0);
        return sample;
    }

    /**
        Sets host up for a note held on the loop (output transparent, the loop
        on, full sustain) and loads sample through the whole preparation, as a
        file of the host's rate; gives the loop's start.
    */
    int installForHeldLoop (OfflineHost& host, juce::AudioBuffer<float> sample, const char* name)
    {
        host.makeOutputTransparent();
        host.setParameter ("infLoop", 1.0f);
        host.setParameter ("sustain", 100.0f);
        host.processor.prepareAndInstallSample (std::move (sample), host.sampleRate, { name, 12, {}, true });
        return host.processor.playableSample->loopStart;
    }

    /** The largest step between neighbouring frames over [from, to). */
    float largestStep (const float* x, int from, int to)
    {
        auto largest = 0.0f;

        for (int i = from; i < to; ++i)
            largest = std::max (largest, std::abs (x[i + 1] - x[i]));

        return largest;
    }

    /**
        The frequency of the strongest partial within 60 cents of a rough
        value, to a small fraction of a cent: the peak of the Hann-windowed
        spectrum, scanned in quarter bins and then narrowed down.
    */
    double measureFrequencyNear (const float* x, int n, double rate, double roughHz)
    {
        std::vector<double> windowed ((size_t) n);

        for (int i = 0; i < n; ++i)
            windowed[(size_t) i] = (double) x[i] * (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (n - 1)));

        const auto power = [&] (double hz)
        {
            const auto step = juce::MathConstants<double>::twoPi * hz / rate;
            const std::complex<double> rotation (std::cos (step), -std::sin (step));
            std::complex<double> phasor (1.0, 0.0), sum (0.0, 0.0);

            for (int i = 0; i < n; ++i)
            {
                sum += windowed[(size_t) i] * phasor;
                phasor *= rotation;
            }

            return std::norm (sum);
        };

        const auto low = roughHz * std::pow (2.0, -0.6 / 12.0), high = roughHz * std::pow (2.0, 0.6 / 12.0);
        const auto gridStep = rate / n / 4.0;
        auto best = low, bestPower = power (low);

        for (auto hz = low + gridStep; hz <= high; hz += gridStep)
        {
            const auto p = power (hz);

            if (p > bestPower)
            {
                best = hz;
                bestPower = p;
            }
        }

        // Golden-section search within one grid step either side.
        auto a = best - gridStep, b = best + gridStep;
        const auto ratio = 0.5 * (std::sqrt (5.0) - 1.0);

        for (int k = 0; k < 40; ++k)
        {
            const auto c = b - ratio * (b - a), d = a + ratio * (b - a);
            if (power (c) > power (d)) b = d; else a = c;
        }

        return 0.5 * (a + b);
    }

    double centsBetween (double hz, double referenceHz)    { return 1200.0 * std::log2 (hz / referenceHz); }

    /**
        A tone of rate frames a second, channelGains.size() channels and a
        guard frame: a band-limited sawtooth (its partials alternate in sign,
        so a channel with a negative gain is a different waveform, not just a
        louder one) whose level in dB follows levelDb (t).
    */
    template <typename LevelDb>
    juce::AudioBuffer<float> makeShapedSawtooth (double hz, double rate, double seconds,
                                                 std::initializer_list<float> channelGains, LevelDb levelDb)
    {
        const auto frames = (int) (seconds * rate);
        juce::AudioBuffer<float> tone ((int) channelGains.size(), frames + 1);
        tone.clear();

        for (int i = 0; i < frames; ++i)
        {
            const auto t = i / rate;
            auto odd = 0.0, even = 0.0;

            for (int k = 1; k <= 16 && k * hz < 0.45 * rate; ++k)
                (k % 2 == 1 ? odd : even) += std::sin (juce::MathConstants<double>::twoPi * k * hz * t) / k;

            const auto level = 0.3 * std::pow (10.0, levelDb (t) / 20.0);
            auto channel = 0;

            for (auto gain : channelGains)
                tone.setSample (channel++, i, (float) (level * (odd - gain * even)));
        }

        return tone;
    }

    /**
        The level in dB of a hit repeating every spacing seconds: a 2 ms
        attack, then a decay of decayPerSecond nepers a second until the next.
    */
    auto repeatingHit (double spacing, double decayPerSecond)
    {
        return [=] (double t)
        {
            const auto u = std::fmod (t, spacing);
            return 20.0 * std::log10 (std::exp (-decayPerSecond * u) * std::min (1.0, u / 0.002) + 1.0e-12);
        };
    }

    /** Stereo noise, different in each channel, fading by dbPerSecond; with its guard frame. */
    juce::AudioBuffer<float> makeFadingNoise (double rate, double seconds, double dbPerSecond)
    {
        const auto frames = (int) (seconds * rate);
        juce::AudioBuffer<float> noise (2, frames + 1);
        noise.clear();
        juce::Random random (42);

        for (int channel = 0; channel < 2; ++channel)
        {
            auto previous = 0.0f;

            for (int i = 0; i < frames; ++i)
            {
                // First differences tilt it bright, like a cymbal's wash.
                const auto x = random.nextFloat() - 0.5f;
                noise.setSample (channel, i, (x - previous) * (float) std::pow (10.0, -dbPerSecond * i / rate / 20.0));
                previous = x;
            }
        }

        return noise;
    }

    /**
        A struck metal's tone, stereo and with a guard frame: five inharmonic
        partials, each beside a quieter partner a few Hz away, so the level
        beats unevenly as it fades by dbPerSecond. The partners start at other
        phases in each channel, so left and right beat differently.
    */
    juce::AudioBuffer<float> makeBeatingMetal (double hz, double rate, double seconds, double dbPerSecond)
    {
        constexpr double ratios[] { 1.0, 2.32, 4.25, 6.63, 9.38 }, beatsHz[] { 2.1, 3.4, 1.6, 4.7, 2.9 };
        const auto frames = (int) (seconds * rate);
        juce::AudioBuffer<float> tone (2, frames + 1);
        tone.clear();

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < frames; ++i)
            {
                const auto t = i / rate;
                auto x = 0.0;

                for (int k = 0; k < 5; ++k)
                {
                    const auto f = hz * ratios[k];
                    x += (std::sin (juce::MathConstants<double>::twoPi * f * t + k)
                          + 0.8 * std::sin (juce::MathConstants<double>::twoPi * (f + beatsHz[k]) * t + 2.1 * k + 2.5 * channel))
                         / (1.0 + 0.6 * k);
                }

                tone.setSample (channel, i, (float) (0.15 * x * std::pow (10.0, -dbPerSecond * t / 20.0)));
            }
        }

        return tone;
    }

    /**
        Stereo noise, different in each channel and darkened by a one-pole
        low-pass, fading by dbPerSecond with a slow swell (+5 dB about 1.9 s
        in) and a dip (-5 dB about 2.6 s in) on the way down; with its guard frame.
    */
    juce::AudioBuffer<float> makeSwellingNoise (double rate, double seconds, double dbPerSecond)
    {
        const auto frames = (int) (seconds * rate);
        juce::AudioBuffer<float> noise (2, frames + 1);
        noise.clear();
        juce::Random random (7);
        const auto bump = [] (double t, double at, double width) { return std::exp (-juce::square ((t - at) / width)); };

        for (int channel = 0; channel < 2; ++channel)
        {
            auto lowPassed = 0.0;

            for (int i = 0; i < frames; ++i)
            {
                const auto t = i / rate;
                lowPassed += 0.2 * ((double) random.nextFloat() - 0.5 - lowPassed);
                const auto levelDb = -dbPerSecond * t + 5.0 * bump (t, 1.9, 0.2) - 5.0 * bump (t, 2.6, 0.2);
                noise.setSample (channel, i, (float) (lowPassed * std::pow (10.0, levelDb / 20.0)));
            }
        }

        return noise;
    }

    /** A piano-like tone: twelve partials, each decaying at its own rate, the higher ones faster. */
    juce::AudioBuffer<float> makeDecayingPartials (double hz, double rate, double seconds)
    {
        const auto frames = (int) (seconds * rate);
        juce::AudioBuffer<float> tone (1, frames + 1);
        tone.clear();

        for (int i = 0; i < frames; ++i)
        {
            const auto t = i / rate;
            auto x = 0.0;

            for (int k = 1; k <= 12; ++k)
                x += std::exp (-(0.8 + 0.5 * k) * t) * std::sin (juce::MathConstants<double>::twoPi * k * hz * t + k) / k;

            tone.setSample (0, i, (float) (0.3 * x));
        }

        return tone;
    }

    /** The loop as the plan reads it from the sample, before levelling and crossfades. */
    juce::AudioBuffer<float> renderUnlevelled (const juce::AudioBuffer<float>& sample, const InfiniteLoop::Plan& plan)
    {
        const auto length = (int) plan.positions.size();
        juce::AudioBuffer<float> loop (sample.getNumChannels(), length);

        for (int channel = 0; channel < sample.getNumChannels(); ++channel)
        {
            for (int j = 0; j < length; ++j)
            {
                const auto p = std::min (plan.positions[(size_t) j], (double) (sample.getNumSamples() - 3));
                const auto i = (int) p;
                const auto f = (float) (p - i);
                loop.setSample (channel, j, (1.0f - f) * sample.getSample (channel, i) + f * sample.getSample (channel, i + 1));
            }
        }

        return loop;
    }

    /** The level in dB of every channel together over frames [start, start + length). */
    double levelDb (const juce::AudioBuffer<float>& buffer, int start, int length)
    {
        auto sum = 0.0;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = start; i < start + length; ++i)
                sum += juce::square ((double) buffer.getSample (channel, i));

        return 10.0 * std::log10 (sum / (length * buffer.getNumChannels()) + 1.0e-30);
    }

    /** The levels in dB, all channels together, of the consecutive windows of buffer over [from, to). */
    std::vector<double> windowLevelsDb (const juce::AudioBuffer<float>& buffer, int from, int to, int window)
    {
        std::vector<double> levels;

        for (int start = from; start + window <= to; start += window)
            levels.push_back (levelDb (buffer, start, window));

        return levels;
    }

    /** The largest magnitude in any channel from frame from on, in dB. */
    double peakDb (const juce::AudioBuffer<float>& buffer, int from = 0)
    {
        auto peak = 0.0f;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            peak = std::max (peak, buffer.getMagnitude (channel, from, buffer.getNumSamples() - from));

        return juce::Decibels::gainToDecibels (peak);
    }

    double swingDb (const std::vector<double>& levels)
    {
        return *std::max_element (levels.begin(), levels.end()) - *std::min_element (levels.begin(), levels.end());
    }

    double largestRiseDb (const std::vector<double>& levels)
    {
        auto largest = 0.0;

        for (size_t i = 1; i < levels.size(); ++i)
            largest = std::max (largest, levels[i] - levels[i - 1]);

        return largest;
    }

    double largestNeighbourDifferenceDb (const std::vector<double>& levels)
    {
        auto largest = 0.0;

        for (size_t i = 1; i < levels.size(); ++i)
            largest = std::max (largest, std::abs (levels[i] - levels[i - 1]));

        return largest;
    }

    /** The loop played round several times, as a voice at the source's own rate reads it. */
    std::vector<float> repeatLoop (const BuiltLoop& loop, int times)
    {
        std::vector<float> played;

        for (int t = 0; t < times; ++t)
            played.insert (played.end(), loop.buffer.getReadPointer (0), loop.buffer.getReadPointer (0) + loop.length);

        return played;
    }
}

//==============================================================================
TEST (InfiniteLoop, BuiltInSampleLoopsOnWholePeriodsOfMiddleC)
{
    const auto sample = preparedBuiltInSample();
    const auto pitch = SamplePreparation::detectPitch (sample, 48000.0);
    const auto n = sample.getNumSamples() - 1;

    const auto plan = InfiniteLoop::planLoop (sample, 48000.0, pitch);
    ASSERT_TRUE (plan.has_value());
    EXPECT_NEAR (plan->period, 48000.0 / 261.6255653, 0.05);    // the 183.47-frame period
    ASSERT_TRUE (plan->targetHz.has_value());
    EXPECT_NEAR (*plan->targetHz, 261.6255653, 1.0e-6);

    const auto loop = buildLoop (sample, 48000.0, pitch);
    ASSERT_EQ (loop.start, plan->loopStart);
    ASSERT_EQ (loop.length, (int) plan->positions.size());

    // A whole number of target periods, to within the cut to whole frames.
    const auto targetPeriod = 48000.0 / 261.6255653;
    const auto periods = std::round (loop.length / targetPeriod);
    EXPECT_LT (loop.length - periods * targetPeriod, 1.0);
    EXPECT_GE (loop.length - periods * targetPeriod, -1.0);

    // It starts at an upward zero crossing within one period of 40 % into the sample.
    const auto* source = sample.getReadPointer (0);
    EXPECT_GE (loop.start, (int) (0.4 * n));
    EXPECT_LE (loop.start, (int) (0.4 * n) + 183);
    EXPECT_LE (source[loop.start - 1], 0.0f);
    EXPECT_GT (source[loop.start], 0.0f);

    // Every frame it is rendered from lies at least 80 ms before the sample's end.
    EXPECT_LE (plan->positions.back(), n - 3840);

    EXPECT_EQ (loop.buffer.getNumChannels(), 1);
    EXPECT_EQ (loop.buffer.getNumSamples(), loop.length + 1);
    EXPECT_EQ (loop.buffer.getSample (0, 0), source[loop.start]);
    EXPECT_EQ (loop.buffer.getSample (0, loop.length), loop.buffer.getSample (0, 0));
}

TEST (InfiniteLoop, NearestEqualTemperedPitch)
{
    const std::pair<double, double> cases[] = {
        { 262.3, 261.6255653 },     // middle C
        { 270.0, 277.1826310 },     // C sharp
        { 440.0, 440.0 },
        { 225.0, 220.0 },
        { 27.0, 27.5 },
    };

    for (const auto& [measured, expected] : cases)
        EXPECT_NEAR (InfiniteLoop::nearestEqualTemperedPitch (measured), expected, 1.0e-6) << measured;
}

TEST (InfiniteLoop, DetunedToneIsResampledToTheNearestSemitone)
{
    // 225 Hz lies nearer to A3 (220 Hz) than to A#3.
    const auto sample = makeVibratoTone (225.0, 48000.0, 96000);
    const auto loop = buildLoop (sample, 48000.0, 225.0f);
    ASSERT_GT (loop.length, 0);

    const auto played = repeatLoop (loop, 4);
    EXPECT_NEAR (measurePitchHz (played.data(), (int) played.size(), 48000.0), 220.0, 0.5);

    // It still enters the loop on the sample's own frame, and its guard frame closes it.
    EXPECT_EQ (loop.buffer.getSample (0, 0), sample.getSample (0, loop.start));
    EXPECT_EQ (loop.buffer.getSample (0, loop.length), loop.buffer.getSample (0, 0));
}

TEST (InfiniteLoop, LoopPlayedRoundHoldsTheNearestSemitoneOfItsSource)
{
    constexpr double rate = 48000.0;

    struct Case
    {
        const char* what;
        juce::AudioBuffer<float> sample;
        double sourceHz;
        double rate = 48000.0;
    };

    const auto sine = [] (double hz) { return makeSine (hz, rate, 96000); };

    // A band-limited sawtooth, different in each channel (the loop reads both).
    const auto sawtooth = [] (double hz)
    {
        juce::AudioBuffer<float> tone (2, 96001);

        for (int i = 0; i <= 96000; ++i)
        {
            auto x = 0.0;
            for (int k = 1; k * hz < 0.45 * rate; ++k)
                x += (k % 2 == 0 ? -0.4 : 0.4) / k * std::sin (juce::MathConstants<double>::twoPi * k * hz * i / rate);

            tone.setSample (0, i, (float) x);
            tone.setSample (1, i, (float) (0.5 * x));
        }

        return tone;
    };

    auto builtIn = preparedBuiltInSample();

    Case cases[] = {
        { "41 Hz sine", sine (41.0), 41.0 },
        { "55 Hz sine", sine (55.0), 55.0 },
        { "110 Hz sine", sine (110.0), 110.0 },
        { "196 Hz sine", sine (196.0), 196.0 },
        { "225 Hz sine", sine (225.0), 225.0 },
        { "440 Hz sine", sine (440.0), 440.0 },
        { "150 Hz sine at 44.1 kHz", makeSine (150.0, 44100.0, 88200), 150.0, 44100.0 },
        { "53 Hz sawtooth", sawtooth (53.0), 53.0 },
        { "140 Hz sawtooth", sawtooth (140.0), 140.0 },
        { "330 Hz sawtooth", sawtooth (330.0), 330.0 },
        { "built-in sample", std::move (builtIn), 261.6255653 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto pitch = SamplePreparation::detectPitch (c.sample, c.rate);
        const auto plan = InfiniteLoop::planLoop (c.sample, c.rate, pitch);
        ASSERT_TRUE (plan.has_value());
        ASSERT_TRUE (plan->targetHz.has_value());

        const auto nearestSemitone = InfiniteLoop::nearestEqualTemperedPitch (c.sourceHz);
        EXPECT_NEAR (*plan->targetHz, nearestSemitone, 1.0e-6 * nearestSemitone);

        const auto loop = buildLoop (c.sample, c.rate, pitch);
        ASSERT_GT (loop.length, 0);
        const auto played = repeatLoop (loop, (int) std::ceil (2.0 * c.rate / loop.length));
        const auto heard = measureFrequencyNear (played.data(), (int) played.size(), c.rate, nearestSemitone);
        EXPECT_NEAR (centsBetween (heard, nearestSemitone), 0.0, 3.0);
    }
}

TEST (InfiniteLoop, HeldNoteKeepsItsPitchAsItEntersTheLoop)
{
    constexpr double rate = 48000.0;
    OfflineHost host (rate, 512);

    // Two seconds of an A at 55 Hz, already on its semitone: nothing to correct.
    const auto loopStart = installForHeldLoop (host, makeSine (55.0, rate, 96000), "bass");
    ASSERT_GT (host.processor.playableSample->loopLength, 0);

    const auto output = host.render (loopStart + (int) (1.5 * rate), { { 0, juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100) } });
    const auto* left = output.getReadPointer (0);

    const auto before = measureFrequencyNear (left + 4800, loopStart - 4800, rate, 55.0);
    const auto after = measureFrequencyNear (left + loopStart + 480, (int) (1.5 * rate) - 480, rate, 55.0);
    EXPECT_NEAR (centsBetween (before, 55.0), 0.0, 1.0);
    EXPECT_NEAR (centsBetween (after, before), 0.0, 3.0);
}

TEST (InfiniteLoop, WithoutPitchTheLoopIsALevelledPlainCopyWithACrossfadedTail)
{
    // Decaying, so that the loop's last frames differ from the ones before its
    // start, and the copy is levelled by the gain that undoes the decay.
    constexpr double decayPerSecond = 1.5;
    const auto sample = withGuardFrame (makeHarmonicTone (231.7, 48000.0, 96000, { 0.5f, -0.3f }, decayPerSecond));
    const auto plan = InfiniteLoop::planLoop (sample, 48000.0, 0.0f);
    ASSERT_TRUE (plan.has_value());
    EXPECT_FALSE (plan->targetHz.has_value());

    const auto loop = buildLoop (sample, 48000.0, 0.0f);
    ASSERT_EQ (loop.length, plan->bestLag);
    ASSERT_EQ (loop.buffer.getNumChannels(), 2);

    // The search paces itself by a 10 ms period.
    EXPECT_GE (loop.start, (int) (0.4 * 96000));
    EXPECT_LE (loop.start, (int) (0.4 * 96000) + 480);

    const auto fade = std::min (loop.length / 4, 240);

    for (int channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);
        const auto* source = sample.getReadPointer (channel);
        const auto* looped = loop.buffer.getReadPointer (channel);

        // The head crossfade mixes each frame with itself: the source levelled
        // but for rounding and the measure's error.
        for (int j = 0; j < loop.length - fade; ++j)
        {
            const auto levelled = source[loop.start + j] * std::exp (decayPerSecond * j / 48000.0);
            ASSERT_NEAR (looped[j], levelled, 5.0e-3 * std::abs (levelled) + 1.0e-6) << j;
        }

        EXPECT_EQ (looped[0], source[loop.start]);

        // Its last frames have given way to the frames before the loop start.
        for (int k = 0; k < 10; ++k)
            EXPECT_NEAR (looped[loop.length - 1 - k], source[loop.start - 1 - k], 2.0e-3f) << k;

        EXPECT_EQ (looped[loop.length], looped[0]);
    }
}

TEST (InfiniteLoop, SearchMovesTo20PercentWhen40PercentLeavesNoRoom)
{
    // A 12 Hz pitch asks for at least four 4000-frame periods: 30000 frames
    // leave room for that only from 20 % on, 24000 frames not even there.
    const auto longer = withGuardFrame (makeHarmonicTone (12.0, 48000.0, 30000));
    const auto loop = buildLoop (longer, 48000.0, 12.0f);
    ASSERT_GT (loop.length, 0);
    EXPECT_GE (loop.start, 6000);
    EXPECT_LE (loop.start, 6000 + 4000);

    const auto shorter = withGuardFrame (makeHarmonicTone (12.0, 48000.0, 24000));
    EXPECT_EQ (buildLoop (shorter, 48000.0, 12.0f).length, 0);
}

TEST (InfiniteLoop, NoLoopLeavesTheOutputsEmptyAndTheBufferUntouched)
{
    struct Case
    {
        const char* what;
        juce::AudioBuffer<float> sample;
        double rate;
        float pitchHz;
    };

    auto silentAtSearchStart = withGuardFrame (makeHarmonicTone (300.0, 48000.0, 48000));
    silentAtSearchStart.clear (0, (int) (0.4 * 48000), 3840);

    juce::AudioBuffer<float> empty;
    juce::AudioBuffer<float> silent (1, 48001);
    silent.clear();

    Case cases[] = {
        { "shorter than half a second", withGuardFrame (makeHarmonicTone (300.0, 48000.0, 23999)), 48000.0, 300.0f },
        { "digital silence where the loop would be compared", std::move (silentAtSearchStart), 48000.0, 300.0f },
        { "silent throughout", std::move (silent), 48000.0, 0.0f },
        { "a loop under 64 frames", withGuardFrame (makeHarmonicTone (10.0, 200.0, 120)), 200.0, 0.0f },
        { "no frames at all", std::move (empty), 48000.0, 0.0f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioBuffer<float> loopOut (1, 3);
        loopOut.clear();
        loopOut.setSample (0, 1, 0.25f);
        auto start = -1, length = -1;

        InfiniteLoop::buildInfiniteLoop (c.sample, c.rate, c.pitchHz, loopOut, start, length);

        EXPECT_EQ (start, 0);
        EXPECT_EQ (length, 0);
        ASSERT_EQ (loopOut.getNumSamples(), 3);
        EXPECT_EQ (loopOut.getSample (0, 1), 0.25f);
    }
}

TEST (InfiniteLoop, RatesBelow100HzEndWithAPlainLoop)
{
    // At 80 Hz the 10 ms hop of the pitch track is no frame at all.
    const auto sample = withGuardFrame (makeHarmonicTone (4.0, 80.0, 10000));
    const auto plan = InfiniteLoop::planLoop (sample, 80.0, 4.0f);
    ASSERT_TRUE (plan.has_value());
    EXPECT_FALSE (plan->targetHz.has_value());
    EXPECT_EQ ((int) plan->positions.size(), plan->bestLag);
}

//==============================================================================
TEST (InfiniteLoop, NoStepInsideTheLoopOrAcrossItsWrapIsLargerThanTheSourcesOwn)
{
    struct Case
    {
        const char* what;
        juce::AudioBuffer<float> sample;
        bool withPitch;
    };

    Case cases[] = {
        { "built-in sample (decaying, resampled)", preparedBuiltInSample(), true },
        { "detuned tone with vibrato (resampled)", makeVibratoTone (225.0, 48000.0, 96000), true },
        { "detuned tone with vibrato, no pitch (plain)", makeVibratoTone (225.0, 48000.0, 96000), false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto pitch = c.withPitch ? SamplePreparation::detectPitch (c.sample, 48000.0) : 0.0f;
        const auto loop = buildLoop (c.sample, 48000.0, pitch);
        ASSERT_GT (loop.length, 0);

        const auto* source = c.sample.getReadPointer (0);
        const auto* looped = loop.buffer.getReadPointer (0);
        const auto fade = std::min (loop.length / 4, 240);

        // The source's step size where the loop's ends come from: around the
        // loop start, and over everything the loop is read from.
        const auto sourceAroundStart = largestStep (source, loop.start - 2 * fade, loop.start + 2 * fade);
        const auto sourceOverLoop = largestStep (source, loop.start - fade, loop.start + loop.length + fade);

        // Frames L - 1 to L step across the wrap, since frame L repeats frame 0.
        const auto acrossWrap = std::max (largestStep (looped, loop.length - fade - 8, loop.length),
                                          largestStep (looped, 0, fade + 8));
        const auto inside = largestStep (looped, 0, loop.length);

        EXPECT_LE (acrossWrap, 1.1f * sourceAroundStart);
        EXPECT_LE (inside, 1.1f * sourceOverLoop);
    }
}

TEST (InfiniteLoop, LoopingVoiceHoldsPastTheSampleEndWithoutClicks)
{
    constexpr double rate = 48000.0;
    OfflineHost host (rate, 512);

    // One second of a loaded sample: note 48 reads it one frame per output sample.
    const auto loopStart = installForHeldLoop (host, makeVibratoTone (225.0, rate, 48000), "tone");
    ASSERT_GT (host.processor.playableSample->loopLength, 0);

    const auto heldFor = (int) (3.0 * rate);
    const auto output = host.render (heldFor + (int) rate, { { 0, juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100) },
                                                              { heldFor, juce::MidiMessage::noteOff (1, 48) } });
    const auto* left = output.getReadPointer (0);

    // Still sounding two seconds after the sample's last frame, at the level it held before the loop.
    const auto earlyLevel = output.getRMSLevel (0, (int) (0.3 * rate), 4800);
    EXPECT_GT (output.getRMSLevel (0, heldFor - 4800, 4800), 0.7f * earlyLevel);

    // Every wrap is as smooth as the sample played straight.
    const auto beforeLoop = largestStep (left, (int) (0.25 * rate), loopStart);
    EXPECT_LE (largestStep (left, loopStart, heldFor - 1), 1.1f * beforeLoop);

    // Released, it fades away within its release time.
    EXPECT_LT (output.getMagnitude (0, heldFor + (int) (0.5 * rate), (int) (0.5 * rate)), 1.0e-4f);
}

//==============================================================================
TEST (InfiniteLoop, LevellerUndoesAnExponentialDriftWithinItsBound)
{
    constexpr int length = 48000, window = 1920;

    struct Case
    {
        const char* what;
        double driftDb;             // the source's change in level across the loop
        double expectedAtWrapDb;    // the correction the wrap gets
        bool silentEnd = false;
        int framesPastEnd = window;
        float spikeThreeQuartersIn = 0.0f;  // a frame this loud, as read, three quarters into the loop
        float peakCeiling = std::numeric_limits<float>::infinity();
    };

    const Case cases[] = {
        { "fading by 20 dB", -20.0, 20.0 },
        { "swelling by 12 dB", 12.0, -12.0 },
        { "steady", 0.0, 0.0 },
        { "fading by 100 dB: raised no more than the bound", -100.0, LoopLeveller::maxCorrectionDb },
        { "swelling by 100 dB: lowered no more than the bound", 100.0, -LoopLeveller::maxCorrectionDb },
        { "digital silence past the end", -20.0, 0.0, true },
        { "nothing read past the end", -20.0, 0.0, false, 0 },
        { "less than a window read past the end", -20.0, 0.0, false, window - 1 },
        { "fading by 20 dB, measured on a whole loop length past the end", -20.0, 20.0, false, length },
        // Raised whole, the late frame would end up louder than the sample's
        // peak: the correction stops where it reaches the peak (and the half
        // dB the levelling may always stray).
        { "fading by 20 dB, a late frame held under the sample's peak", -20.0,
              (20.0 * std::log10 (0.5 / 0.3) + LoopLeveller::rangeToleranceDb) * 4.0 / 3.0, false, window, 0.3f, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Stereo, the right channel a quieter, different waveform: 40 whole
        // periods of a 960 Hz tone in each window, and the frames past the
        // loop's end carrying on as the sample would.
        juce::AudioBuffer<float> loop (2, length + c.framesPastEnd);

        for (int j = 0; j < loop.getNumSamples(); ++j)
        {
            const auto level = (float) std::pow (10.0, c.driftDb * j / length / 20.0);
            const auto phase = juce::MathConstants<double>::twoPi * 960.0 * j / 48000.0;
            const auto silent = c.silentEnd && j >= length;
            loop.setSample (0, j, silent ? 0.0f : 0.5f * level * (float) std::sin (phase));
            loop.setSample (1, j, silent ? 0.0f : 0.2f * level * (float) std::cos (3.0 * phase));
        }

        if (c.spikeThreeQuartersIn > 0.0f)
            loop.setSample (0, length * 3 / 4, c.spikeThreeQuartersIn);

        const auto original = loop;
        EXPECT_NEAR (LoopLeveller::correctionAtWrapDb (loop, length, window, c.peakCeiling), c.expectedAtWrapDb, 0.01);
        LoopLeveller::levelLoop (loop, length, window, c.peakCeiling);

        // Frame 0 and the frames past the loop are never touched; every frame
        // between gets one gain in every channel, linear in dB.
        EXPECT_EQ (loop.getSample (0, 0), original.getSample (0, 0));

        for (int j = length; j < loop.getNumSamples(); ++j)
            ASSERT_EQ (loop.getSample (1, j), original.getSample (1, j)) << j;

        for (int j = 1; j < length; j += 97)
        {
            const auto expectedGain = std::pow (10.0, c.expectedAtWrapDb * j / length / 20.0);

            for (int channel = 0; channel < 2; ++channel)
                ASSERT_NEAR (loop.getSample (channel, j), expectedGain * original.getSample (channel, j),
                             2.0e-3 * std::abs (expectedGain * original.getSample (channel, j)) + 1.0e-7) << j << " " << channel;
        }
    }
}

TEST (InfiniteLoop, LevellerCutsNoSwellThatIsTheNextHitPastTheEnd)
{
    // The loop lies in one hit's tail, falling 30 dB, and the next hit starts
    // at its end: measured window by window over a whole loop length, the
    // sample past the end is a steady 20 dB louder, as a clean swell would
    // be. Cut by that, the loop's end would sound far quieter than any part
    // of the sample; it may go no further under its quietest than half a dB.
    constexpr int length = 48000, window = 1920;
    juce::AudioBuffer<float> loop (2, 2 * length);

    for (int j = 0; j < loop.getNumSamples(); ++j)
    {
        const auto levelDb = j < length ? -30.0 * j / length : 20.0 - 30.0 * (j - length) / length;
        const auto level = (float) std::pow (10.0, levelDb / 20.0);
        const auto phase = juce::MathConstants<double>::twoPi * 960.0 * j / 48000.0;
        loop.setSample (0, j, 0.05f * level * (float) std::sin (phase));
        loop.setSample (1, j, 0.03f * level * (float) std::sin (2.0 * phase + 1.0));
    }

    const auto correctionDb = LoopLeveller::correctionAtWrapDb (loop, length, window);
    EXPECT_LT (correctionDb, 0.0);
    EXPECT_GT (correctionDb, -2.0 * LoopLeveller::rangeToleranceDb);
}

TEST (InfiniteLoop, LoopEndsAtItsStartsLevelAndKeepsItsOwnMovement)
{
    constexpr double rate = 48000.0;

    struct Case
    {
        const char* what;
        juce::AudioBuffer<float> sample;
        bool withPitch = true;
        double maxChangeDb = 100.0;     // from the loop as read, anywhere in it
        double minSwingDb = 0.0;        // of the movement inside the levelled loop
        bool onlyLowered = false;       // no frame louder than as read
        int endsAsRead = 0;             // +1: the loop's start is much louder than the sample just past its end; -1: quieter
        double beyondOwnRangeDb = 1.0;  // how far the levelled loop may leave the loop's range of level as read
    };

    const auto steady = [] (double) { return 0.0; };

    // Only the left channel fades: a gain of its own per channel would tilt
    // the image towards the right as the loop plays.
    auto leftFading = makeShapedSawtooth (196.0, rate, 3.0, { 1.0f, 0.0f }, [] (double t) { return -20.0 * t; });
    leftFading.copyFrom (1, 0, makeShapedSawtooth (196.0, rate, 3.0, { -0.6f }, steady), 0, 0, leftFading.getNumSamples());

    Case cases[] = {
        { "built-in sample (fading)", preparedBuiltInSample() },
        { "stereo tone, only its left channel fading", std::move (leftFading) },
        { "stereo tone fading 20 dB/s", makeShapedSawtooth (196.0, rate, 3.0, { 1.0f, -0.6f }, [] (double t) { return -20.0 * t; }) },
        { "stereo tone swelling 12 dB/s", makeShapedSawtooth (146.8, rate, 3.0, { 1.0f, -0.6f }, [] (double t) { return 12.0 * t; }),
              true, 100.0, 0.0, true },
        { "stereo noise fading 15 dB/s (plain loop)", makeFadingNoise (rate, 4.0, 15.0), false },
        { "decaying partials", makeDecayingPartials (130.81, rate, 3.0) },
        { "steady stereo tone", makeShapedSawtooth (110.0, rate, 3.0, { 1.0f, -0.6f }, steady), true, 0.1 },
        { "steady tone with vibrato", makeVibratoTone (225.0, rate, 96000), true, 0.1 },
        { "4 Hz tremolo of 3 dB either way", makeShapedSawtooth (220.0, rate, 3.0, { 1.0f },
              [] (double t) { return 3.0 * std::sin (juce::MathConstants<double>::twoPi * 4.0 * t); }), true, 100.0, 5.0 },
        // The loop's ends fall at different points of a hit, so the level at
        // its two ends says nothing of a drift: raised or lowered whole, the
        // hits inside would come out louder or quieter than any in the sample.
        { "stereo hits every 0.41 s, the loop starting on one", makeShapedSawtooth (110.0, rate, 3.0, { 1.0f, -0.6f }, repeatingHit (0.41, 18.0)),
              true, 100.0, 0.0, false, +1 },
        { "stereo hits every 0.55 s, the loop ending on one", makeShapedSawtooth (110.0, rate, 3.0, { 1.0f, -0.6f }, repeatingHit (0.55, 30.0)),
              true, 100.0, 0.0, false, -1 },
        // Recorded fades are uneven: partials beat, noise swells and dips.
        // Their drift is measured on enough of the sample to level them
        // whole, so parts of them may leave the range by that unevenness.
        { "stereo metal with beating partials, fading 20 dB/s", makeBeatingMetal (310.0, rate, 4.0, 20.0), true,
              100.0, 0.0, false, 0, LoopLeveller::trustedRangeToleranceDb + 0.5 },
        { "dark stereo noise fading 20 dB/s with a swell and a dip", makeSwellingNoise (rate, 4.0, 20.0), false,
              100.0, 0.0, false, 0, LoopLeveller::trustedRangeToleranceDb + 0.5 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto pitch = c.withPitch ? SamplePreparation::detectPitch (c.sample, rate) : 0.0f;
        const auto plan = InfiniteLoop::planLoop (c.sample, rate, pitch);
        ASSERT_TRUE (plan.has_value());
        EXPECT_EQ (plan->targetHz.has_value(), c.withPitch);

        const auto loop = buildLoop (c.sample, rate, pitch);
        ASSERT_EQ (loop.length, (int) plan->positions.size());

        // Measured clear of the 5 ms crossfades, in windows of whole periods
        // (of 10 ms without a pitch) about 20 ms long, so that the measure
        // does not ripple with the waveform.
        const auto fade = 240;
        const auto period = plan->targetHz.has_value() ? rate / *plan->targetHz : plan->period;
        const auto window = (int) std::lround (std::max (std::floor (0.02 * rate / period), 1.0) * period);
        const auto unlevelled = renderUnlevelled (c.sample, *plan);
        const auto levelled = windowLevelsDb (loop.buffer, fade, loop.length - fade, window);
        const auto asRead = windowLevelsDb (unlevelled, fade, loop.length - fade, window);

        // Across the wrap the level moves no more than it does from window to
        // window inside the loop: a fade no longer jumps back up, and a
        // tremolo goes on as it was.
        const auto stepAcrossWrap = levelDb (loop.buffer, fade, window) - levelDb (loop.buffer, loop.length - fade - window, window);
        EXPECT_LE (std::abs (stepAcrossWrap), largestNeighbourDifferenceDb (levelled) + 0.3);

        auto change = 0.0;

        for (size_t i = 0; i < levelled.size(); ++i)
            change = std::max (change, std::abs (levelled[i] - asRead[i]));

        EXPECT_LE (change, c.maxChangeDb);
        EXPECT_GE (swingDb (levelled), c.minSwingDb);

        // Levelled, no part of the loop is louder than its loudest part as
        // read, or quieter than its quietest, beyond what the row allows.
        EXPECT_LE (*std::max_element (levelled.begin(), levelled.end()), *std::max_element (asRead.begin(), asRead.end()) + c.beyondOwnRangeDb);
        EXPECT_GE (*std::min_element (levelled.begin(), levelled.end()), *std::min_element (asRead.begin(), asRead.end()) - c.beyondOwnRangeDb);

        // The rows of hits do what they say: the sample's level at the loop's
        // start and just past its end differ by many dB, in the direction named.
        if (c.endsAsRead != 0)
        {
            const auto measuring = LoopLeveller::windowFor (period, rate, loop.length);
            const auto pastEnd = (int) plan->positions.back() + 1;
            const auto endsDb = levelDb (c.sample, plan->loopStart, measuring) - levelDb (c.sample, pastEnd, measuring);
            EXPECT_GT (c.endsAsRead * endsDb, 6.0) << endsDb;
        }

        for (int j = fade; c.onlyLowered && j < loop.length - fade; ++j)
        {
            for (int channel = 0; channel < loop.buffer.getNumChannels(); ++channel)
                ASSERT_LE (std::abs (loop.buffer.getSample (channel, j)), std::abs (unlevelled.getSample (channel, j))) << j;
        }

        // One gain for every channel: where both channels sound, they keep their ratio.
        for (int j = fade; loop.buffer.getNumChannels() > 1 && j < loop.length - fade; j += 101)
        {
            const auto leftAsRead = unlevelled.getSample (0, j), rightAsRead = unlevelled.getSample (1, j);

            if (std::abs (leftAsRead) > 1.0e-3f && std::abs (rightAsRead) > 1.0e-3f)
            {
                ASSERT_NEAR (loop.buffer.getSample (0, j) / leftAsRead, loop.buffer.getSample (1, j) / rightAsRead, 1.0e-3) << j;
            }
        }
    }
}

TEST (InfiniteLoop, HeldNoteKeepsToTheSamplesOwnLevel)
{
    constexpr double rate = 48000.0;

    struct Case
    {
        const char* what;
        juce::AudioBuffer<float> sample;
        int note;                   // 48 plays a loaded sample at its own pitch
        double window;              // seconds
        double maxSwingDb, maxNeighbourDb;
        double minSwingDb = 0.0;
        std::optional<double> peakWithinDb {};  // of the same note's peak with the loop off
        std::optional<double> maxRiseDb {};     // between neighbouring windows: a fade's jump back up at each wrap
    };

    Case cases[] = {
        { "built-in sample", preparedBuiltInSample(), 48, 0.05, 1.5, 1.0 },
        { "tone fading 20 dB/s", makeShapedSawtooth (196.0, rate, 3.0, { 1.0f }, [] (double t) { return -20.0 * t; }), 48, 0.05, 1.5, 1.0 },
        { "stereo noise fading 15 dB/s", makeFadingNoise (rate, 4.0, 15.0), 48, 0.05, 1.5, 1.0 },
        { "decaying partials two octaves up, in 5 ms windows", makeDecayingPartials (130.81, rate, 3.0), 72, 0.005, 1.5, 1.0 },
        { "4 Hz tremolo of 3 dB either way", makeShapedSawtooth (220.0, rate, 3.0, { 1.0f },
              [] (double t) { return 3.0 * std::sin (juce::MathConstants<double>::twoPi * 4.0 * t); }), 48, 0.05, 7.0, 4.0, 5.0 },
        // Hits move by tens of dB, but the held ones peak as the sample's do.
        { "stereo hits every 0.41 s, the loop starting on one", makeShapedSawtooth (110.0, rate, 3.0, { 1.0f, -0.6f }, repeatingHit (0.41, 18.0)),
              60, 0.05, 100.0, 100.0, 0.0, 2.0 },
        { "stereo hits every 0.55 s, the loop ending on one", makeShapedSawtooth (110.0, rate, 3.0, { 1.0f, -0.6f }, repeatingHit (0.55, 30.0)),
              60, 0.05, 100.0, 100.0, 0.0, 2.0 },
        // Uneven fades: their beats and swells go on, but no wrap jumps back up.
        { "stereo metal with beating partials, fading 20 dB/s", makeBeatingMetal (310.0, rate, 4.0, 20.0),
              48, 0.06, 100.0, 100.0, 0.0, {}, 3.0 },
        { "dark stereo noise fading 20 dB/s with a swell and a dip", makeSwellingNoise (rate, 4.0, 20.0),
              48, 0.06, 100.0, 100.0, 0.0, {}, 3.0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto speed = std::pow (2.0, (c.note - 48) / 12.0);
        const std::vector<TimedMidi> noteOn { { 0, juce::MidiMessage::noteOn (1, c.note, (juce::uint8) 100) } };
        auto unloopedPeakDb = 0.0;

        if (c.peakWithinDb.has_value())
        {
            // The same note with the loop off plays the sample through once.
            OfflineHost unlooped (rate, 512);
            installForHeldLoop (unlooped, c.sample, c.what);
            unlooped.setParameter ("infLoop", 0.0f);
            unloopedPeakDb = peakDb (unlooped.render ((int) (c.sample.getNumSamples() / speed), noteOn));
        }

        OfflineHost host (rate, 512);
        const auto loopStart = installForHeldLoop (host, std::move (c.sample), c.what);
        ASSERT_GT (host.processor.playableSample->loopLength, 0);

        // From just after the voice enters the loop until 3 s later.
        const auto entry = (int) (loopStart / speed) + (int) (0.02 * rate);
        const auto output = host.render (entry + (int) (3.0 * rate), noteOn);

        if (c.peakWithinDb.has_value())
        {
            EXPECT_NEAR (peakDb (output, entry), unloopedPeakDb, *c.peakWithinDb);
        }

        const auto levels = windowLevelsDb (output, entry, output.getNumSamples(), (int) (c.window * rate));
        EXPECT_LE (swingDb (levels), c.maxSwingDb);
        EXPECT_GE (swingDb (levels), c.minSwingDb);
        EXPECT_LE (largestNeighbourDifferenceDb (levels), c.maxNeighbourDb);

        if (c.maxRiseDb.has_value())
        {
            EXPECT_LE (largestRiseDb (levels), *c.maxRiseDb);
        }
    }
}
