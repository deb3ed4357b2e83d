#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <optional>

/**
    Decodes an audio file into a sample buffer: every channel the file has,
    its frames and one cleared guard frame after them.

    Any regular file that one of JUCE's basic formats claims by its extension
    and opens is read (here WAV, AIFF, FLAC, Ogg Vorbis and MP3). Everything
    in a file's header is a claim that the bytes may not bear out, so:
    - a header that cannot be true is refused like a file that does not open:
      no channels or more than the instrument uses, a sample size of no
      whole number of bytes, or a sample rate the analyses cannot count in
      int frames;
    - the frames read are no more than the bytes can hold (a file cut short
      loads with silence for its missing frames, a compressed one as far as
      its audio really goes) and no more than maxSeconds;
    - a source that holds no audio at all, a buffer the machine cannot
      allocate, and values that are no numbers are refused.
*/
struct SampleFileReader
{
    struct DecodedSample
    {
        juce::AudioBuffer<float> sample;
        double sampleRate = 0.0;
    };

    /** Opens the bytes a reader reads once more from their start (for a second, counting pass). */
    using SourceOpener = std::function<std::unique_ptr<juce::InputStream>()>;

    /** The decoded file, or nothing when no format opens it or its header is refused. */
    static std::optional<DecodedSample> readFile (const juce::File& file);

    /** The same for a file held in memory, of the format that claims fileExtension (".wav" and so on). */
    static std::optional<DecodedSample> readMemory (const void* data, size_t size, const juce::String& fileExtension);

    /**
        Everything an opened reader holds, or nothing when its header is
        refused. sourceBytes is the size of the data it reads from; for a
        compressed format, openSource gives those data again so that a claim
        of more than trustedValuesPerByte values (frames x channels) per byte
        is checked against what the stream really decodes to.
    */
    static std::optional<DecodedSample> readAll (juce::AudioFormatReader& reader, bool compressed,
                                                 juce::int64 sourceBytes, const SourceOpener& openSource,
                                                 juce::int64 trustedValuesPerByte = plausibleValuesPerCompressedByte);

    /**
        The largest sample file opened: far more than any file that loads
        whole, so that a recording of hours still loads its first part.
    */
    static constexpr juce::int64 maxFileBytes = (juce::int64) 16 * 1024 * 1024 * 1024;

    /** The most channels a sample may have: the voices play two, the embedded form holds eight. */
    static constexpr int maxChannels = 8;

    /** The longest sample read, in seconds of its own rate; a longer file loads its first part. */
    static constexpr double maxSeconds = 600.0;

    /** The most values (frames x channels) a sample may hold: ten minutes of stereo at 96 kHz (461 MB). */
    static constexpr juce::int64 maxValues = (juce::int64) 600 * 96000 * 2;

    /** The most values (frames x channels) a byte of FLAC, Ogg Vorbis or MP3 can decode to, with room to spare. */
    static constexpr juce::int64 maxValuesPerCompressedByte = 8192;

    /** The most frames a byte of MP3 can decode to: its smallest frame codes 576 of them in 72 bytes. */
    static constexpr juce::int64 maxFramesPerMp3Byte = 16;

    /**
        Real music takes far more than a byte for this many values; a header
        that claims more is checked against what the stream decodes to.
    */
    static constexpr juce::int64 plausibleValuesPerCompressedByte = 64;
};
