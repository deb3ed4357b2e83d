#pragma once

#include <juce_core/juce_core.h>

/**
    A sine oscillator for the modulation effects that costs a few
    multiplications per sample instead of a sin: a unit vector rotated by a
    fixed angle per sample. It is started again from the effect's own phase at
    every block, so its error (below 1e-12 over a block, in double precision)
    never adds up.
*/
class SinePhasor
{
public:
    /** Starts at sin (2 pi phase), advancing by phaseStep cycles per sample. */
    void start (float phase, float phaseStep) noexcept
    {
        constexpr auto twoPi = juce::MathConstants<double>::twoPi;
        sine = std::sin (twoPi * phase);
        cosine = std::cos (twoPi * phase);
        stepSine = std::sin (twoPi * phaseStep);
        stepCosine = std::cos (twoPi * phaseStep);
    }

    /** The sine at the present phase; then one step on. */
    float next() noexcept
    {
        const auto value = (float) sine;
        const auto newSine = sine * stepCosine + cosine * stepSine;
        cosine = cosine * stepCosine - sine * stepSine;
        sine = newSine;
        return value;
    }

private:
    double sine = 0.0, cosine = 1.0, stepSine = 0.0, stepCosine = 1.0;
};
