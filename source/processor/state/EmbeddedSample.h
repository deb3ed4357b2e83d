#pragma once

#include "processor/sample/SampleFileReader.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

/**
    The sample carried inside a state block or a preset file, in three layers:
    its prepared frames as a 24-bit FLAC stream, that stream enciphered with
    BlowFish under the built-in key, and the result in JUCE's base-64 text form.
    An older form leaves out the cipher.

    Everything read here comes from outside, so the decoding side refuses a
    text or stream that claims more than its bytes can hold, or more audio than
    the instrument ever embeds, like one that does not open.
*/
struct EmbeddedSample
{
    /** A sample is embedded when it holds at most this many seconds of its own rate. */
    static constexpr double maxSeconds = 30.0;

    /** The most samples (frames x channels) a decoded stream may hold: 30 s of 8 channels at 384 kHz. */
    static constexpr juce::int64 maxDecodedValues = (juce::int64) 30 * 384000 * 8;

    /** True when a sample of numFrames frames at sampleRate is carried inside the state. */
    static bool canEmbed (int numFrames, double sampleRate) noexcept;

    /** A cipher on the built-in key, which is put together anew on every call. */
    static juce::BlowFish createSampleCipher();

    /**
        The first numFrames frames of sample as a FLAC stream: 24 bits, the
        default compression level, the buffer's channels. Empty when no FLAC
        writer can be made for them.
    */
    static juce::MemoryBlock encodeFlac (const juce::AudioBuffer<float>& sample, int numFrames, double sampleRate);

    /** The text of a FLAC stream: enciphered, then in JUCE's base-64 form. */
    static juce::String encipherToText (const juce::MemoryBlock& flac);

    /**
        The bytes behind a text, deciphered when enciphered is true. A block
        that is no whole number of cipher blocks, or whose padding is not valid,
        is passed on as it is: the FLAC decoder decides.
    */
    static bool decodeText (const juce::String& text, bool enciphered, juce::MemoryBlock& result);

    /**
        A FLAC stream held in memory, decoded with a silent guard frame after
        its frames, which end where its audio really ends; nothing when it
        does not open, or declares more than the instrument ever embeds
        (maxSeconds of its own rate, maxDecodedValues).
    */
    static std::optional<SampleFileReader::DecodedSample> decodeFlac (const juce::MemoryBlock& flac);
};
