#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

/**
    Decodes an audio file into a sample buffer: every channel the file has,
    its frames and one cleared guard frame after them.

    Any file that one of JUCE's basic formats claims by its extension and
    opens is read (here WAV, AIFF, FLAC, Ogg Vorbis and MP3). A file whose
    header cannot be true is refused like one that does not open: a frame
    count beyond what the file can hold or the machine can allocate, no
    channels, or a sample rate the analyses cannot count in int frames.
*/
struct SampleFileReader
{
    struct DecodedSample
    {
        juce::AudioBuffer<float> sample;
        double sampleRate = 0.0;
    };

    /** The decoded file, or nothing when no format opens it or its header is refused. */
    static std::optional<DecodedSample> readFile (const juce::File& file);

    /**
        Everything an opened reader holds, or nothing when its header is
        refused; sourceBytes is the size of the data it reads from.
    */
    static std::optional<DecodedSample> readAll (juce::AudioFormatReader& reader, bool compressed, juce::int64 sourceBytes);

    /** The most frames a byte of FLAC, Ogg Vorbis or MP3 can decode to, with room to spare. */
    static constexpr juce::int64 maxFramesPerCompressedByte = 8192;
};
