#pragma once

#include "processor/effects/FastTanh.h"
#include "processor/effects/Silence.h"
#include "processor/output/OutputStage.h"

/**
    The Preamp's arithmetic as four passes over the block (low shelf, high
    shelf, shaper, high-pass), run on a stage's own filters, gains and
    trackers: the reference its one-pass processing must match bit for bit.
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

    for (auto& tracker : stage.trackerState)
        tracker = Silence::snap (tracker);
}
