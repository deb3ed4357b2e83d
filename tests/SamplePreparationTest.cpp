/*
 * Tests each sample preparation step through SamplePreparation's static functions: level
 * normalising, pitch detection, finding the start, and repairing a near-silent channel. It also
 * checks the built-in sample and a new processor that holds that sample already prepared. Buffers
 * are built frame by frame from lambdas. Most buffers hold one frame past the sample's length, a
 * guard frame that the level and start measurements leave out. Table-driven tests run each case
 * under SCOPED_TRACE, so a failure names its case.
 */
#include "helpers/OfflineHost.h"
#include "helpers/SampleFiles.h"
#include "processor/SamplePreparation.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    // Amplitude of -6 dBFS, since 20 * log10 (10^-0.3) = -6 dB, about 0.501; a click in silence is
    // raised to this peak.
    const auto minus6dB = std::pow (10.0f, -0.3f);
    // Amplitude of -14 dBFS, about 0.200; the normaliser sets the RMS of the loudest window to
    // this level.
    const auto minus14dB = std::pow (10.0f, -0.7f);

    // Builds a channels by frames buffer whose every sample is value (channel, frame), so a case
    // states its whole content as one lambda.
    juce::AudioBuffer<float> makeBuffer (int channels, int frames, const std::function<float (int channel, int frame)>& value)
    {
        juce::AudioBuffer<float> buffer (channels, frames);

        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (channel, i, value (channel, i));

        return buffer;
    }

    // A new juce::AudioBuffer's contents are undefined, so silence clears them explicitly.
    juce::AudioBuffer<float> silence (int channels, int frames)
    {
        juce::AudioBuffer<float> buffer (channels, frames);
        buffer.clear();
        return buffer;
    }

    // The phase is 2 pi * hz * i / rate, computed in double, so every sine begins with a zero
    // sample at frame 0.
    float sine (double hz, double rate, int i, float amplitude)
    {
        return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate);
    }

    // Compares exactly, sample by sample. Buffers of different shape are unequal before any sample
    // is read.
    bool sameContent (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (channel, i) != b.getSample (channel, i))
                    return false;

        return true;
    }
}

//==============================================================================
TEST (SamplePreparation, BuiltInSampleIsLevelledByItsLoudestWindowAndPitchedAtMiddleC)
{
    // 72001 samples is 1.5 s at 48 kHz plus the guard frame.
    auto sample = SamplePreparation::createBuiltInSample();
    ASSERT_EQ (sample.getNumChannels(), 1);
    ASSERT_EQ (sample.getNumSamples(), 72001);
    EXPECT_EQ (sample.getSample (0, 0), 0.0f);

    // Peak over the 72000 sample frames, leaving out the guard frame, taken before and after so
    // the applied gain can be read as their ratio.
    const auto peakBefore = sample.getMagnitude (0, 0, 72000);
    SamplePreparation::normaliseSampleLevel (sample, 48000.0);
    const auto peakAfter = sample.getMagnitude (0, 0, 72000);

    // The loudest 50 ms (the first window) sets the gain, not the peak.
    EXPECT_NEAR (sample.getRMSLevel (0, 0, 2400), minus14dB, 1.0e-6f);
    // A peak at -9.5 dB and a ratio of 0.95 (about -0.45 dB) show that the RMS target lowers this
    // sample slightly and leaves its peak well under -6 dBFS.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (peakAfter), -9.5f, 0.1f);
    EXPECT_NEAR (peakAfter / peakBefore, 0.95f, 0.005f);

    // 261.63 Hz is middle C.
    EXPECT_NEAR (SamplePreparation::detectPitch (sample, 48000.0), 261.63f, 0.01f);
    EXPECT_EQ (SamplePreparation::findSampleStart (sample, 48000.0), 0);
}

TEST (SamplePreparation, NewProcessorHoldsThePreparedBuiltInSample)
{
    // A freshly constructed processor must already hold the built-in sample, prepared as in the
    // test above, under the name "default" with no path, version 1 and no unsaved preset change.
    VellumbraAudioProcessor processor;

    EXPECT_EQ (processor.sampleName, "default");
    EXPECT_TRUE (juce::String (processor.samplePath).isEmpty());
    EXPECT_EQ (processor.rootNoteOffset.load(), 0);
    EXPECT_EQ (processor.sampleVersion, 1);
    EXPECT_FALSE (processor.presetModified.load());
    EXPECT_NEAR (processor.detectedPitchHz.load(), 261.63f, 0.01f);

    // The installed sample keeps the built-in length, rate and zero start. Its loop buffer holds
    // one sample more than loopLength.
    const auto& installed = *processor.playableSample;
    EXPECT_EQ (installed.sampleBuffer.getNumChannels(), 1);
    EXPECT_EQ (installed.sampleBuffer.getNumSamples(), 72001);
    EXPECT_EQ (installed.sourceSampleRate, 48000.0);
    EXPECT_EQ (installed.sampleStartOffset, 0);
    EXPECT_NEAR (installed.sampleBuffer.getRMSLevel (0, 0, 2400), minus14dB, 1.0e-6f);
    EXPECT_GT (installed.loopLength, 0);
    EXPECT_EQ (installed.loopBuffer.getNumSamples(), installed.loopLength + 1);
}

//==============================================================================
TEST (SamplePreparation, NormaliseSampleLevel)
{
    struct Case
    {
        const char* what;
        juce::AudioBuffer<float> sample;
        double rate;
        // A tolerance of 0.2 % of expectedPeak is used below.
        float expectedPeak;     // 0: the sample must stay exactly as it was
    };

    // A 1 kHz sine fills every 50 ms window with whole cycles, so its window
    // RMS is its amplitude / sqrt 2; one click in silence has a high peak and
    // a low RMS.
    const auto sineLevel = [] (float rms) { return rms * std::sqrt (2.0f); };

    // Frame counts include the guard frame: 48001 is one second at 48 kHz. The two-channel case
    // expects 2 * minus14dB because the silent channel halves the mean square, so the RMS over
    // both channels is a / sqrt 2 / sqrt 2 = a / 2. At 1000 Hz a 50 ms window would be only 50
    // frames, so the 64-frame floor decides: 64 samples hold 63 frames and stay untouched, while
    // 65 hold 64 and are levelled.
    Case cases[] = {
        { "quiet dense tone: raised until its loudest window is at -14 dBFS",
          makeBuffer (1, 48001, [] (int, int i) { return sine (1000.0, 48000.0, i, 0.01f); }), 48000.0, sineLevel (minus14dB) },
        { "loud dense tone: lowered to -14 dBFS RMS",
          makeBuffer (1, 48001, [] (int, int i) { return sine (1000.0, 48000.0, i, 0.9f); }), 48000.0, sineLevel (minus14dB) },
        { "a click in silence: its peak is raised to -6 dBFS",
          makeBuffer (1, 48001, [] (int, int i) { return i == 20000 ? 0.01f : 0.0f; }), 48000.0, minus6dB },
        { "one window's mean square spans every channel",
          makeBuffer (2, 48001, [] (int c, int i) { return c == 0 ? sine (1000.0, 48000.0, i, 0.01f) : 0.0f; }), 48000.0,
          2.0f * minus14dB },
        { "shorter than one 50 ms window",
          makeBuffer (1, 2400, [] (int, int i) { return sine (1000.0, 48000.0, i, 0.01f); }), 48000.0, 0.0f },
        { "shorter than the 64-frame smallest window",
          makeBuffer (1, 64, [] (int, int i) { return sine (100.0, 1000.0, i, 0.01f); }), 1000.0, 0.0f },
        { "exactly one 64-frame window",
          makeBuffer (1, 65, [] (int, int i) { return i == 30 ? 0.01f : 0.0f; }), 1000.0, minus6dB },
        { "peak below 10^-5",
          makeBuffer (1, 48001, [] (int, int i) { return sine (1000.0, 48000.0, i, 9.0e-6f); }), 48000.0, 0.0f },
        { "no channels", silence (0, 48001), 48000.0, 0.0f },
        { "guard frame only", makeBuffer (1, 1, [] (int, int) { return 0.5f; }), 48000.0, 0.0f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioBuffer<float> original;
        // The normaliser works in place, so the untouched input is kept for the cases that must
        // come out unchanged.
        original.makeCopyOf (c.sample);

        SamplePreparation::normaliseSampleLevel (c.sample, c.rate);

        if (c.expectedPeak == 0.0f)
        {
            EXPECT_TRUE (sameContent (c.sample, original));
            continue;
        }

        // The peak is taken over all channels, without the guard frame.
        const auto frames = c.sample.getNumSamples() - 1;
        auto peak = 0.0f;

        for (int channel = 0; channel < c.sample.getNumChannels(); ++channel)
            peak = std::max (peak, c.sample.getMagnitude (channel, 0, frames));

        EXPECT_NEAR (peak, c.expectedPeak, 2.0e-3f * c.expectedPeak);
    }
}

TEST (SamplePreparation, NormalisingScalesTheGuardFrameToo)
{
    // A click of 0.1 at frame 1000 and 0.05 in the guard frame at 48000. Raising the click to -6
    // dBFS is a gain of minus6dB / 0.1, about 5.01. The guard frame must get the same gain and so
    // end at half the click's level.
    auto sample = makeBuffer (1, 48001, [] (int, int i) { return i == 1000 ? 0.1f : (i == 48000 ? 0.05f : 0.0f); });
    SamplePreparation::normaliseSampleLevel (sample, 48000.0);

    EXPECT_NEAR (sample.getSample (0, 1000), minus6dB, 1.0e-6f);
    EXPECT_NEAR (sample.getSample (0, 48000), 0.5f * minus6dB, 1.0e-6f);
}

//==============================================================================
TEST (SamplePreparation, DetectPitch)
{
    struct Case
    {
        const char* what;
        juce::AudioBuffer<float> sample;
        // An expectedHz of 0 with a tolerance of 0 means no pitch may be reported at all.
        float expectedHz;
        float tolerance;
    };

    // Fundamental at amplitude 0.5 with its second harmonic at 0.2, at 48 kHz.
    const auto tone = [] (double hz, int frames)
    {
        return makeBuffer (1, frames, [hz] (int, int i) { return sine (hz, 48000.0, i, 0.5f) + sine (2 * hz, 48000.0, i, 0.2f); });
    };

    // A fixed seed makes the noise case the same on every run.
    juce::Random random (7);

    // A buffer of 4096 samples is still analysed, while one sample fewer returns 0 Hz. Silence,
    // uncorrelated noise and two channels that cancel when summed all return 0.
    Case cases[] = {
        { "steady 300 Hz tone", tone (300.0, 48001), 300.0f, 0.01f },
        { "steady 225 Hz tone", tone (225.0, 48001), 225.0f, 0.01f },
        // Correlates almost as well at five periods as at one: still its own pitch.
        { "steady 220 Hz tone", tone (220.0, 48001), 220.0f, 0.01f },
        { "4096 frames: the smallest window", tone (300.0, 4096), 300.0f, 0.05f },
        { "4095 frames: window too short", tone (300.0, 4095), 0.0f, 0.0f },
        { "silence", silence (1, 48001), 0.0f, 0.0f },
        { "white noise: no correlation reaches 0.5",
          makeBuffer (1, 48001, [&random] (int, int) { return random.nextFloat() - 0.5f; }), 0.0f, 0.0f },
        { "channels are summed: a tone and its inverse cancel",
          makeBuffer (2, 48001, [] (int c, int i) { return (c == 0 ? 1.0f : -1.0f) * sine (300.0, 48000.0, i, 0.5f); }), 0.0f, 0.0f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_NEAR (SamplePreparation::detectPitch (c.sample, 48000.0), c.expectedHz, c.tolerance);
    }
}

TEST (SamplePreparation, DetectPitchFindsTheFundamentalOfPureAndRichTones)
{
    // Every multiple of a pure tone's period correlates almost equally, so
    // only the first strong peak names the fundamental.
    const auto centsOff = [] (double measured, double expected) { return 1200.0 * std::log2 (measured / expected); };

    // Every note at 48 kHz, every fourth at two other rates.
    for (const auto rate : { 48000.0, 44100.0, 96000.0 })
    {
        // MIDI notes 28 to 96 run from about 41.2 Hz to 2093 Hz. Each pure sine of one second plus
        // a guard frame must come within 5 cents, 1200 * log2 of the ratio, of the note's
        // frequency.
        for (int note = 28; note <= 96; note += (rate == 48000.0 ? 1 : 4))
        {
            SCOPED_TRACE ("rate " + juce::String (rate) + ", MIDI note " + juce::String (note));
            const auto hz = juce::MidiMessage::getMidiNoteInHertz (note);
            const auto pure = makeBuffer (1, (int) rate + 1, [hz, rate] (int, int i) { return sine (hz, rate, i, 0.5f); });
            EXPECT_NEAR (centsOff (SamplePreparation::detectPitch (pure, rate), hz), 0.0, 5.0);
        }
    }

    struct Case
    {
        const char* what;
        double hz;
        std::vector<float> partials;    // amplitudes of harmonics 1, 2, 3, ...
    };

    // Alternating-sign partials of amplitude 0.5 / k. With the counts below, the highest harmonic
    // lies between about 1.6 kHz and 4.7 kHz, far under the 24 kHz Nyquist limit.
    const auto sawtooth = [] (int count)
    {
        std::vector<float> partials;
        for (int k = 1; k <= count; ++k)
            partials.push_back ((k % 2 == 0 ? -0.5f : 0.5f) / (float) k);
        return partials;
    };

    // One case puts only 0.05 at the fundamental, under 0.5 and 0.4 at harmonics 2 and 3. Another
    // has no energy at even multiples. Both must still report the fundamental, not a harmonic.
    const Case cases[] = {
        { "sawtooth, 41.2 Hz", 41.2034, sawtooth (40) },
        { "sawtooth, 110 Hz", 110.0, sawtooth (40) },
        { "sawtooth, 233 Hz", 233.08, sawtooth (20) },
        { "sawtooth, 1046.5 Hz", 1046.5, sawtooth (4) },
        { "weak fundamental under its second and third harmonics", 146.83, { 0.05f, 0.5f, 0.4f, 0.1f } },
        { "odd harmonics only", 98.0, { 0.5f, 0.0f, 0.3f, 0.0f, 0.2f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The same tone on two channels, the second at half level; summed, the pitch stays that of
        // the tone.
        const auto tone = makeBuffer (2, 48001, [&c] (int channel, int i)
        {
            auto x = 0.0f;
            for (size_t k = 0; k < c.partials.size(); ++k)
                x += sine (c.hz * (double) (k + 1), 48000.0, i, c.partials[k]);
            return channel == 0 ? x : 0.5f * x;    // the channels are summed
        });

        EXPECT_NEAR (centsOff (SamplePreparation::detectPitch (tone, 48000.0), c.hz), 0.0, 5.0);
    }
}

//==============================================================================
TEST (SamplePreparation, FindSampleStart)
{
    // 10^-2.5 is 50 dB below a peak of 1, about 0.00316; every case that uses it also holds a
    // frame of 1.
    const auto threshold = (float) std::pow (10.0, -2.5);   // for a peak of 1

    struct Case
    {
        const char* what;
        juce::AudioBuffer<float> sample;
        int expectedStart;
    };

    // Each expected start is the first frame above the threshold less 48 frames, which is 1 ms at
    // 48 kHz, clamped at 0. Magnitudes are compared, so the negative frame at 1000 counts. A frame
    // equal to the threshold does not count.
    Case cases[] = {
        { "100 ms of silence, then a click: 1 ms before it",
          makeBuffer (1, 48001, [] (int, int i) { return i == 4800 ? 1.0f : 0.0f; }), 4800 - 48 },
        { "a frame exactly at the threshold does not count",
          makeBuffer (1, 48001, [threshold] (int, int i) { return i == 1000 ? threshold : (i == 9000 ? 1.0f : 0.0f); }), 9000 - 48 },
        { "a frame just above the threshold does",
          makeBuffer (1, 48001, [threshold] (int, int i) { return i == 1000 ? -1.01f * threshold : (i == 9000 ? 1.0f : 0.0f); }), 1000 - 48 },
        { "an onset within the first millisecond starts at frame 0",
          makeBuffer (1, 48001, [] (int, int i) { return i == 20 ? 0.5f : 0.0f; }), 0 },
        { "the earliest onset of any channel counts",
          makeBuffer (2, 48001, [] (int c, int i) { return (c == 0 && i == 9000) || (c == 1 && i == 3000) ? 0.5f : 0.0f; }), 3000 - 48 },
        { "silence", silence (2, 48001), 0 },
        { "only the guard frame sounds: it is not part of the sample",
          makeBuffer (1, 48001, [] (int, int i) { return i == 48000 ? 1.0f : 0.0f; }), 0 },
        { "no channels", silence (0, 100), 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (SamplePreparation::findSampleStart (c.sample, 48000.0), c.expectedStart);
    }
}

//==============================================================================
TEST (SamplePreparation, RepairNearSilentChannel)
{
    // Channel levels as RMS gains of one tone; the expected result names, for
    // every channel, the original channel whose content it must hold.
    struct Case
    {
        const char* what;
        std::vector<float> gains;
        std::vector<int> expectedSources;
    };

    // 3.0e-4 is about -70.5 dB and 3.0e-3 about -50.5 dB, so the replace limit lies between these
    // two gaps. With three channels, a dead channel 1 makes every channel after 0 take channel 0's
    // content, even the live channel 2. A dead channel 2 alone is kept.
    const Case cases[] = {
        { "mono is left alone", { 0.5f }, { 0 } },
        { "silent right channel takes the left", { 0.5f, 0.0f }, { 0, 0 } },
        { "silent left channel takes the right", { 0.0f, 0.5f }, { 1, 1 } },
        { "70 dB apart: the quiet one is replaced", { 0.5f, 0.5f * 3.0e-4f }, { 0, 0 } },
        { "50 dB apart: both kept", { 0.5f, 0.5f * 3.0e-3f }, { 0, 1 } },
        { "equal levels: both kept", { 0.5f, 0.5f }, { 0, 1 } },
        { "all silent: nothing to copy", { 0.0f, 0.0f }, { 0, 1 } },
        { "three channels, channel 1 dead: 1 and 2 copy channel 0", { 0.5f, 0.0f, -0.3f }, { 0, 0, 0 } },
        { "three channels, channel 2 dead but not measured", { 0.5f, 0.4f, 0.0f }, { 0, 1, 2 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto channels = (int) c.gains.size();

        // Each channel gets its own frequency, so a copy is told from the original.
        const auto original = makeBuffer (channels, 4801, [&c] (int channel, int i)
                                          { return sine (200.0 + 100.0 * channel, 48000.0, i, c.gains[(size_t) channel]); });
        // The repair works in place, so the original stays as the reference for every source
        // channel.
        juce::AudioBuffer<float> repaired;
        repaired.makeCopyOf (original);

        SamplePreparation::repairNearSilentChannel (repaired);

        // The repair must keep the channel count.
        ASSERT_EQ (repaired.getNumChannels(), channels);

        for (int channel = 0; channel < channels; ++channel)
        {
            const auto source = c.expectedSources[(size_t) channel];

            // Every 97th frame is checked for exact equality, so a copied channel must be
            // bit-identical to its source, not scaled.
            for (int i = 0; i < original.getNumSamples(); i += 97)
                ASSERT_EQ (repaired.getSample (channel, i), original.getSample (source, i)) << "channel " << channel << " frame " << i;
        }
    }
}
