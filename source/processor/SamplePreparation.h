#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    Making and preparing the samples the instrument plays.

    A sample is a buffer of the channels it was decoded with, each holding the
    sample's frames and one guard frame after them; unless said otherwise the
    analyses take the buffer's frame count minus 1 as the sample's length. They
    are static, use no state and may run on any thread; each says that it found
    nothing by a neutral result (no change, pitch 0, start 0).
*/
struct SamplePreparation
{
    /** Rate of the built-in sample. */
    static constexpr double builtInSampleRate = 48000.0;

    /** Frames of the built-in sample: 1.5 s of sound and the guard frame. */
    static constexpr int builtInSampleFrames = 72001;

    /**
        The built-in sample: one channel, a 261.6255653 Hz tone (MIDI note 60)
        with its second and third partials, decaying as e^(-3t). The guard frame
        is computed from the same formula.
    */
    static juce::AudioBuffer<float> createBuiltInSample();

    /**
        When one of the first two channels lies more than 60 dB below the other
        (or is silent), every channel but the louder one becomes a copy of it:
        a file with a dead channel plays its live one on both sides.
        Measures the whole buffer, guard frame included.
    */
    static void repairNearSilentChannel (juce::AudioBuffer<float>& sample);

    /**
        Brings the peak to -6 dBFS unless that would lift the loudest 50 ms
        window's RMS above -14 dBFS, in which case the RMS sets the gain.
        Samples shorter than one window, and silent ones, keep their level.
    */
    static void normaliseSampleLevel (juce::AudioBuffer<float>& sample, double sampleRate);

    /**
        The fundamental in Hz by normalised autocorrelation of one window of
        the channels' sum, searched from 25 Hz to 4000 Hz: the first peak after
        the zero-lag lobe that comes close to the best one, refined between
        frames. 0 when none is found.
    */
    static float detectPitch (const juce::AudioBuffer<float>& sample, double sampleRate);

    /** The frame at which every note starts: 1 ms before the first frame above -50 dB of the peak. */
    static int findSampleStart (const juce::AudioBuffer<float>& sample, double sampleRate);
};
