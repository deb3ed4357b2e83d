#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

/**
    Builds the loop that "Infinite Loop" sustains a held note on.

    The loop is taken from 40 % of the way into the sample (20 % when the sample
    is too short for that) at the length that repeats best, a whole number of
    periods of the sample's pitch. It starts at an upward zero crossing, is
    resampled so that its pitch holds steady at the nearest equal-tempered
    semitone, is levelled so that a fading sample does not fade inside it,
    and both of its ends are crossfaded into the frames around the loop
    start, so that entering the loop and every wrap are free of clicks.
    A sample without a pitch gets a levelled copy of the best-repeating length.

    Everything here is static, keeps nothing between calls and may run on any
    thread; it allocates, so it runs before the sample lock is taken.
*/
struct InfiniteLoop
{
    /**
        Builds the loop for a prepared sample (its frames followed by one guard
        frame). When a loop is built, loopOut gets the sample's channels and
        loopLengthOut + 1 frames, its last frame a copy of its first. When none
        is built, loopStartOut and loopLengthOut are 0 and loopOut is untouched.
    */
    static void buildInfiniteLoop (const juce::AudioBuffer<float>& sample, double sampleRate, float pitchHz,
                                   juce::AudioBuffer<float>& loopOut, int& loopStartOut, int& loopLengthOut);

    /** Where the loop lies in the sample and how each of its frames reads the sample. */
    struct Plan
    {
        int loopStart = 0;
        int bestLag = 0;                    // length of the best-repeating stretch, in source frames
        double period = 0.0;                // the pitch period in frames, as refined on the loop
        std::optional<double> targetHz;     // the pitch the loop is resampled to, if any
        std::vector<double> positions;      // one source position per loop frame
    };

    /** Every decision of the builder short of rendering; nothing when the sample gets no loop. */
    static std::optional<Plan> planLoop (const juce::AudioBuffer<float>& sample, double sampleRate, float pitchHz);

    /** The equal-tempered pitch (A = 440 Hz) nearest to a frequency. */
    static double nearestEqualTemperedPitch (double frequencyHz);
};
