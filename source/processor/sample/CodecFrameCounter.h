#pragma once

#include <juce_core/juce_core.h>

/**
    Counts the frames a FLAC or Ogg Vorbis stream really decodes to, by
    decoding it through to its end. The frame count in a compressed file's
    header is only a claim, which a damaged or hostile file can set to
    anything; the readers then deliver silence up to the claimed length.
    The count needs no more memory than one block of the codec.
*/
struct CodecFrameCounter
{
    enum class Codec { flac, vorbis };

    /** Frames the stream decodes to, counting no further than limit; 0 when it does not decode. */
    static juce::int64 countFrames (Codec codec, juce::InputStream& stream, juce::int64 limit);
};
