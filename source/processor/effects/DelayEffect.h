#pragma once

#include "StereoDelayLine.h"

#include <juce_audio_basics/juce_audio_basics.h>

/**
    A feedback delay of 10 ms to 2 s, free or in step with the host's tempo.
    Each channel is its own delay at the same time. Only the feedback path is
    band-limited (100 Hz to 8 kHz) and it is clamped so that it can never run
    away; the wet output is the plain delayed signal, and the dry signal is
    lowered by half the wet level.
*/
struct DelayEffect
{
    static constexpr double minimumTimeMs = 10.0, maximumTimeMs = 2000.0;

    /** A synced delay time: the division's length at the tempo, kept within the line. */
    static double syncedTimeMs (int divisionIndex, double bpm) noexcept;

    /** Sizes and clears the lines for the rate (2.2 s) and settles the smoothers. */
    void prepare (double newSampleRate);

    /** Clears the lines and the feedback filters; the write position goes on. */
    void reset() noexcept;

    /** Sets the targets: the time in ms (clamped to the line), feedback and mix in percent. */
    void setParameters (float timeMilliseconds, float feedbackPercent, float mixPercent) noexcept;

    /** Processes channels 0 and 1 of the buffer in place. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /**
        True while the line and the filters hold only zeros and no setting
        glides: a silent block (positive zeros) then comes out as it went in
        and changes nothing but the write position.
    */
    bool isAtRest() const noexcept;

    /** What process does to a silent block while at rest, without computing it. */
    void skipSilence (int numSamples) noexcept;

    double sampleRate = 48000.0;
    StereoDelayLine line;
    float highCutState[2] {};
    float lowCutState[2] {};
    juce::SmoothedValue<float> timeMs { 350.0f }, feedback { 0.0f }, wetMix { 0.0f };
};
