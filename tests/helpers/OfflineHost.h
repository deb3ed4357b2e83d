#pragma once

#include "processor/VellumbraAudioProcessor.h"

#include <vector>

/** A MIDI message and the sample of the whole rendering at which it arrives. */
struct TimedMidi
{
    int sample;
    juce::MidiMessage message;
};

/**
    A small host without devices: it makes the instrument, prepares it, feeds
    MIDI at chosen sample positions and collects what processBlock writes.
*/
class OfflineHost
{
public:
    explicit OfflineHost (double sampleRate = 48000.0, int blockSize = 512, int outputChannels = 2);

    /** Renders numSamples in blocks of the prepared size; events land in the block that holds them. */
    juce::AudioBuffer<float> render (int numSamples, const std::vector<TimedMidi>& events = {});

    /** Runs one processBlock of numSamples with the MIDI buffer as given (positions unclamped). */
    juce::AudioBuffer<float> processOneBlock (int numSamples, const juce::MidiBuffer& midi);

    /** Sets a parameter in its real units, as the host would. */
    void setParameter (const char* id, float realValue);

    /** Puts a sample in place as a loader would, without any preparation. */
    void installSample (juce::AudioBuffer<float> sample, double sampleRate, int rootNoteOffset, int startOffset = 0);

    Voice& voice (int index)    { return processor.voiceEngine.voices[(size_t) index]; }

    /** Turns off everything between the voices and the output that colours the sound. */
    void makeOutputTransparent();

    VellumbraAudioProcessor processor;
    const double sampleRate;
    const int blockSize;
};

/** A 1 kHz-free test tone: a sine of the given frequency, one channel, with a guard frame. */
juce::AudioBuffer<float> makeSine (double frequency, double sampleRate, int frames, float amplitude = 0.5f);

/** A ramp whose value at frame i is i, so a read position can be seen in the output. */
juce::AudioBuffer<float> makeRamp (int frames);

/** The fundamental of a signal by normalised autocorrelation with parabolic refinement. */
double measurePitchHz (const float* samples, int numSamples, double sampleRate, double minHz = 50.0, double maxHz = 2000.0);
