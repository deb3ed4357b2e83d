#include "SampleFileReader.h"

#include <cmath>
#include <limits>

namespace
{
    // The analyses count spans of up to two seconds in int frames.
    constexpr double maxSampleRate = (double) std::numeric_limits<int>::max() / 2.0;

    bool isCompressed (juce::AudioFormatManager& formats, const juce::AudioFormatReader& reader)
    {
        for (int i = 0; i < formats.getNumKnownFormats(); ++i)
            if (auto* format = formats.getKnownFormat (i); format->getFormatName() == reader.getFormatName())
                return format->isCompressed();

        return true;
    }

    /**
        Whether the header's frame count, channel count and rate can be true.
        The readers take the frame count from the header as written, and a
        damaged or hostile header would otherwise have us allocate and clear
        gigabytes for a file of a few bytes.
    */
    bool headerIsCredible (const juce::AudioFormatReader& reader, bool compressed, juce::int64 fileBytes)
    {
        const auto frames = reader.lengthInSamples;
        const auto channels = (juce::int64) reader.numChannels;

        // The buffer counts its frames, guard frame included, in an int.
        if (channels < 1 || frames < 0 || frames >= std::numeric_limits<int>::max())
            return false;

        if (! (reader.sampleRate > 0.0 && reader.sampleRate <= maxSampleRate))
            return false;

        // No more frames than the file holds: exactly so for uncompressed
        // formats, within the codecs' highest compression for the others.
        if (compressed)
        {
            if (frames / SampleFileReader::maxFramesPerCompressedByte > fileBytes)
                return false;
        }
        else
        {
            const auto bytesPerFrame = channels * std::max ((juce::int64) reader.bitsPerSample / 8, (juce::int64) 1);

            if (frames > fileBytes / bytesPerFrame)
                return false;
        }

        // No more than the machine can hold: Linux grants a larger allocation
        // and ends the process later as the buffer is cleared. Half the memory
        // leaves room for the analyses, the sample being replaced and the host.
        const auto bufferBytes = (double) (frames + 1) * (double) channels * (double) sizeof (float);
        const auto memoryBytes = (double) juce::SystemStats::getMemorySizeInMegabytes() * 1024.0 * 1024.0;
        return bufferBytes <= memoryBytes / 2.0;
    }

    /** A damaged float file may hold values that are no numbers; they would poison every stage after the voices. */
    bool allFinite (const juce::AudioBuffer<float>& sample)
    {
        for (int channel = 0; channel < sample.getNumChannels(); ++channel)
        {
            const auto* data = sample.getReadPointer (channel);

            for (int i = 0; i < sample.getNumSamples(); ++i)
                if (! std::isfinite (data[i]))
                    return false;
        }

        return true;
    }
}

std::optional<SampleFileReader::DecodedSample> SampleFileReader::readFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return {};

    return readAll (*reader, isCompressed (formats, *reader), file.getSize());
}

std::optional<SampleFileReader::DecodedSample> SampleFileReader::readAll (juce::AudioFormatReader& reader, bool compressed,
                                                                          juce::int64 sourceBytes)
{
    if (! headerIsCredible (reader, compressed, sourceBytes))
        return {};

    const auto frames = (int) reader.lengthInSamples;
    const auto channels = (int) reader.numChannels;
    DecodedSample decoded;
    decoded.sampleRate = reader.sampleRate;

    try
    {
        decoded.sample.setSize (channels, frames + 1);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }

    // Cleared first: the guard frame, and any frame the reader cannot deliver, stay 0.
    decoded.sample.clear();
    reader.read (decoded.sample.getArrayOfWritePointers(), channels, 0, frames);

    if (! allFinite (decoded.sample))
        return {};

    return decoded;
}
