#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    A drive into an asymmetric tanh curve with make-up gain, then a tone tilt
    around 800 Hz and a dry/wet mix. For small signals the drive of D dB comes
    out as a gain of 0.36 x D dB (drive D, make-up -0.64 x D).
*/
struct SaturationEffect
{
    /** Settles the smoothers at the values for the parameters' defaults; clears the tone split. */
    void prepare (double newSampleRate);

    /** Clears the tone split; the smoothers keep their values. */
    void reset() noexcept;

    /** Sets the targets from the parameters: drive in dB, tone -100..100 and mix 0..100 percent. */
    void setParameters (float driveDb, float tonePercent, float mixPercent) noexcept;

    /** Processes every channel of the buffer in place. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /**
        True while the tone split holds zero and no setting glides: a silent
        block (positive zeros) then comes out as it went in, changing nothing.
    */
    bool isAtRest() const noexcept;

    /** What process does to a silent block while at rest: nothing. */
    void skipSilence (int) noexcept     {}

    double sampleRate = 48000.0;
    float splitState[2] {};
    juce::SmoothedValue<float> driveGain { 0.0f }, makeupGain { 0.0f }, toneAmount { 0.0f }, wetMix { 0.0f };
};
