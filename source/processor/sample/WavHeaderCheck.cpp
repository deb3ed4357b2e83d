#include "WavHeaderCheck.h"

namespace
{
    int chunkName (const char* name)
    {
        return (int) juce::ByteOrder::littleEndianInt (name);
    }

    bool walkChunks (juce::InputStream& input, int maxChannels)
    {
        juce::uint64 end = 0;
        bool isRF64 = false;
        const auto firstChunkType = input.readInt();

        if (firstChunkType == chunkName ("RF64"))
        {
            input.skipNextBytes (4);
            isRF64 = true;
        }
        else if (firstChunkType == chunkName ("RIFF"))
        {
            const auto length = (juce::uint64) (juce::uint32) input.readInt();
            end = length + (juce::uint64) input.getPosition();
        }
        else
        {
            return true;
        }

        const auto startOfRiffChunk = input.getPosition();

        if (input.readInt() != chunkName ("WAVE"))
            return true;

        juce::int64 dataLength = 0;

        if (isRF64 && input.readInt() == chunkName ("ds64"))
        {
            const auto length = (juce::uint32) input.readInt();

            if (length < 28)
                return true;

            const auto chunkEnd = input.getPosition() + length + (length & 1);
            end = (juce::uint64) input.readInt64() + (juce::uint64) startOfRiffChunk;
            dataLength = input.readInt64();
            input.setPosition (chunkEnd);
        }

        // Every step moves forward, and the stream ends, so the walk ends.
        // Unlike JUCE's reader it does not stop at an empty chunk of a type
        // it does not know: going on only looks at more format chunks.
        while ((juce::uint64) input.getPosition() < end && ! input.isExhausted())
        {
            const auto chunkType = input.readInt();
            const auto length = (juce::uint32) input.readInt();
            auto chunkEnd = input.getPosition() + length + (length & 1);

            if (chunkType == chunkName ("fmt "))
            {
                input.skipNextBytes (2);

                // Read as JUCE's reader reads it: a negative count is a huge one.
                if ((unsigned int) input.readShort() > (unsigned int) maxChannels)
                    return false;
            }
            else if (chunkType == chunkName ("data") && isRF64 && dataLength > 0)
            {
                if (dataLength > std::numeric_limits<juce::int64>::max() - 1 - input.getPosition())
                    return false;

                chunkEnd = input.getPosition() + dataLength + (dataLength & 1);
            }

            input.setPosition (chunkEnd);
        }

        return true;
    }
}

bool WavHeaderCheck::isAcceptable (juce::InputStream& stream, int maxChannels)
{
    const auto start = stream.getPosition();
    const auto acceptable = walkChunks (stream, maxChannels);
    stream.setPosition (start);
    return acceptable;
}
