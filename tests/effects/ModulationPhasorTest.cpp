// The doubler and the wobble take their sine from a rotating phasor; against
// the same effects computing sin at every sample, the output moves by a
// hair's breadth only.

#include "ReferenceDoubler.h"
#include "helpers/EffectTestSignals.h"
#include "processor/effects/DoublerEffect.h"
#include "processor/effects/FastTanh.h"
#include "processor/effects/WobbleEffect.h"

#include <gtest/gtest.h>

using namespace EffectTestSignals;

namespace
{
    constexpr double sampleRate = 48000.0;

    /** The doubler as it was: sin of the phase at every sample. */
    void referenceDoubler (DoublerEffect& d, juce::AudioBuffer<float>& buffer)
    {
        unsnappedDoubler (d, buffer, [&d] { return std::sin (juce::MathConstants<float>::twoPi * d.lfoPhase); });
    }

    /** The wobble as it was, with its onset left at rest. */
    void referenceWobble (WobbleEffect& e, juce::AudioBuffer<float>& buffer)
    {
        const auto fs = (float) e.sampleRate;
        const auto smoothing = 1.0f - std::exp (-1.0f / (0.003f * fs));
        const auto rise = 1.0f - std::exp (-1.0f / (0.2f * fs));

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto r = e.rate.getNextValue(), dp = e.depth.getNextValue();
            e.onsetEnvelope += (1.0f - e.onsetEnvelope) * rise;
            const auto depthSamples = dp * 0.016f * fs;
            const auto sine = std::sin (juce::MathConstants<float>::twoPi * e.lfoPhase);
            const auto target = 0.003f * fs + depthSamples + sine * depthSamples * e.onsetEnvelope;

            if (e.smoothedDelay < 0.0f)
                e.smoothedDelay = target;

            e.smoothedDelay += (target - e.smoothedDelay) * smoothing;
            const auto read = e.line.behindWrite (e.smoothedDelay);

            for (int c = 0; c < 2; ++c)
            {
                e.line.write (c, buffer.getSample (c, i));
                buffer.setSample (c, i, read.readFrom (e.line.lines[(size_t) c]));
            }

            e.line.advance();
            e.lfoPhase += r / fs;

            if (e.lfoPhase >= 1.0f)
                e.lfoPhase -= 1.0f;
        }
    }

    /** Different left and right: two tones a fifth apart. */
    juce::AudioBuffer<float> testSignal (int numSamples)
    {
        auto signal = stereoSine (440.0, sampleRate, numSamples, 0.5f);
        const auto right = stereoSine (660.0, sampleRate, numSamples, 0.4f);
        signal.copyFrom (1, 0, right, 0, 0, numSamples);
        return signal;
    }

    template <typename Effect, typename Reference, typename Setup>
    float largestDifference (int blockSize, Setup&& setup, Reference&& reference)
    {
        Effect ours, theirs;
        ours.prepare (sampleRate);
        theirs.prepare (sampleRate);
        auto a = testSignal (96000), b = a;
        int start = 0;
        const int uneven[] { 37, 500, 3, 1, 211, 64 };

        for (int k = 0; start < a.getNumSamples(); ++k)
        {
            const auto length = juce::jmin (a.getNumSamples() - start, blockSize > 0 ? blockSize : uneven[k % 6]);

            if (k == 40)   // a change of the settings half-way: the smoothers ramp
            {
                setup (ours);
                setup (theirs);
            }

            float* aChannels[] { a.getWritePointer (0, start), a.getWritePointer (1, start) };
            float* bChannels[] { b.getWritePointer (0, start), b.getWritePointer (1, start) };
            juce::AudioBuffer<float> aBlock (aChannels, 2, length), bBlock (bChannels, 2, length);
            ours.process (aBlock);
            reference (theirs, bBlock);
            start += length;
        }

        auto worst = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

        return worst;
    }
}

TEST (ModulationPhasor, DoublerAndWobbleStayWithinAHairOfASinAtEverySample)
{
    for (auto blockSize : { 1, 64, 512, 0 })
    {
        // The sin at every sample reads a single-precision phase whose rounding
        // wanders by up to about 2e-5 of a cycle over a block; the phasor
        // follows the exact phase between the block starts. That is a shift of
        // the modulation by a few microseconds, which at full depth, a fast
        // rate and 80 % feedback moves the output by less than 1 % of the signal.
        EXPECT_LT ((largestDifference<DoublerEffect> (blockSize,
                                                      [] (DoublerEffect& d) { d.setParameters (true, 60.0f, 100.0f, 5.0f, 80.0f, 70.0f); },
                                                      referenceDoubler)), 4.0e-3f) << "doubler, block size " << blockSize;
        EXPECT_LT ((largestDifference<WobbleEffect> (blockSize,
                                                     [] (WobbleEffect& w) { w.setParameters (7.0f, 100.0f, 0.0f); },
                                                     referenceWobble)), 4.0e-3f) << "wobble, block size " << blockSize;
    }
}
