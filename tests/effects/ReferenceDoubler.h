#pragma once

#include "processor/effects/DoublerEffect.h"
#include "processor/effects/FastTanh.h"

/**
    The doubler's arithmetic before rung-out feedback was let go (its tone
    filter and lines keep the smallest numbers), run on an effect's own
    fields. nextSine() gives the modulation's sine at the present phase, so a
    test can take it from a sin at every sample or from the phasor.
*/
template <typename NextSine>
void unsnappedDoubler (DoublerEffect& d, juce::AudioBuffer<float>& buffer, NextSine&& nextSine)
{
    const auto rate = (float) d.sampleRate;
    const auto phaseStep = d.lfoRate / rate;
    const auto toneCoefficient = 1.0f - (float) std::exp (-juce::MathConstants<double>::twoPi * 6000.0 / d.sampleRate);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto m = d.manual.getNextValue();
        const auto w = d.width.getNextValue();
        const auto g = d.regen.getNextValue();
        const auto x = d.wetMix.getNextValue();
        const auto sine = nextSine();
        d.lfoPhase += phaseStep;

        if (d.lfoPhase >= 1.0f)
            d.lfoPhase -= 1.0f;

        const auto read = d.line.behindWrite (d.delayMilliseconds (m, w, sine) * 0.001f * rate);

        for (int c = 0; c < 2; ++c)
        {
            const auto in = buffer.getSample (c, i);
            auto& tone = d.toneState[c];
            tone += toneCoefficient * (read.readFrom (d.line.lines[(size_t) c]) - tone);
            const auto y = fastTanh (1.2f * tone) / 1.2f;
            d.line.write (c, y * g + in);
            buffer.setSample (c, i, (1.0f - x) * in + x * y);
        }

        d.line.advance();
    }
}
