/*
 * Builds WAV and RF64 images in memory, each with a WAVE_FORMAT_EXTENSIBLE format chunk, and
 * checks two things for each one. First, WavHeaderCheck::isAcceptable must give the expected
 * answer and leave the stream at position 0. Second, SampleFileReader::readMemory must decode
 * exactly the cases marked with a channel count. Text that is not a WAV passes the check with its
 * position kept, and a refused image written to disk also fails SampleFileReader::readFile.
 * makeWav writes the body first so that the RIFF length can be taken from the body's size.
 */
#include "processor/sample/SampleFileReader.h"
#include "processor/sample/WavHeaderCheck.h"

#include "helpers/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // Writes a four-byte chunk name and a 32-bit length; MemoryOutputStream writes integers
    // little-endian, as RIFF needs.
    void writeChunkHeader (juce::MemoryOutputStream& out, const char* name, juce::uint32 length)
    {
        out.write (name, 4);
        out.writeInt ((int) length);
    }

    /** A WAVE_FORMAT_EXTENSIBLE format chunk of 16-bit PCM. */
    void writeExtensibleFormat (juce::MemoryOutputStream& out, int channels, juce::uint32 channelMask)
    {
        // The length of 40 is 16 bytes of base format, 2 of extension size and 22 of extension.
        writeChunkHeader (out, "fmt ", 40);
        out.writeShort ((short) (juce::uint16) 0xfffe);
        out.writeShort ((short) (juce::uint16) channels);
        out.writeInt (48000);
        // The byte rate is the rate times channels times 2 bytes, for example 48000 × 2 × 2 =
        // 192000 for stereo.
        out.writeInt (48000 * channels * 2);
        out.writeShort ((short) (juce::uint16) (channels * 2));
        out.writeShort (16);
        // The extension size, 22, is followed by 16 valid bits per sample and then the speaker
        // mask.
        out.writeShort (22);
        out.writeShort (16);
        out.writeInt ((int) channelMask);
        // The PCM sub-format's identifier.
        const juce::uint8 pcm[] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        out.write (pcm, sizeof (pcm));
    }

    // The fields are in aggregate order so that a case can brace-initialise a prefix: { 200, 0 }
    // sets only channels and mask, and { 0xffff, 3, 1 } also sets one frame.
    struct WavLayout
    {
        int channels = 2;
        juce::uint32 channelMask = 3;
        int frames = 100;
        bool rf64 = false;
        juce::int64 rf64DataLength = -1;    // -1: the data's real length
        const char* chunkBeforeFormat = nullptr;
        juce::uint32 lengthOfChunkBeforeFormat = 0;
    };

    juce::MemoryBlock makeWav (const WavLayout& layout)
    {
        // Stereo of 100 frames gives 2 × 2 × 100 = 400 data bytes.
        const auto dataBytes = (juce::uint32) (layout.channels * 2 * layout.frames);
        juce::MemoryOutputStream body;
        body.write ("WAVE", 4);

        if (layout.rf64)
        {
            // The ds64 body holds 28 bytes: three 64-bit values (RIFF size, data size, frame
            // count) and a table count of 0.
            writeChunkHeader (body, "ds64", 28);
            body.writeInt64 (0);    // the RIFF size, filled in below
            // A non-negative rf64DataLength replaces the true length, so a case can claim a length
            // the file does not hold.
            body.writeInt64 (layout.rf64DataLength >= 0 ? layout.rf64DataLength : (juce::int64) dataBytes);
            body.writeInt64 (layout.frames);
            body.writeInt (0);
        }

        if (layout.chunkBeforeFormat != nullptr)
        {
            writeChunkHeader (body, layout.chunkBeforeFormat, layout.lengthOfChunkBeforeFormat);
            // Odd lengths get a pad byte because RIFF chunks stay word aligned: 7 becomes 8, 6
            // stays 6, and 0 writes nothing.
            body.writeRepeatedByte (0, layout.lengthOfChunkBeforeFormat + (layout.lengthOfChunkBeforeFormat & 1));
        }

        writeExtensibleFormat (body, layout.channels, layout.channelMask);
        // For RF64 the 32-bit data length is 0xffffffff, and a reader must take the real length
        // from ds64.
        writeChunkHeader (body, "data", layout.rf64 ? 0xffffffffu : dataBytes);

        // Frame f holds (f % 50) × 400 − 10000 on every channel, for example −10000 at frame 0.
        // The last channel is therefore non-zero in most frames, which the magnitude check relies
        // on.
        for (int i = 0; i < layout.channels * layout.frames; ++i)
            body.writeShort ((short) (((i / layout.channels) % 50) * 400 - 10000));

        juce::MemoryOutputStream out;
        // The RIFF length covers everything after its own 8-byte header, which is the body's size.
        writeChunkHeader (out, layout.rf64 ? "RF64" : "RIFF", layout.rf64 ? 0xffffffffu : (juce::uint32) body.getDataSize());
        out << body.getMemoryBlock();
        auto bytes = out.getMemoryBlock();

        if (layout.rf64)
        {
            // The ds64 RIFF size sits at byte 20: 12 bytes of RF64 header and "WAVE", then 8 of
            // ds64 header.
            const auto riffSize = (juce::int64) bytes.getSize() - 8;
            std::memcpy (static_cast<char*> (bytes.getData()) + 20, &riffSize, 8);
        }

        return bytes;
    }
}

TEST (WavHeaderCheck, RefusesWhatJuceMustNotParseAndLetsEveryUsableWavThrough)
{
    // acceptable is what isAcceptable must return. A loadedChannels of 0 means readMemory must
    // fail; otherwise it is the channel count the decoded sample must have.
    const struct { const char* what; WavLayout layout; bool acceptable; int loadedChannels; } cases[] = {
        { "stereo", {}, true, 2 },
        { "8 channels, the most a sample may have", { 8, 0xff }, true, 8 },
        { "9 channels", { 9, 0x1ff }, false, 0 },
        { "200 channels: more discrete speakers than JUCE's layout type holds", { 200, 0 }, false, 0 },
        { "200 channels with a full speaker mask", { 200, 0xffffffffu }, false, 0 },
        { "a channel count that reads as negative", { 0xffff, 3, 1 }, false, 0 },
        { "200 channels behind an unknown chunk", { 200, 0, 100, false, -1, "junk", 6 }, false, 0 },
        { "200 channels behind an empty unknown chunk", { 200, 0, 100, false, -1, "junk", 0 }, false, 0 },
        { "stereo behind an unknown chunk", { 2, 3, 100, false, -1, "junk", 7 }, true, 2 },
        { "RF64 stereo", { 2, 3, 100, true }, true, 2 },
        { "RF64 of 200 channels", { 200, 0, 100, true }, false, 0 },
        { "RF64 whose data length would wrap the position", { 2, 3, 100, true, std::numeric_limits<juce::int64>::max() - 20 }, false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bytes = makeWav (c.layout);

        juce::MemoryInputStream fromStart (bytes, false);
        // The check must not move the stream, so that the reader afterwards still starts at the
        // header.
        EXPECT_EQ (WavHeaderCheck::isAcceptable (fromStart, SampleFileReader::maxChannels), c.acceptable);
        EXPECT_EQ (fromStart.getPosition(), 0);

        const auto decoded = SampleFileReader::readMemory (bytes.getData(), bytes.getSize(), ".wav");
        ASSERT_EQ (decoded.has_value(), c.loadedChannels > 0);

        if (decoded.has_value())
        {
            EXPECT_EQ (decoded->sample.getNumChannels(), c.loadedChannels);
            // The decoded buffer is expected to hold one frame more than the file's frames.
            EXPECT_EQ (decoded->sample.getNumSamples(), c.layout.frames + 1);
            EXPECT_NE (decoded->sample.getMagnitude (c.loadedChannels - 1, 0, c.layout.frames), 0.0f);
        }
    }

    // Anything that is no WAV is left to its own reader, and the stream stays where it was.
    using namespace std::string_literals;

    // These are an empty input, a cut-off tag, another format's magic, and a RIFF whose form is
    // not WAVE.
    for (const auto& text : { ""s, "RIF"s, "fLaC"s, "RIFF\x10\0\0\0AVI LIST"s })
    {
        SCOPED_TRACE (text);
        juce::MemoryInputStream stream (text.data(), text.size(), false);
        EXPECT_TRUE (WavHeaderCheck::isAcceptable (stream, SampleFileReader::maxChannels));
        EXPECT_EQ (stream.getPosition(), 0);
    }

    // A file is checked the same way.
    const auto folder = createUniqueTemporaryFolder ("wav-header");
    const auto wide = folder.getChildFile ("wide.wav");
    const auto bytes = makeWav ({ 200, 0 });
    ASSERT_TRUE (wide.replaceWithData (bytes.getData(), bytes.getSize()));
    // A 200-channel file on disk is refused just as its bytes are in memory.
    EXPECT_FALSE (SampleFileReader::readFile (wide).has_value());
    folder.deleteRecursively();
}
