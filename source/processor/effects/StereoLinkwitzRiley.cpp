#include "StereoLinkwitzRiley.h"

namespace
{
    struct Coefficients
    {
        float g, R2, h;
    };

    template <juce::dsp::LinkwitzRileyFilterType type, typename State>
    inline float processSample (const Coefficients& c, State& s, float input) noexcept
    {
        using Type = juce::dsp::LinkwitzRileyFilterType;

        const auto yH = (input - (c.R2 + c.g) * s.s1 - s.s2) * c.h;

        const auto yB = c.g * yH + s.s1;
        s.s1 = c.g * yH + yB;

        const auto yL = c.g * yB + s.s2;
        s.s2 = c.g * yB + yL;

        if constexpr (type == Type::allpass)
        {
            return yL - c.R2 * yB + yH;
        }
        else
        {
            const auto yH2 = ((type == Type::lowpass ? yL : yH) - (c.R2 + c.g) * s.s3 - s.s4) * c.h;

            const auto yB2 = c.g * yH2 + s.s3;
            s.s3 = c.g * yH2 + yB2;

            const auto yL2 = c.g * yB2 + s.s4;
            s.s4 = c.g * yB2 + yL2;

            return type == Type::lowpass ? yL2 : yH2;
        }
    }

    // As JUCE's filters do after each block on Intel machines: tiny states become 0.
    void snapToZero (float& value) noexcept
    {
        if (! (value < -1.0e-8f || value > 1.0e-8f))
            value = 0.0f;
    }
}

StereoLinkwitzRiley::StereoLinkwitzRiley()
{
    updateCoefficients();
}

void StereoLinkwitzRiley::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    updateCoefficients();
    reset();
}

void StereoLinkwitzRiley::setCutoffFrequency (float newCutoffFrequencyHz)
{
    jassert (juce::isPositiveAndBelow (newCutoffFrequencyHz, (float) (sampleRate * 0.5)));
    cutoffFrequency = newCutoffFrequencyHz;
    updateCoefficients();
}

void StereoLinkwitzRiley::reset() noexcept
{
    state[0] = state[1] = {};
}

void StereoLinkwitzRiley::updateCoefficients() noexcept
{
    g  = (float) std::tan (juce::MathConstants<double>::pi * cutoffFrequency / sampleRate);
    R2 = (float) std::sqrt (2.0);
    h  = (float) (1.0 / (1.0 + R2 * g + g * g));
}

void StereoLinkwitzRiley::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    switch (type)
    {
        case Type::lowpass:  processBlock<Type::lowpass>  (left, right, numSamples); break;
        case Type::highpass: processBlock<Type::highpass> (left, right, numSamples); break;
        case Type::allpass:  processBlock<Type::allpass>  (left, right, numSamples); break;
    }
}

template <StereoLinkwitzRiley::Type filterType>
void StereoLinkwitzRiley::processBlock (float* left, float* right, int numSamples) noexcept
{
    const Coefficients c { g, R2, h };
    auto l = state[0], r = state[1];

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = processSample<filterType> (c, l, left[i]);
        right[i] = processSample<filterType> (c, r, right[i]);
    }

    for (auto* s : { &l, &r })
    {
        snapToZero (s->s1);
        snapToZero (s->s2);
        snapToZero (s->s3);
        snapToZero (s->s4);
    }

    state[0] = l;
    state[1] = r;
}
