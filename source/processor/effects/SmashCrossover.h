#pragma once

#include <juce_dsp/juce_dsp.h>

/**
    Smash's band split for two channels: low = LP 98.3 then AP 1660, mid =
    HP 98.3 then LP 1660, high = HP 98.3 then HP 1660 (Linkwitz-Riley, 24 dB per
    octave). It computes exactly what a chain of JUCE's Linkwitz-Riley filters
    computes (the same sections, the same arithmetic in the same order, the same
    snapping of tiny states after each block), but in one pass, four lanes at a
    time: the low-pass and high-pass at one frequency share their first
    section, and the remaining sections of both channels and of the bands run
    side by side in SIMD lanes.
*/
class SmashCrossover
{
public:
    /** Sets the coefficients for the rate and clears the state. */
    void prepare (double sampleRate, float lowCrossoverHz, float highCrossoverHz);

    /** Clears the state. */
    void reset() noexcept;

    /** Splits left and right (numSamples each) into the three bands' two channels. */
    void process (const float* left, const float* right,
                  float* const* low, float* const* mid, float* const* high, int numSamples) noexcept;

    /** Whether every section's state is exactly zero (so silence in gives silence out). */
    bool isClear() const noexcept;

    // Four lanes per section: lanes 0, 1 for the left and right of one
    // path, lanes 2, 3 for another (see process).
    struct alignas (16) Lanes
    {
        float v[4] {};
    };

    struct Section
    {
        Lanes s1, s2;
    };

private:
    float lowG = 0.0f, lowH = 0.0f, highG = 0.0f, highH = 0.0f;
    Section lowFirst, lowSecond, highFirst, highSecond;
};
