// Smash's one-pass band split and its interpolated gain against the plain
// arithmetic they replace: five Linkwitz-Riley filters run one after the
// other, and a gain computed at every sample.

#include "processor/effects/SmashCompressor.h"
#include "helpers/StereoLinkwitzRiley.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
    // Must match the rate at which SmashCompressor is prepared below, or the two paths would use
    // different coefficients.
    constexpr double sampleRate = 48000.0;
    using Type = StereoLinkwitzRiley::Type;

    /** Smash as it was computed before: filter by filter, a gain at every sample. */
    struct ReferenceSmash
    {
        // Five filters: a lowpass and a highpass at each crossover, plus an allpass at the high
        // crossover, which gives the low band the same phase shift the high split gives the other
        // two bands.
        ReferenceSmash()
        {
            const std::pair<Type, float> settings[] { { Type::lowpass, SmashCompressor::lowCrossoverHz },
                                                      { Type::highpass, SmashCompressor::lowCrossoverHz },
                                                      { Type::lowpass, SmashCompressor::highCrossoverHz },
                                                      { Type::highpass, SmashCompressor::highCrossoverHz },
                                                      { Type::allpass, SmashCompressor::highCrossoverHz } };

            // Each filter is prepared first, then given its type and its cutoff.
            for (size_t i = 0; i < crossovers.size(); ++i)
            {
                crossovers[i].prepare (sampleRate);
                crossovers[i].setType (settings[i].first);
                crossovers[i].setCutoffFrequency (settings[i].second);
            }

            // Only the band detectors' coefficients and state are needed, and prepare is what sets
            // them up.
            detectors.prepare (sampleRate, 512);
        }

        void split (const juce::AudioBuffer<float>& input, int numSamples)
        {
            for (auto& band : bands)
            {
                // avoidReallocating is true, so once the largest block has been seen, smaller
                // blocks reuse the memory. The contents are overwritten by the copy just below.
                band.setSize (2, numSamples, false, false, true);

                for (int ch = 0; ch < 2; ++ch)
                    band.copyFrom (ch, 0, input, ch, 0, numSamples);
            }

            // The order matters. The low band is lowpassed and then allpassed, and bands[1] keeps
            // everything above the low crossover until it is copied into bands[2].
            crossovers[0].process (bands[0], numSamples);
            crossovers[4].process (bands[0], numSamples);
            crossovers[1].process (bands[1], numSamples);

            for (int ch = 0; ch < 2; ++ch)
                bands[2].copyFrom (ch, 0, bands[1], ch, 0, numSamples);

            // This split must come after the copy above, or bands[2] would get the already
            // lowpassed mid band.
            crossovers[2].process (bands[1], numSamples);
            crossovers[3].process (bands[2], numSamples);
        }

        void process (juce::AudioBuffer<float>& buffer)
        {
            const auto n = buffer.getNumSamples();
            split (buffer, n);
            // The buffer is cleared because the processed bands are added back into it one by one.
            buffer.clear();

            for (size_t b = 0; b < bands.size(); ++b)
            {
                auto& band = detectors.bands[b];

                for (int i = 0; i < n; ++i)
                {
                    auto sumOfSquares = 0.0f;

                    for (int ch = 0; ch < 2; ++ch)
                    {
                        // The +6 dB gain is applied before detection, so the detector measures the
                        // boosted signal.
                        bands[b].getWritePointer (ch)[i] *= std::pow (10.0f, 0.3f);
                        sumOfSquares += juce::square (bands[b].getSample (ch, i));
                    }

                    // Averaging the two channels' squares drives both channels from one detector,
                    // so left and right get the same gain.
                    const auto ms = sumOfSquares * 0.5f;
                    // One-pole smoother that uses the attack coefficient while the level rises and
                    // the release coefficient while it falls. For example, from 0 toward 1 with
                    // coefficient c, one step gives c.
                    band.meanSquare += (ms - band.meanSquare) * (ms > band.meanSquare ? band.attackCoefficient
                                                                                      : band.releaseCoefficient);
                    // The gain is recomputed from the updated detector at every sample. This is
                    // the exact arithmetic the interpolated gain is compared against.
                    const auto gain = band.currentGain();

                    for (int ch = 0; ch < 2; ++ch)
                        bands[b].getWritePointer (ch)[i] *= gain;
                }

                for (int ch = 0; ch < 2; ++ch)
                    buffer.addFrom (ch, 0, bands[b], ch, 0, n);
            }
        }

        std::array<StereoLinkwitzRiley, 5> crossovers;
        std::array<juce::AudioBuffer<float>, 3> bands;
        SmashCompressor detectors;   // only its band settings and detector state are used
    };

    /** Different left and right: tones at the three bands, noise, bursts that make the detectors attack and release. */
    juce::AudioBuffer<float> testSignal (int numSamples)
    {
        juce::AudioBuffer<float> signal (2, numSamples);
        // The fixed seed makes the noise repeat from run to run.
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-0.2f, 0.2f);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = (double) i / sampleRate;
            // Alternates 4800-sample (0.1 s) stretches at full level and at 0.05, so the detectors
            // keep attacking and releasing.
            const auto burst = (i / 4800) % 2 == 0 ? 1.0f : 0.05f;
            const auto tones = [t] (double a, double b, double c)
            {
                return (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * a * t)
                              + 0.3 * std::sin (juce::MathConstants<double>::twoPi * b * t)
                              + 0.2 * std::sin (juce::MathConstants<double>::twoPi * c * t));
            };

            // Left and right get different tones and separate noise draws, so any mixing of the
            // channels would show.
            signal.setSample (0, i, burst * (tones (55.0, 440.0, 5000.0) + noise (random)));
            signal.setSample (1, i, burst * (0.7f * tones (70.0, 900.0, 3000.0) + noise (random)));
        }

        return signal;
    }

    /** Block lengths: all of one size, or an uneven cycle. */
    std::vector<int> blockLengths (int blockSize, int total)
    {
        std::vector<int> lengths;
        // The cycle includes one- and three-sample blocks to test the edges of block handling.
        const int uneven[] { 37, 500, 3, 1, 211, 64 };

        for (int done = 0, k = 0; done < total; ++k)
        {
            // The last block is cut to whatever remains. For example, 24000 samples in blocks of
            // 512 give 46 full blocks (23552 samples) and one of 448.
            const auto length = juce::jmin (total - done, blockSize > 0 ? blockSize : uneven[k % 6]);
            lengths.push_back (length);
            done += length;
        }

        return lengths;
    }

    const int blockSizes[] { 1, 64, 512, 0 };   // 0: uneven
}

TEST (SmashSplit, OnePassGivesBitForBitWhatTheFiltersGiveOneAfterAnother)
{
    const auto signal = testSignal (24000);

    for (auto blockSize : blockSizes)
    {
        // A fresh reference and crossover for each block size, so every blocking starts from
        // cleared state.
        ReferenceSmash reference;
        SmashCrossover crossover;
        crossover.prepare (sampleRate, SmashCompressor::lowCrossoverHz, SmashCompressor::highCrossoverHz);
        // A capacity of 512 covers the largest block: 512 in the fixed sizes and 500 in the uneven
        // cycle.
        juce::AudioBuffer<float> input (2, 512), low (2, 512), mid (2, 512), high (2, 512);
        int start = 0;

        for (auto length : blockLengths (blockSize, signal.getNumSamples()))
        {
            for (int ch = 0; ch < 2; ++ch)
                input.copyFrom (ch, 0, signal, ch, start, length);

            reference.split (input, length);
            // SmashCrossover reads two raw input channels and writes all three stereo bands in one
            // call.
            crossover.process (input.getReadPointer (0), input.getReadPointer (1), low.getArrayOfWritePointers(),
                               mid.getArrayOfWritePointers(), high.getArrayOfWritePointers(), length);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                {
                    // Exact float equality: the one-pass split must match bit for bit, and the
                    // test stops at the first sample that differs.
                    ASSERT_EQ (low.getSample (ch, i), reference.bands[0].getSample (ch, i)) << "block size " << blockSize << " at " << start + i;
                    ASSERT_EQ (mid.getSample (ch, i), reference.bands[1].getSample (ch, i)) << "block size " << blockSize << " at " << start + i;
                    ASSERT_EQ (high.getSample (ch, i), reference.bands[2].getSample (ch, i)) << "block size " << blockSize << " at " << start + i;
                }

            start += length;
        }
    }
}

TEST (SmashSplit, InterpolatedGainStaysFarBelowHearingFromTheGainAtEverySample)
{
    const auto signal = testSignal (96000);

    for (auto blockSize : blockSizes)
    {
        ReferenceSmash reference;
        SmashCompressor smash;
        smash.prepare (sampleRate, 512);
        // Two copies of the signal, each processed in place by its own path.
        auto ours = signal, theirs = signal;
        auto worst = 0.0f, loudest = 0.0f;
        double differenceEnergy = 0.0, energy = 0.0;
        int start = 0;

        for (auto length : blockLengths (blockSize, signal.getNumSamples()))
        {
            // Pointers into the full buffers at the block's start, so each block is processed
            // where it lies without copying.
            float* oursChannels[] { ours.getWritePointer (0, start), ours.getWritePointer (1, start) };
            float* theirsChannels[] { theirs.getWritePointer (0, start), theirs.getWritePointer (1, start) };
            juce::AudioBuffer<float> oursBlock (oursChannels, 2, length), theirsBlock (theirsChannels, 2, length);
            smash.process (oursBlock);
            reference.process (theirsBlock);
            start += length;
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < signal.getNumSamples(); ++i)
            {
                worst = juce::jmax (worst, std::abs (ours.getSample (ch, i) - theirs.getSample (ch, i)));
                loudest = juce::jmax (loudest, std::abs (theirs.getSample (ch, i)));
                // Summed in double, since 2 × 96000 squared samples would lose precision in float.
                differenceEnergy += juce::square ((double) ours.getSample (ch, i) - theirs.getSample (ch, i));
                energy += juce::square ((double) theirs.getSample (ch, i));
            }

        // Bursts of 0 dB full scale against near silence make the detectors
        // attack and release as hard as they can. Where the two differ at all,
        // it is the detectors' ripple at audio rate that the interpolation
        // leaves out of the gain: a gain wobble of at most 0.04 dB, far below
        // hearing and masked by the signal it rides on.
        EXPECT_LT (10.0 * std::log10 (differenceEnergy / energy + 1.0e-30), -70.0) << "block size " << blockSize;
        // A worst-case difference of 0.5% of the peak is about -46 dB below it.
        EXPECT_LT (worst, 5.0e-3f * loudest) << "block size " << blockSize;
        // Checks that the reference output went above 1.0, so the bounds were checked on a signal
        // loud enough to matter.
        EXPECT_GT (loudest, 1.0f);

        if (blockSize == 1)
        {
            // With one-sample blocks, each block's gain is computed at its only sample, so the
            // result must be identical, not just close.
            EXPECT_EQ (worst, 0.0f) << "a gain at every sample is the gain at every sample";
        }
    }
}
