#include "EmbeddedSample.h"

#include "UntrustedXml.h"

#include <array>

// The 24 stored bytes come from the build (see the top-level CMakeLists.txt).
#ifndef VELLUMBRA_SAMPLE_KEY_STORED_BYTES
 #error "VELLUMBRA_SAMPLE_KEY_STORED_BYTES must be set by the build"
#endif

namespace
{
    constexpr int flacBitsPerSample = 24;
    constexpr int flacQualityOptionIndex = 5;   // JUCE's "5 (Default)"

    // Read through volatile, so that the compiler cannot fold the key into
    // the program as a constant: it is put together at run time only.
    const volatile juce::uint8 storedKeyBytes[] { VELLUMBRA_SAMPLE_KEY_STORED_BYTES };
    static_assert (sizeof (storedKeyBytes) == 24, "the key has 24 bytes");

    // The key is never held whole in the program: each stored byte is
    // combined with a mask that depends only on its position.
    constexpr juce::uint8 keyMask (size_t position) noexcept
    {
        return (juce::uint8) ((0x9d + 71 * position) ^ (position << 5) ^ 0x36);
    }
}

bool EmbeddedSample::canEmbed (int numFrames, double sampleRate) noexcept
{
    return numFrames >= 1 && (double) numFrames <= maxSeconds * sampleRate;
}

juce::BlowFish EmbeddedSample::createSampleCipher()
{
    std::array<juce::uint8, sizeof (storedKeyBytes)> key;

    for (size_t i = 0; i < key.size(); ++i)
        key[i] = (juce::uint8) (storedKeyBytes[i] ^ keyMask (i));

    return juce::BlowFish (key.data(), (int) key.size());
}

juce::MemoryBlock EmbeddedSample::encodeFlac (const juce::AudioBuffer<float>& sample, int numFrames, double sampleRate)
{
    juce::MemoryBlock flac;
    auto stream = std::make_unique<juce::MemoryOutputStream> (flac, false);

    juce::FlacAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate,
                                                                             (unsigned int) sample.getNumChannels(),
                                                                             flacBitsPerSample, {},
                                                                             flacQualityOptionIndex));
    if (writer == nullptr)
        return {};

    stream.release();   // the writer owns it now, and completes the stream when deleted
    writer->writeFromAudioSampleBuffer (sample, 0, numFrames);
    writer.reset();
    return flac;
}

juce::String EmbeddedSample::encipherToText (const juce::MemoryBlock& flac)
{
    auto block = flac;
    createSampleCipher().encrypt (block);
    return block.toBase64Encoding();
}

bool EmbeddedSample::decodeText (const juce::String& text, bool enciphered, juce::MemoryBlock& result)
{
    if (! UntrustedXml::decodeBase64 (text, result))
        return false;

    if (enciphered)
    {
        // Deciphers only whole cipher blocks, and drops the padding only when
        // it is valid; either way the bytes go on to the decoder.
        const auto unpaddedSize = createSampleCipher().decrypt (result.getData(), result.getSize());

        if (unpaddedSize >= 0)
            result.setSize ((size_t) unpaddedSize);
    }

    return true;
}

std::optional<SampleFileReader::DecodedSample> EmbeddedSample::decodeFlac (const juce::MemoryBlock& flac)
{
    try
    {
        juce::FlacAudioFormat format;
        const auto open = [&flac] { return std::make_unique<juce::MemoryInputStream> (flac, false); };
        const std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (open().release(), true));

        // Nothing longer than the instrument ever embeds is decoded at all.
        if (reader == nullptr
             || reader->lengthInSamples * (juce::int64) reader->numChannels > maxDecodedValues
             || ! ((double) reader->lengthInSamples <= maxSeconds * reader->sampleRate))
            return {};

        // At most 30 s: cheap enough to count the frames it really holds, always.
        return SampleFileReader::readAll (*reader, true, (juce::int64) flac.getSize(), open, 0);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}
