/*
 * Checks the three-band compressor end to end. A fresh SmashFixture prepares it at 48 kHz and runs
 * whole signals through it in 512-sample blocks. Tests compare RMS over the second half of a
 * signal, once filters and detectors have settled, and read each band's gain and detector state
 * directly. Each test, and each loop pass, builds its own fixture so that no detector or crossover
 * state carries over from one case to the next.
 */
#include "helpers/EffectTestSignals.h"
#include "processor/effects/SmashCompressor.h"

#include <gtest/gtest.h>

using namespace EffectTestSignals;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    // 10^0.3 ≈ 1.995 is the amplitude ratio of +6 dB, the gain that quiet signals are expected to
    // receive.
    const double plusSixDb = std::pow (10.0, 0.3);

    struct SmashFixture
    {
        // The compressor must be prepared before it can process, so every fixture is ready as soon
        // as it is built.
        SmashFixture()    { smash.prepare (sampleRate, blockSize); }

        // The buffer is taken by value, so the caller's input stays unchanged and can be compared
        // with the result.
        juce::AudioBuffer<float> process (juce::AudioBuffer<float> buffer)
        {
            // The compressor is run through processInBlocks with blockSize, so its state must
            // carry across block boundaries as it would in a host.
            processInBlocks (buffer, blockSize, [this] (auto& block) { smash.process (block); });
            return buffer;
        }

        SmashCompressor smash;
    };
}

TEST (SmashCompressor, QuietSignalsComeOutSixDecibelsLouderAtEveryFrequency)
{
    for (auto frequency : { 30.0, 98.3, 400.0, 1660.0, 5000.0, 15000.0 })
    {
        SmashFixture fixture;
        // An amplitude of 0.01 is used so that the expected result is the +6 dB gain alone, as the
        // test name states.
        const auto input = stereoSine (frequency, sampleRate, 48000, 0.01f);
        const auto output = fixture.process (input);

        // Samples 24000 to 47999, the second half second, are measured, so the filters' start-up
        // and the detector's rise are left out.
        const auto ratio = rms (output.getReadPointer (0), 24000, 24000) / rms (input.getReadPointer (0), 24000, 24000);
        EXPECT_NEAR (ratio, plusSixDb, 0.01) << frequency << " Hz";
    }
}

TEST (SmashCompressor, TheThreeBandsSumToAnAllPass)
{
    // An all-pass keeps the energy of an impulse while it smears it in time.
    SmashFixture fixture;
    const auto input = stereoImpulse (48000, 0.01f);
    const auto output = fixture.process (input);

    for (int ch = 0; ch < 2; ++ch)
    {
        // The squared RMS ratio is the energy ratio. An all-pass with +6 dB gain gives plusSixDb²
        // ≈ 3.98.
        const auto energyRatio = std::pow (rms (output.getReadPointer (ch), 0, 48000) / rms (input.getReadPointer (ch), 0, 48000), 2.0);
        EXPECT_NEAR (energyRatio, plusSixDb * plusSixDb, 0.01);
        // Had the phase been kept, the first output sample would be 0.01 × plusSixDb. Staying
        // under 90% of that shows the impulse was spread in time.
        EXPECT_LT (std::abs (output.getSample (ch, 0)), 0.9 * plusSixDb * 0.01) << "the phase is shifted, not kept";
    }
}

TEST (SmashCompressor, ALoudToneIsCompressedByItsOwnBand)
{
    struct Case { double frequency; size_t band; };
    // Each case pairs a tone with the index of the band that is expected to catch it.
    const Case cases[] { { 50.0, 0 }, { 400.0, 1 }, { 8000.0, 2 } };

    for (const auto& c : cases)
    {
        SmashFixture fixture;
        const auto input = stereoSine (c.frequency, sampleRate, 24000, 0.25f);
        const auto output = fixture.process (input);

        for (size_t b = 0; b < 3; ++b)
        {
            // This is the gain after the whole signal. 0.7 is about -3.1 dB of reduction, and 0.99
            // means a band is essentially untouched.
            const auto gain = fixture.smash.bands[b].currentGain();

            if (b == c.band)
                EXPECT_LT (gain, 0.7f) << c.frequency << " Hz, band " << b << " acts";
            else
                EXPECT_GT (gain, 0.99f) << c.frequency << " Hz, band " << b << " stays out";
        }

        const auto ratio = rms (output.getReadPointer (0), 12000, 12000) / rms (input.getReadPointer (0), 12000, 12000);
        EXPECT_LT (ratio, 0.7 * plusSixDb) << c.frequency << " Hz";
    }
}

TEST (SmashCompressor, GainComputerIsOnePointSevenFiveToOneWithASixDecibelKnee)
{
    // Pairs of dB above threshold and expected gain change. Below -3 dB the change is zero.
    // Between -3 and +3 it is quadratic, -(3/7)(x+3)²/12, so 0 dB gives -0.321. Above +3 it is
    // linear with slope 3/7, so 24 dB gives -10.286.
    const std::pair<float, float> cases[] { { -10.0f, 0.0f }, { -3.0f, 0.0f }, { -1.0f, -0.143f }, { 0.0f, -0.321f },
                                            { 3.0f, -1.286f }, { 6.0f, -2.571f }, { 12.0f, -5.143f }, { 24.0f, -10.286f } };

    for (const auto& [above, expectedDb] : cases)
        EXPECT_NEAR (SmashBand::gainChangeDb (above), expectedDb, 1.0e-3f) << above << " dB above the threshold";
}

TEST (SmashCompressor, DetectorGainFollowsTheGainComputer)
{
    SmashFixture fixture;
    auto& band = fixture.smash.bands[1];

    // The detector state is written directly, so the level reading and the gain are checked
    // without processing any audio. Zero is included to cover silence.
    for (auto meanSquare : { 0.0f, 1.0e-4f, 2.0e-3f, 4.0e-3f, 0.05f, 1.0f })
    {
        band.meanSquare = meanSquare;
        // currentGain must be the gain curve applied to levelAboveThresholdDb and then converted
        // from dB to a linear factor.
        const auto expected = juce::Decibels::decibelsToGain (SmashBand::gainChangeDb (band.levelAboveThresholdDb()));
        EXPECT_NEAR (band.currentGain(), expected, 1.0e-5f) << "mean square " << meanSquare;
    }
}

TEST (SmashCompressor, ResetClearsTheDetectorsAndTheCrossovers)
{
    SmashFixture fixture;
    // A tenth of a second of a loud tone loads both the detectors and the filter states before the
    // reset.
    fixture.process (stereoSine (400.0, sampleRate, 4800, 0.5f));
    fixture.smash.reset();

    for (const auto& band : fixture.smash.bands)
    {
        EXPECT_EQ (band.meanSquare, 0.0f);
        EXPECT_EQ (band.currentGain(), 1.0f);
    }

    // After reset, a block of silence must come out as exact zeros, which shows that no filter
    // state survived.
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    fixture.smash.process (silence);
    EXPECT_EQ (silence.getMagnitude (0, 0, blockSize), 0.0f) << "no ringing left in the crossovers";
}
