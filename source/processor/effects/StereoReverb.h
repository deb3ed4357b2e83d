#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/**
    The instrument's reverb: eight parallel combs and four all-passes in
    series per channel, computing exactly what juce::Reverb computes for the
    same parameters and input (the same filters, tunings, smoothing and
    arithmetic in the same order). What it adds is knowing when it is silent.

    JUCE's filters keep their states from turning denormal by adding and
    removing 0.1, which rounds them to steps of about 7.5e-9; with feedback
    close to 1 that rounding keeps a few steps circling for ever, so the tail
    never reaches zero (at the largest undamped room, fully wet, it hisses on
    at about -100 dB). Here, once the input has been silent for a while and
    the combs have fallen to a few of those steps (below `restingLevel`), the
    states are cleared: the tail ends in exact zeros, and a silent block then
    need not be computed at all.
*/
class StereoReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    /** States this small are left only by the rounding that keeps them from turning denormal. */
    static constexpr float restingLevel = 2.4e-7f;     // 32 steps of 2^-27

    StereoReverb();

    const Parameters& getParameters() const noexcept    { return parameters; }

    /** As juce::Reverb::setParameters: the levels and the damping glide over 10 ms. */
    void setParameters (const Parameters& newParameters);

    /** Sizes the filters for the rate and clears them (allocates). */
    void setSampleRate (double sampleRate);

    /** Clears every filter. */
    void reset() noexcept;

    /** Applies the reverb to two channels in place. */
    void processStereo (float* left, float* right, int numSamples) noexcept;

    /**
        True while every filter holds only zeros and no level glides: a silent
        block (positive zeros) then comes out as it went in.
    */
    bool isAtRest() const noexcept;

    /** What processStereo does to a silent block while at rest, without computing it. */
    void skipSilence (int numSamples) noexcept;

private:
    struct CombFilter
    {
        juce::HeapBlock<float> buffer;
        int size = 0, index = 0;
        float last = 0.0f;

        void setSize (int size);
        void clear() noexcept;
        float process (float input, float damp, float feedbackLevel) noexcept;
    };

    struct AllPassFilter
    {
        juce::HeapBlock<float> buffer;
        int size = 0, index = 0;

        void setSize (int size);
        void clear() noexcept;
        float process (float input) noexcept;
    };

    static constexpr int numCombs = 8, numAllPasses = 4, numChannels = 2;

    void updateDamping() noexcept;

    /** Clears the filters when none holds more than the resting level. */
    void clearIfRungOut() noexcept;

    Parameters parameters;
    float gain = 0.015f;
    std::array<std::array<CombFilter, numCombs>, numChannels> comb;
    std::array<std::array<AllPassFilter, numAllPasses>, numChannels> allPass;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;

    bool cleared = true;            // every filter holds positive zeros
    int silentInputSamples = 0;     // since the input last held anything but positive zeros
    int restCheckInterval = 4800;   // how often a silent input looks at the states: 0.1 s
};
