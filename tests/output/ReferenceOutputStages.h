#pragma once

#include "processor/effects/FastTanh.h"
#include "processor/output/OutputStage.h"

// The output stages' arithmetic in its plainest form, run on a stage's own
// fields: the references their faster paths must match bit for bit.

/**
    The Preamp's arithmetic as four passes over the block (low shelf, high
    shelf, shaper, high-pass), run on a stage's own filters, gains and
    trackers.
*/
inline void referencePreamp (PreampStage& stage, juce::AudioBuffer<float>& buffer)
{
    juce::dsp::AudioBlock<float> block (buffer);
    juce::dsp::ProcessContextReplacing<float> context (block);

    stage.lowShelf.process (context);
    stage.highShelf.process (context);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto d = stage.driveGain.getNextValue();
        const auto g = stage.outputGain.getNextValue();

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto& tracker = stage.trackerState[juce::jmin (ch, 1)];
            auto* samples = buffer.getWritePointer (ch);
            const auto x = d * samples[i];
            const auto s = tracker + stage.trackerCoefficient * (x - tracker);
            tracker = s;
            samples[i] = g * (2.0f * fastTanh ((x - s) * 0.5f) + fastTanh (0.7f * (s + 0.17f * s * s)) / 0.7f);
        }
    }

    stage.highPass.process (context);
}

/** The limiter's gain and soft clip, sample by sample. */
inline void referenceLimiter (OutputLimiter& limiter, juce::AudioBuffer<float>& buffer, int numSamples)
{
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto peak = juce::jmax (std::abs (left[i]), std::abs (right[i]));
        const auto target = peak > OutputLimiter::ceiling ? OutputLimiter::ceiling / peak : 1.0f;
        limiter.gain += (target - limiter.gain) * (limiter.gain > target ? limiter.attackCoefficient
                                                                         : limiter.releaseCoefficient);
        left[i] = OutputLimiter::softClip (left[i] * limiter.gain);
        right[i] = OutputLimiter::softClip (right[i] * limiter.gain);
    }
}

/** The voice-count gain's glide, sample by sample. */
inline void referenceVoiceCountGain (VoiceCountGain& stage, juce::AudioBuffer<float>& mix, int numSamples,
                                     int soundingVoices, float sampleRate)
{
    const auto target = VoiceCountGain::targetFor (soundingVoices);
    const auto fall = 1.0f - std::exp (-1.0f / (sampleRate * 0.01f));
    const auto rise = 1.0f - std::exp (-1.0f / (sampleRate * 0.15f));

    for (int i = 0; i < numSamples; ++i)
    {
        stage.gain += (target - stage.gain) * (stage.gain > target ? fall : rise);
        mix.getWritePointer (0)[i] *= stage.gain;
        mix.getWritePointer (1)[i] *= stage.gain;
    }
}
