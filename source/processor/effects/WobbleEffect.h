#pragma once

#include "StereoDelayLine.h"

#include <juce_audio_basics/juce_audio_basics.h>

/**
    "Wobble": a vibrato made by a sine-modulated delay of 3 ms plus up to 32 ms,
    fully wet. After a note-on it can hold off for a while ("Wobble Delay"):
    the modulation dies away during the countdown and fades back in after it.
*/
struct WobbleEffect
{
    static constexpr double minimumRateHz = 0.05, maximumRateHz = 20.0;

    /** Onset delays shorter than this start no countdown. */
    static constexpr float minimumOnsetDelayMs = 5.0f;

    /** A synced rate: how often the division repeats at the tempo, kept within 0.05..20 Hz. */
    static double syncedRateHz (int divisionIndex, double bpm) noexcept;

    /** Sizes and clears the lines for the rate and settles the smoothers and the onset. */
    void prepare (double newSampleRate);

    /** Clears the lines and lets the delay smoothing start afresh. */
    void reset() noexcept;

    /** Sets the targets from the parameters: rate in Hz, depth in percent, onset delay in ms. */
    void setParameters (float rateHz, float depthPercent, float onsetDelayMilliseconds) noexcept;

    /** Called on every note-on: restarts the onset countdown from the last onset delay. */
    void restartOnset() noexcept;

    /** Processes channels 0 and 1 of the buffer in place. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /**
        True while the lines hold only zeros and the rate and depth do not
        glide: a silent block (positive zeros) then comes out as it went in.
    */
    bool isAtRest() const noexcept;

    /** What process does to a silent block while at rest: only the modulation moves on. */
    void skipSilence (int numSamples) noexcept;

    double sampleRate = 48000.0;
    StereoDelayLine line;
    juce::SmoothedValue<float> rate { 0.0f }, depth { 0.0f };
    float lfoPhase = 0.0f;
    float smoothedDelay = -1.0f;    // in samples; below 0 until the first sample sets it
    float onsetEnvelope = 1.0f;
    float onsetDelayMs = 0.0f;
    int onsetCountdown = 0;

private:
    struct BlockConstants
    {
        float fs, delaySmoothing, onsetRise, onsetFall, baseDelay;
    };

    BlockConstants blockConstants() const noexcept;

    /** The modulation's state, held in locals while a block runs. */
    struct Modulation
    {
        float lfoPhase, smoothedDelay, onsetEnvelope;
        int onsetCountdown;

        /** One sample: onset, smoothed delay (returned, in samples) and phase. */
        float nextDelay (const BlockConstants& k, float phaseStep, float depthSamples, float sine) noexcept;
    };

    Modulation loadModulation() const noexcept;
    void storeModulation (const Modulation&) noexcept;
};
