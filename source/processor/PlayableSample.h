#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    The sample the voices play, with its loop and start frame: everything that
    must change together when a new sample is installed. The processor guards
    one of these with its sampleLock; loaders build a new one outside the lock
    and swap it in.

    sampleBuffer keeps the channels the sample was decoded with and one guard
    frame after the last real frame, so that interpolating at the last frame
    has a right-hand neighbour. loopBuffer holds loopLength + 1 frames, its last
    frame a copy of its first; frame j stands for sample position loopStart + j.
*/
struct PlayableSample
{
    juce::AudioBuffer<float> sampleBuffer;
    double sourceSampleRate = 48000.0;
    juce::AudioBuffer<float> loopBuffer;
    int loopStart = 0;
    int loopLength = 0;
    int sampleStartOffset = 0;

    /** Frames of real sound, without the guard frame. */
    int getLength() const noexcept     { return juce::jmax (0, sampleBuffer.getNumSamples() - 1); }
};
