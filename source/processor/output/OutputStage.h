#pragma once

// output/: the stages after the effects that are always in the path: the
// cutoff settings, the voice-count gain, the Preamp and the output limiter,
// with the double-precision filter they use. It may call effects/FastTanh.h
// and effects/Silence.h and nothing else of the instrument; the processor runs it.

#include "StereoBiquad.h"

#include <juce_dsp/juce_dsp.h>

/**
    "Preamp": drive into a two-band shaper and an output gain, with a gentle
    tone tilt before it. The same amount also sets the output volume, so an
    amount of 0 silences the instrument.
*/
struct PreampStage
{
    using Filter = StereoBiquad;

    void prepare (double sampleRate, int maximumBlockSize);

    /**
        Redesigns the shelves and the DC blocker for an amount of 0 to 1. The
        high shelf's corner stays below Nyquist, as the cutoff's does.
    */
    void updateTone (float amount);

    /** Glides drive and output gain to the values for an amount of 0 to 1. */
    void setAmount (float amount);

    void process (juce::AudioBuffer<float>& buffer);

    /**
        True while the filters and the tracker hold exactly zero and the gains
        rest: a silent block then comes out as silence (positive zeros) and
        leaves everything as it was, so it need not be computed.
    */
    bool isAtRest() const noexcept;

    static float driveGainFor (float amount) noexcept;
    static float outputGainFor (float amount) noexcept;

    /** The high shelf's corner: 12 kHz, or 0.45 of the rate where that lies lower. */
    static double highShelfFrequencyFor (double sampleRate) noexcept;

    Filter lowShelf, highShelf, highPass;
    juce::SmoothedValue<float> driveGain { 0.0f }, outputGain { 0.0f };
    float trackerState[2] {};
    float trackerCoefficient = 0.03f;
    double sampleRate = 48000.0;
    float lastAmount = 0.35f;
};

/**
    A peak limiter without look-ahead (1.5 ms fall, 100 ms rise) followed by a
    soft clip that meets the straight line at 0.9 and never passes 0.98.
*/
struct OutputLimiter
{
    void prepare (double sampleRate);
    void process (juce::AudioBuffer<float>& buffer, int numSamples);

    /**
        True while silence leaves the gain where it is (it has risen as far
        as its rounding lets it): a silent block then passes unchanged, and
        one that stays below the ceiling and the knee is only scaled.
    */
    bool isAtRest() const noexcept;

    static constexpr float ceiling = 0.98f;
    static constexpr float knee = 0.9f;
    static float softClip (float sample) noexcept;

    float gain = 1.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
};

/** The ladder low-pass settings for a "Cutoff" of 0 to 100 percent. */
struct CutoffSettings
{
    float frequencyHz;
    float resonance;
    float drive;

    static CutoffSettings fromPercent (float cutoffPercent, float sampleRate) noexcept;
};

/**
    Keeps the summed voices at a steady loudness as voices come and go: the
    gain follows 1 / sqrt(voices), falling in 10 ms and rising in 150 ms.
*/
struct VoiceCountGain
{
    static float targetFor (int soundingVoices) noexcept;

    void process (juce::AudioBuffer<float>& mix, int numSamples, int soundingVoices, float sampleRate) noexcept;

    /**
        True while the gain stands where the voice count puts it (as close as
        its rounding lets it come): a silent block then passes unchanged.
    */
    bool isAtRest (int soundingVoices, float sampleRate) const noexcept;

    float gain = 1.0f;
};
