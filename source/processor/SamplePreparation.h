#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Making and preparing the samples the instrument plays. */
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
};
