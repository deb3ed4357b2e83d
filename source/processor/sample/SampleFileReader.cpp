#include "SampleFileReader.h"

#include "CodecFrameCounter.h"
#include "WavHeaderCheck.h"
#include "processor/UntrustedFile.h"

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

    /** The codec whose stream can be decoded once more just to count its frames, if any. */
    std::optional<CodecFrameCounter::Codec> countableCodec (const juce::AudioFormatReader& reader)
    {
        if (reader.getFormatName() == juce::FlacAudioFormat().getFormatName())
            return CodecFrameCounter::Codec::flac;

        if (reader.getFormatName() == juce::OggVorbisAudioFormat().getFormatName())
            return CodecFrameCounter::Codec::vorbis;

        return {};
    }

    /**
        The frames to read: the header's count, held to what the bytes can
        hold and to the longest sample, or nothing when the header is refused.
        The readers take the frame count from the header as written, and a
        damaged or hostile header would otherwise have us allocate, clear and
        analyse gigabytes for a file of a few bytes.
    */
    std::optional<juce::int64> framesToRead (juce::AudioFormatReader& reader, bool compressed, juce::int64 sourceBytes,
                                             const SampleFileReader::SourceOpener& openSource,
                                             juce::int64 trustedValuesPerByte)
    {
        const auto channels = (juce::int64) reader.numChannels;
        auto frames = reader.lengthInSamples;

        if (channels < 1 || channels > SampleFileReader::maxChannels || frames < 0)
            return {};

        if (! (reader.sampleRate > 0.0 && reader.sampleRate <= maxSampleRate))
            return {};

        if (compressed)
        {
            frames = std::min (frames, sourceBytes * SampleFileReader::maxValuesPerCompressedByte / channels);

            if (reader.getFormatName() == juce::MP3AudioFormat().getFormatName())
                frames = std::min (frames, sourceBytes * SampleFileReader::maxFramesPerMp3Byte);
        }
        else
        {
            // The readers step through whole bytes per frame and divide by
            // their number: fewer than 8 bits a sample would divide by zero.
            if (reader.bitsPerSample < 8 || reader.bitsPerSample > 64 || reader.bitsPerSample % 8 != 0)
                return {};

            // Exactly what the bytes hold (the header's own bytes counted in):
            // a file cut short loads with silence for its missing frames.
            const auto bytesPerFrame = channels * std::max ((juce::int64) reader.bitsPerSample / 8, (juce::int64) 1);
            frames = std::min (frames, sourceBytes / bytesPerFrame);
        }

        frames = std::min (frames, (juce::int64) (SampleFileReader::maxSeconds * reader.sampleRate));
        frames = std::min (frames, SampleFileReader::maxValues / channels);

        // A compressed header that claims more than real audio takes: the
        // frames its stream really decodes to decide (no further than claimed).
        if (compressed && frames * channels > sourceBytes * trustedValuesPerByte)
            if (const auto codec = countableCodec (reader); codec.has_value() && openSource != nullptr)
                if (const auto stream = openSource())
                    frames = CodecFrameCounter::countFrames (*codec, *stream, frames);

        // A compressed source without a single frame of audio is one that was
        // cut short before its first audio page, not an empty recording.
        if (compressed && frames == 0)
            return {};

        // No more than the machine can hold: Linux grants a larger allocation
        // and ends the process later as the buffer is cleared. Half the memory
        // leaves room for the analyses, the sample being replaced and the host.
        const auto bufferBytes = (double) (frames + 1) * (double) channels * (double) sizeof (float);
        const auto memoryBytes = (double) juce::SystemStats::getMemorySizeInMegabytes() * 1024.0 * 1024.0;

        if (bufferBytes > memoryBytes / 2.0)
            return {};

        return frames;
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

    /**
        The reader of a format for a source, or nullptr when the format does
        not open it. A WAV header that JUCE's reader must not parse is refused
        before any format sees it.
    */
    std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormat& format,
                                                           std::unique_ptr<juce::InputStream> source)
    {
        if (source == nullptr || ! WavHeaderCheck::isAcceptable (*source, SampleFileReader::maxChannels))
            return {};

        return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (source.release(), true));
    }

    std::optional<SampleFileReader::DecodedSample> readWith (juce::AudioFormatManager& formats,
                                                              std::unique_ptr<juce::AudioFormatReader> reader,
                                                              juce::int64 sourceBytes,
                                                              const SampleFileReader::SourceOpener& openSource)
    {
        if (reader == nullptr)
            return {};

        return SampleFileReader::readAll (*reader, isCompressed (formats, *reader), sourceBytes, openSource);
    }
}

std::optional<SampleFileReader::DecodedSample> SampleFileReader::readFile (const juce::File& file)
{
    try
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const SourceOpener open = [file] { return UntrustedFile::open (file, maxFileBytes); };

        // As JUCE's format manager opens a file: each format that claims its
        // extension in turn, until one opens it.
        for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        {
            auto* format = formats.getKnownFormat (i);

            if (! format->canHandleFile (file))
                continue;

            auto source = open();

            if (source == nullptr)
                return {};

            const auto sourceBytes = source->getTotalLength();

            if (auto reader = createReader (*format, std::move (source)))
                return readWith (formats, std::move (reader), sourceBytes, open);
        }

        return {};
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

std::optional<SampleFileReader::DecodedSample> SampleFileReader::readMemory (const void* data, size_t size,
                                                                             const juce::String& fileExtension)
{
    try
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        auto* format = formats.findFormatForFileExtension (fileExtension);

        if (format == nullptr)
            return {};

        const SourceOpener open = [data, size] { return std::make_unique<juce::MemoryInputStream> (data, size, false); };
        return readWith (formats, createReader (*format, open()), (juce::int64) size, open);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

std::optional<SampleFileReader::DecodedSample> SampleFileReader::readAll (juce::AudioFormatReader& reader, bool compressed,
                                                                          juce::int64 sourceBytes,
                                                                          const SourceOpener& openSource,
                                                                          juce::int64 trustedValuesPerByte)
{
    try
    {
        const auto frames = framesToRead (reader, compressed, sourceBytes, openSource, trustedValuesPerByte);

        if (! frames.has_value())
            return {};

        const auto channels = (int) reader.numChannels;
        DecodedSample decoded;
        decoded.sampleRate = reader.sampleRate;
        decoded.sample.setSize (channels, (int) *frames + 1);

        // Cleared first: the guard frame, and any frame the reader cannot deliver, stay 0.
        decoded.sample.clear();
        reader.read (decoded.sample.getArrayOfWritePointers(), channels, 0, (int) *frames);

        if (! allFinite (decoded.sample))
            return {};

        return decoded;
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}
