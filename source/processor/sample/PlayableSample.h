#pragma once

// sample/: everything between an audio file and a sample the voices can play.
// It owns reading sample files (with the limits that keep a hostile file
// harmless), levelling, pitch detection, the start frame, the infinite-loop
// builder and the immutable PlayableSample that ties them together. It calls
// only JUCE and the codec libraries; the processor, the state code and the
// editor call it.

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/**
    The sample the voices play, with its loop and start frame: everything that
    must change together when a new sample is installed.

    Once built it never changes, so it is handed between threads by reference:
    the processor holds the installed one under its sampleLock, a loader builds
    a new one outside the lock and swaps the reference in, and a state save
    takes a reference under the lock and encodes the frames after releasing
    it. Whoever lets go of the last reference frees it, and that is never the
    audio thread, which only reads through the processor's reference while it
    holds the lock.

    sampleBuffer keeps the channels the sample was decoded with and one guard
    frame after the last real frame, so that interpolating at the last frame
    has a right-hand neighbour. loopBuffer holds loopLength + 1 frames, its last
    frame a copy of its first; frame j stands for sample position loopStart + j.
*/
struct PlayableSample
{
    using Ptr = std::shared_ptr<const PlayableSample>;

    juce::AudioBuffer<float> sampleBuffer;
    double sourceSampleRate = 48000.0;
    juce::AudioBuffer<float> loopBuffer;
    int loopStart = 0;
    int loopLength = 0;
    int sampleStartOffset = 0;

    /** Frames of real sound, without the guard frame. */
    int getLength() const noexcept     { return juce::jmax (0, sampleBuffer.getNumSamples() - 1); }
};
