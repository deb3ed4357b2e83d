/*
 * Counts decoded frames by driving libFLAC or libvorbisfile over a JUCE InputStream through read
 * callbacks, with one Count passed to every callback as its user data. The FLAC write callback and
 * the Vorbis loop add each decoded block's frames to Count::frames and stop once it reaches the
 * limit. countFrames then clamps the total to the limit, since the last block can carry it past.
 */
#include "CodecFrameCounter.h"

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

namespace
{
    // Shared by the callbacks of one count: the stream they read, the limit they stop at and the
    // frames decoded so far.
    struct Count
    {
        juce::InputStream& stream;
        juce::int64 limit;
        juce::int64 frames = 0;
    };

    int readAtMost (juce::InputStream& stream, void* destination, size_t bytes)
    {
        // Caps each read at 1 MiB so that the size_t request fits in the int that
        // InputStream::read takes.
        return stream.read (destination, (int) std::min (bytes, (size_t) (1 << 20)));
    }

    //==============================================================================
    FLAC__StreamDecoderReadStatus flacRead (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
    {
        auto& count = *static_cast<Count*> (data);
        const auto got = *bytes > 0 ? readAtMost (count.stream, buffer, *bytes) : 0;

        // A request of zero bytes, or a read that returns nothing or fails, ends the stream for
        // the decoder.
        if (got <= 0)
        {
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }

        *bytes = (size_t) got;
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    FLAC__StreamDecoderWriteStatus flacWrite (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                              const FLAC__int32* const[], void* data)
    {
        auto& count = *static_cast<Count*> (data);
        count.frames += (juce::int64) frame->header.blocksize;
        // Aborting once the limit is reached stops decoding early; process_until_end_of_stream
        // then returns and the decoder is still deleted below.
        return count.frames < count.limit ? FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE
                                          : FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    FLAC__bool flacAtEnd (const FLAC__StreamDecoder*, void* data)
    {
        return static_cast<Count*> (data)->stream.isExhausted();
    }

    // Damaged frames are skipped; the decoder finds the next one itself.
    void flacError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

    juce::int64 countFlacFrames (Count& count)
    {
        auto* decoder = FLAC__stream_decoder_new();

        if (decoder == nullptr)
            return 0;

        // Without seek, tell and length callbacks the decoder reads the stream straight through
        // from its start.
        if (FLAC__stream_decoder_init_stream (decoder, flacRead, nullptr, nullptr, nullptr, flacAtEnd, flacWrite,
                                              nullptr, flacError, &count) == FLAC__STREAM_DECODER_INIT_STATUS_OK)
            FLAC__stream_decoder_process_until_end_of_stream (decoder);

        FLAC__stream_decoder_delete (decoder);
        return count.frames;
    }

    //==============================================================================
    size_t vorbisRead (void* destination, size_t size, size_t items, void* data)
    {
        if (size == 0)
            return 0;

        const auto got = readAtMost (static_cast<Count*> (data)->stream, destination, size * items);
        // Reports whole items of size bytes, as fread does.
        return got > 0 ? (size_t) got / size : 0;
    }

    juce::int64 countVorbisFrames (Count& count)
    {
        // Opened as a stream that cannot seek, so that nothing is taken from
        // the granule positions (the header's claim) and every packet is decoded.
        const ov_callbacks callbacks { vorbisRead, nullptr, nullptr, nullptr };
        OggVorbis_File file;

        if (ov_open_callbacks (&count, &file, nullptr, 0, callbacks) != 0)
            return 0;

        while (count.frames < count.limit)
        {
            float** pcm = nullptr;
            int bitstream = 0;
            const auto frames = ov_read_float (&file, &pcm, 4096, &bitstream);

            // OV_HOLE marks a gap in the data; decoding goes on past it.
            if (frames == OV_HOLE)
                continue;

            if (frames <= 0)
                break;

            count.frames += frames;
        }

        ov_clear (&file);
        return count.frames;
    }
}

juce::int64 CodecFrameCounter::countFrames (Codec codec, juce::InputStream& stream, juce::int64 limit)
{
    Count count { stream, limit };
    const auto frames = codec == Codec::flac ? countFlacFrames (count) : countVorbisFrames (count);
    // The last block can overshoot the limit: a limit of 10000 with FLAC blocks of 4096 stops at
    // 12288, clamped back to 10000.
    return std::min (frames, limit);
}
