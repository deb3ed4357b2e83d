/*
 * Splits a stereo pair with a fourth-order low-pass or high-pass, or a second-order all-pass,
 * built from a state-variable filter section. The coefficients g, R2 and h are recomputed whenever
 * the rate or cutoff changes. process and processTogether pick the type once per block, copy each
 * channel's state into a Pass for the loop, and write it back when the Pass is destroyed. After
 * every block the states are snapped so tiny values become zero.
 */
#include "StereoLinkwitzRiley.h"

#include "Silence.h"

namespace
{
    using Type = StereoLinkwitzRiley::Type;
    using Coefficients = StereoLinkwitzRiley::Coefficients;
    using ChannelState = StereoLinkwitzRiley::ChannelState;

    // One sample through one or two identical sections; each state update equals twice the
    // section's output minus the old state, the trapezoidal integrator step.
    template <Type type>
    inline float processSample (const Coefficients& c, ChannelState& s, float input) noexcept
    {
        // The high-pass output solves the section's feedback loop in closed form; h is the
        // reciprocal of that loop's gain.
        const auto yH = (input - (c.R2 + c.g) * s.s1 - s.s2) * c.h;

        const auto yB = c.g * yH + s.s1;
        s.s1 = c.g * yH + yB;

        const auto yL = c.g * yB + s.s2;
        s.s2 = c.g * yB + yL;

        // One section is enough for the all-pass: low-pass plus high-pass minus R2 times
        // band-pass.
        if constexpr (type == Type::allpass)
        {
            return yL - c.R2 * yB + yH;
        }
        else
        {
            // The low-pass feeds the first section's low output into the second section, the
            // high-pass its high output, so each response is the square of one section's.
            const auto yH2 = ((type == Type::lowpass ? yL : yH) - (c.R2 + c.g) * s.s3 - s.s4) * c.h;

            const auto yB2 = c.g * yH2 + s.s3;
            s.s3 = c.g * yH2 + yB2;

            const auto yL2 = c.g * yB2 + s.s4;
            s.s4 = c.g * yB2 + yL2;

            return type == Type::lowpass ? yL2 : yH2;
        }
    }

    /** Calls fn with the filter type as a compile-time constant, so each type gets its own loop. */
    template <typename Fn>
    void withType (Type type, Fn&& fn)
    {
        switch (type)
        {
            case Type::lowpass:  fn (std::integral_constant<Type, Type::lowpass>()); break;
            case Type::highpass: fn (std::integral_constant<Type, Type::highpass>()); break;
            case Type::allpass:  fn (std::integral_constant<Type, Type::allpass>()); break;
        }
    }

    /** One filter over channels 0 and 1 of one buffer, its state held in locals for the block. */
    template <Type type>
    struct Pass
    {
        // The state is copied in here, so the loop works on members rather than on the object's
        // array.
        Pass (const Coefficients& coefficients, ChannelState* filterState, juce::AudioBuffer<float>& buffer) noexcept
            : c (coefficients), state (filterState), left (state[0]), right (state[1]),
              leftSamples (buffer.getWritePointer (0)), rightSamples (buffer.getWritePointer (1))
        {
        }

        // The copy is written back here, so the state must outlive the Pass.
        ~Pass()
        {
            state[0] = left;
            state[1] = right;
        }

        void step (int i) noexcept
        {
            const auto l = leftSamples[i], r = rightSamples[i];
            leftSamples[i] = processSample<type> (c, left, l);
            rightSamples[i] = processSample<type> (c, right, r);
        }

        const Coefficients c;
        ChannelState* state;
        ChannelState left, right;
        float* leftSamples;
        float* rightSamples;
    };
}

// Coefficients are valid from construction, using the member defaults for rate and cutoff.
StereoLinkwitzRiley::StereoLinkwitzRiley()
{
    updateCoefficients();
}

void StereoLinkwitzRiley::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    updateCoefficients();
    // Clearing after a rate change keeps old states from meeting new coefficients.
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
    // Example: 1000 Hz at 48 kHz gives g = tan(pi × 1000 / 48000) ≈ 0.0655 and h ≈ 1 / (1 + 0.0927
    // + 0.0043) ≈ 0.912.
    g  = (float) std::tan (juce::MathConstants<double>::pi * cutoffFrequency / sampleRate);
    R2 = (float) std::sqrt (2.0);
    h  = (float) (1.0 / (1.0 + R2 * g + g * g));
}

void StereoLinkwitzRiley::snapStateToZero() noexcept
{
    // As JUCE's filters do after each block on Intel machines: tiny states become 0.
    for (auto& channel : state)
        for (auto* value : { &channel.s1, &channel.s2, &channel.s3, &channel.s4 })
            *value = Silence::snap (*value);
}

void StereoLinkwitzRiley::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    withType (type, [&] (auto filterType)
    {
        Pass<filterType.value> pass ({ g, R2, h }, state, buffer);

        for (int i = 0; i < numSamples; ++i)
            pass.step (i);
    });

    // Snapping comes after the Pass has gone out of scope and written its locals back; earlier it
    // would be overwritten.
    snapStateToZero();
}

// Runs two filters sample by sample in one loop. Each keeps its own type, coefficients, state and
// buffer.
void StereoLinkwitzRiley::processTogether (StereoLinkwitzRiley& first, juce::AudioBuffer<float>& firstBuffer,
                                           StereoLinkwitzRiley& second, juce::AudioBuffer<float>& secondBuffer,
                                           int numSamples) noexcept
{
    withType (first.type, [&] (auto firstType)
    {
        withType (second.type, [&] (auto secondType)
        {
            Pass<firstType.value> firstPass ({ first.g, first.R2, first.h }, first.state, firstBuffer);
            Pass<secondType.value> secondPass ({ second.g, second.R2, second.h }, second.state, secondBuffer);

            for (int i = 0; i < numSamples; ++i)
            {
                firstPass.step (i);
                secondPass.step (i);
            }
        });
    });

    first.snapStateToZero();
    second.snapStateToZero();
}
