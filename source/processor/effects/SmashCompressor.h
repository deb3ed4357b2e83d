#pragma once

#include "SmashCrossover.h"

#include <array>

/** One band of Smash: its fixed detector settings and its detector state. */
struct SmashBand
{
    SmashBand (float thresholdDecibels, float attackMilliseconds, float releaseMilliseconds) noexcept;

    /** How far the detected level lies above the threshold, in dB. */
    float levelAboveThresholdDb() const noexcept   { return levelAboveThresholdDb (meanSquare); }
    float levelAboveThresholdDb (float detectedMeanSquare) const noexcept;

    /** The gain change in dB (0 or less) for a level d dB above the threshold: 1.75:1 with a 6 dB soft knee. */
    static float gainChangeDb (float d) noexcept;

    /** The gain for the detected level: 1 below the knee, less above it. */
    float currentGain() const noexcept     { return gainFor (meanSquare); }

    /** The gain for a given detected mean square. */
    float gainFor (float detectedMeanSquare) const noexcept;

    float thresholdDb;
    float attackMs;
    float releaseMs;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float meanSquare = 0.0f;

    // The gain applied at the last processed sample: the start of the next
    // stretch over which the gain is interpolated.
    float lastGain = 1.0f;

private:
    // The mean square at which the knee starts: below it the gain is 1, and
    // the detector's level need not be converted to decibels at all.
    float kneeStartMeanSquare;
};

/**
    "Smash": a fixed three-band compressor. Linkwitz-Riley crossovers at
    98.3 Hz and 1660 Hz split the mix into bands that sum back to an all-pass
    of the input; each band is raised by 6 dB and compressed by its own RMS
    detector, so quiet material simply comes out 6 dB louder.
*/
struct SmashCompressor
{
    SmashCompressor();

    /** Prepares the crossovers for the rate, sets the detector coefficients and sizes the band buffers. */
    void prepare (double sampleRate, int blockSize);

    /** Clears the crossovers and the detectors; settings and buffers stay. */
    void reset() noexcept;

    /** Compresses channels 0 and 1 (or the one channel) of the buffer in place. */
    void process (juce::AudioBuffer<float>& buffer);

    /**
        Detector, gain computer and gain for one band, applied to its buffer in
        place. The detector follows every sample; the gain is computed exactly
        at the end and in the middle of every stretch of gainInterval samples.
        Where the middle lies on the straight line between the ends (the
        detectors' shortest time constant is 24 ms, so the gain hardly bends
        within a stretch) the gain is interpolated along that line; where it
        does not (the onset of a loud sound) it is computed at every sample.
    */
    static void computeBandGain (SmashBand& band, juce::AudioBuffer<float>& bandBuffer, int numSamples, int numChannels) noexcept;

    /** Whether a silent block (positive zeros) would leave the state as it is and come out as it went in. */
    bool isAtRest() const noexcept;

    /** What process does to a silent block while at rest: nothing. */
    void skipSilence (int) noexcept     {}

    static constexpr int gainInterval = 16;

    static constexpr float lowCrossoverHz = 98.3f;
    static constexpr float highCrossoverHz = 1660.0f;

    SmashCrossover crossover;
    std::array<juce::AudioBuffer<float>, 3> bandBuffers;
    std::array<SmashBand, 3> bands;
};
