#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** A folder of its own in the temporary directory, deleted with everything in it. */
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();

    juce::File file (const juce::String& name) const    { return folder.getChildFile (name); }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScratchFolder)
};

/**
    Writes frames (no guard frame) as an audio file of the format its extension
    names: ".wav", ".aif"/".aiff", ".flac" and ".ogg" through JUCE's writers,
    ".mp3" through the LAME encoder library (JUCE has no MP3 writer). bits is
    the sample size for WAV, AIFF and FLAC (32 in a WAV file is float).
    Returns false when no writer takes the request.
*/
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& frames, double sampleRate, int bits = 16);

/**
    A harmonic tone: a fundamental with partials at 2x and 3x, the same in
    every channel scaled by channelGains (one per channel), decaying as
    e^(-decayPerSecond t). No guard frame.
*/
juce::AudioBuffer<float> makeHarmonicTone (double fundamentalHz, double sampleRate, int frames,
                                           std::initializer_list<float> channelGains = { 0.5f },
                                           double decayPerSecond = 0.0);

/** The same buffer with one cleared guard frame after its frames, as the analyses expect. */
juce::AudioBuffer<float> withGuardFrame (const juce::AudioBuffer<float>& frames);
