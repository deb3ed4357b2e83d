#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

/**
    A second-order IIR filter for the two mix channels, with its coefficients
    and state held in double precision while the samples stay float.

    In single precision a filter whose poles lie a hair inside the unit circle
    (an 8 Hz high-pass at several hundred kHz sits about 10^-4 from it) can be
    rounded onto or beyond the circle and grow without bound; in double it
    stays where it was designed.

    Prepared and run like JUCE's own processors, and like them it takes a
    state that has rung out below 10^-8 as silence after each block. New
    coefficients leave the state as it is, so a change of tone glides rather
    than restarts.
*/
class StereoBiquad
{
public:
    /** Clears the state; the coefficients stay. */
    void prepare (const juce::dsp::ProcessSpec&) noexcept   { reset(); }

    void reset() noexcept;

    /** Takes coefficients in JUCE's order: b0, b1, b2, a0, a1, a2 (not yet divided by a0). */
    void setCoefficients (const std::array<double, 6>& coefficients) noexcept;

    /** Filters channels 0 and 1 of the block in place. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** True while the state is exactly zero: silence in then gives silence out. */
    bool isAtRest() const noexcept
    {
        return state[0][0] == 0.0 && state[0][1] == 0.0 && state[1][0] == 0.0 && state[1][1] == 0.0;
    }

    /** The magnitude response at a frequency, for a sample rate. */
    double getMagnitudeForFrequency (double frequencyHz, double sampleRate) const noexcept;

private:
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double state[2][2] {};
};
