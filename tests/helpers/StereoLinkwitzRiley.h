#pragma once

#include <juce_dsp/juce_dsp.h>

/**
    A Linkwitz-Riley low-pass, high-pass or all-pass for the two channels of a
    block. It computes exactly what juce::dsp::LinkwitzRileyFilter computes
    (the same topology-preserving structure, the same arithmetic, the same
    snapping of tiny states to zero after each block), one filter at a time.
    The tests hold it against JUCE's filter, and Smash's crossover, which runs
    the four band chains at once, against a chain of these.
*/
class StereoLinkwitzRiley
{
public:
    using Type = juce::dsp::LinkwitzRileyFilterType;

    StereoLinkwitzRiley();

    /** Takes the sample rate and clears the state. */
    void prepare (double newSampleRate);

    void setType (Type newType) noexcept                { type = newType; }
    void setCutoffFrequency (float newCutoffFrequencyHz);

    Type getType() const noexcept                       { return type; }
    float getCutoffFrequency() const noexcept           { return cutoffFrequency; }

    /** Clears the state. */
    void reset() noexcept;

    /** Filters channels 0 and 1 of the buffer in place over numSamples. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /**
        Runs two filters, each over its own buffer, in one pass: the same
        result as calling process on each, in about the time of one, since the
        four channel chains overlap.
    */
    static void processTogether (StereoLinkwitzRiley& first, juce::AudioBuffer<float>& firstBuffer,
                                 StereoLinkwitzRiley& second, juce::AudioBuffer<float>& secondBuffer,
                                 int numSamples) noexcept;

    struct ChannelState
    {
        float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
    };

    struct Coefficients
    {
        float g, R2, h;
    };

private:
    void updateCoefficients() noexcept;
    void snapStateToZero() noexcept;

    double sampleRate = 44100.0;
    float cutoffFrequency = 2000.0f;
    Type type = Type::lowpass;
    float g = 0.0f, R2 = 0.0f, h = 0.0f;
    ChannelState state[2];
};
