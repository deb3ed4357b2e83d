#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

/** Signals and measurements for testing the effects on their own. */
namespace EffectTestSignals
{
    /** The same sine on both channels of a two-channel buffer. */
    inline juce::AudioBuffer<float> stereoSine (double frequency, double sampleRate, int numSamples, float amplitude)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto value = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
            buffer.setSample (0, i, value);
            buffer.setSample (1, i, value);
        }

        return buffer;
    }

    /** Two channels of silence with one sample of the given height at the start. */
    inline juce::AudioBuffer<float> stereoImpulse (int numSamples, float height)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        buffer.setSample (0, 0, height);
        buffer.setSample (1, 0, height);
        return buffer;
    }

    /** Runs process over the buffer in blocks of blockSize, as the processor would. */
    template <typename Process>
    void processInBlocks (juce::AudioBuffer<float>& buffer, int blockSize, Process&& process)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const auto length = juce::jmin (blockSize, buffer.getNumSamples() - start);
            float* channels[] { buffer.getWritePointer (0, start), buffer.getWritePointer (1, start) };
            juce::AudioBuffer<float> view (channels, 2, length);
            process (view);
        }
    }

    /** The gain that best maps input onto output (least squares) over a stretch. */
    inline double fittedGain (const float* input, const float* output, int start, int numSamples)
    {
        double cross = 0.0, energy = 0.0;

        for (int i = start; i < start + numSamples; ++i)
        {
            cross += (double) input[i] * output[i];
            energy += (double) input[i] * input[i];
        }

        return cross / energy;
    }

    inline double rms (const float* samples, int start, int numSamples)
    {
        double sum = 0.0;

        for (int i = start; i < start + numSamples; ++i)
            sum += (double) samples[i] * samples[i];

        return std::sqrt (sum / numSamples);
    }
}
