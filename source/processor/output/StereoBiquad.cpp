/*
 * Turns JUCE's six unnormalised coefficients into the five the filter keeps, runs up to two
 * channels in place through transposed direct form II in double precision and snaps the state
 * after each block, and evaluates the same transfer function's magnitude.
 */
#include "StereoBiquad.h"

#include <complex>

void StereoBiquad::reset() noexcept
{
    for (auto& channel : state)
        channel[0] = channel[1] = 0.0;
}

void StereoBiquad::setCoefficients (const std::array<double, 6>& coefficients) noexcept
{
    // Dividing once here lets process assume a leading coefficient of 1.
    const auto a0 = coefficients[3];
    b0 = coefficients[0] / a0;
    b1 = coefficients[1] / a0;
    b2 = coefficients[2] / a0;
    a1 = coefficients[4] / a0;
    a2 = coefficients[5] / a0;
}

void StereoBiquad::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    // Channels beyond the second pass unchanged, as state holds only two.
    const auto numChannels = juce::jmin ((int) block.getNumChannels(), 2);
    const auto numSamples = (int) block.getNumSamples();

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = block.getChannelPointer ((size_t) channel);
        auto s1 = state[channel][0], s2 = state[channel][1];

        // Transposed direct form II.
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = (double) samples[i];
            const auto y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            samples[i] = (float) y;
        }

        // Like JUCE's own filters, a state that has rung out below -160 dB
        // is taken as silence, so that a silent input ends in exact zeros.
        state[channel][0] = snapToZero (s1);
        state[channel][1] = snapToZero (s2);
    }
}

double StereoBiquad::getMagnitudeForFrequency (double frequencyHz, double sampleRate) const noexcept
{
    // z is e^(-jω) with ω = 2π·f/rate; at f = 0, z = 1, giving |(b0+b1+b2)/(1+a1+a2)|.
    const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequencyHz / sampleRate);
    return std::abs ((b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z));
}
