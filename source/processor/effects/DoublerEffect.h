#pragma once

#include "StereoDelayLine.h"

#include <juce_audio_basics/juce_audio_basics.h>

/**
    A modulated short delay with feedback that thickens the mix: a sine moves
    the delay through a 10..60 ms range (long mode) or a 0.3..8 ms one; the
    delayed signal is darkened by a 6 kHz one-pole, softly saturated, fed back
    and mixed with the dry signal.
*/
struct DoublerEffect
{
    /** Sizes and clears the lines for the rate and settles the smoothers at the parameters' defaults. */
    void prepare (double newSampleRate);

    /** Clears the lines and the tone filter; the write position and the sine's phase go on. */
    void reset() noexcept;

    /** Sets the targets from the parameters in their own units (percent, Hz). */
    void setParameters (bool longModeOn, float manualPercent, float widthPercent, float speedHz,
                        float regenPercent, float mixPercent) noexcept;

    /** The delay in milliseconds for a position and depth of 0 to 1 and a sine value of -1 to 1. */
    float delayMilliseconds (float manualAmount, float widthAmount, float sine) const noexcept;

    /** Processes channels 0 and 1 of the buffer in place. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /**
        True while the lines and the tone filter hold only zeros and no
        setting glides: a silent block (positive zeros) then comes out as it
        went in, and only the sine's phase and the write position move.
    */
    bool isAtRest() const noexcept;

    /** What process does to a silent block while at rest, without computing the sound. */
    void skipSilence (int numSamples) noexcept;

    double sampleRate = 48000.0;
    StereoDelayLine line;
    float toneState[2] {};
    juce::SmoothedValue<float> manual { 0.0f }, width { 0.0f }, regen { 0.0f }, wetMix { 0.0f };
    float lfoPhase = 0.0f;
    float lfoRate = 0.4f;
    bool longMode = true;
};
