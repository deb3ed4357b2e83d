/*
 * Drives the processor's sample loading end to end: each test writes audio files into a
 * ScratchFolder and hands them to loadSampleFile. Some files are written whole; others are built
 * or patched byte by byte with the helpers at the top. Accepted files are checked through
 * playableSample and the processor's name, path, version, pitch and modified fields. Refused files
 * are checked through a SampleState snapshot that must not change. Other tests check that
 * truncated or lying files load only what their bytes hold, that a load restarts sounding voices
 * at the new start, and that a loader thread swapping samples while blocks render never lets the
 * audio thread see a half-installed sample.
 */
#include "helpers/OfflineHost.h"
#include "helpers/SampleFiles.h"
#include "processor/sample/SampleFileReader.h"

#include <gtest/gtest.h>

#include <thread>

#include <sys/stat.h>

namespace
{
    // Rate every tone is written at unless a case gives its own; one second of it is 48000 frames,
    // which the frame counts below build on.
    constexpr double rate = 48000.0;

    /** Everything a sample install changes, to show that a refused file changed nothing. */
    struct SampleState
    {
        int version;
        juce::String name, path;
        float pitch;
        int rootNoteOffset, loopLength;
        // Pointer to the first channel's frames, so equality also shows the installed buffer
        // object was not replaced, not merely that its shape matches.
        const float* frames;
        bool modified;

        // Copies the processor's fields at the moment of construction; the sample fields are read
        // through playableSample, which must already point at an installed sample.
        explicit SampleState (VellumbraAudioProcessor& p)
            : version (p.sampleVersion), name (p.sampleName), path (p.samplePath.get()),
              pitch (p.detectedPitchHz.load()), rootNoteOffset (p.rootNoteOffset.load()),
              loopLength (p.playableSample->loopLength), frames (p.playableSample->sampleBuffer.getReadPointer (0)),
              modified (p.presetModified.load())
        {
        }

        // Every captured field is compared, floats exactly, so a refused load must leave even the
        // detected pitch bit for bit as it was.
        bool operator== (const SampleState& o) const
        {
            return version == o.version && name == o.name && path == o.path && pitch == o.pitch
                && rootNoteOffset == o.rootNoteOffset && loopLength == o.loopLength && frames == o.frames
                && modified == o.modified;
        }
    };

    // The result of loadFileAsData is ignored; callers look at the bytes they get, for instance
    // through findChunk and an ASSERT_GT on its offset.
    juce::MemoryBlock readBytes (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    /** Offset of a four-letter chunk name in a RIFF or AIFF file, -1 if absent. */
    int findChunk (const juce::MemoryBlock& bytes, const char* name)
    {
        // Scans every byte position, so the first match anywhere wins, header or audio alike; a
        // block shorter than four bytes gives -1.
        const auto* data = static_cast<const char*> (bytes.getData());

        for (size_t i = 0; i + 4 <= bytes.getSize(); ++i)
            if (std::memcmp (data + i, name, 4) == 0)
                return (int) i;

        return -1;
    }

    // Writes four bytes, lowest first, over offset to offset + 3 with no bounds check, so the
    // caller keeps offset + 4 within the block; 0x7fffffff becomes ff ff ff 7f, the byte order of
    // WAV header fields.
    void putLittleEndian32 (juce::MemoryBlock& bytes, int offset, juce::uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = (char) ((value >> (8 * i)) & 0xff);
    }

    // Same, highest byte first, as FLAC and AIFF fields are stored: 164000000 (0x09c67100) becomes
    // 09 c6 71 00.
    void putBigEndian32 (juce::MemoryBlock& bytes, int offset, juce::uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = (char) ((value >> (8 * (3 - i))) & 0xff);
    }

    /** A 16-bit (or other) PCM WAV file of the given channels and frames, all silent, made byte by byte. */
    juce::MemoryBlock makeWav (int channels, int bits, int frames, juce::uint32 claimedDataBytes = 0)
    {
        // Channels × bytes per sample × frames, in int: 2881 channels of 16 bits for 2 frames is
        // 11524 bytes, so callers keep these small enough not to overflow.
        const auto dataBytes = (juce::uint32) (channels * (bits / 8) * frames);
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        // The RIFF size counts everything after its own 8 bytes: 36 bytes of WAVE id, fmt chunk
        // and data header, plus the data.
        out.writeInt ((int) (36 + dataBytes));
        out.write ("WAVEfmt ", 8);
        // A 16-byte fmt body: format tag 1 (integer PCM), then channels, rate, and byte rate and
        // block align derived from them; 2881 channels of 16 bits give a block align of 5762
        // bytes.
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort ((short) channels);
        out.writeInt (48000);
        out.writeInt (48000 * channels * bits / 8);
        out.writeShort ((short) (channels * bits / 8));
        out.writeShort ((short) bits);
        out.write ("data", 4);
        // The data chunk may claim a size other than the bytes that follow; 0 means the true size,
        // so a claim of zero itself cannot be written.
        out.writeInt ((int) (claimedDataBytes != 0 ? claimedDataBytes : dataBytes));
        // The silent frames are written in full whatever the claim says.
        out.writeRepeatedByte (0, dataBytes);
        return out.getMemoryBlock();
    }

    /** Offset of the first Ogg page that carries audio (a granule position above 0). */
    int firstAudioPage (const juce::MemoryBlock& bytes)
    {
        const auto* data = static_cast<const juce::uint8*> (bytes.getData());

        // Each candidate needs 14 bytes: the "OggS" capture pattern, version and header-type
        // bytes, then the 64-bit little-endian granule position at offset 6; pages whose granule
        // is 0 are passed over.
        for (size_t i = 0; i + 14 <= bytes.getSize(); ++i)
            if (std::memcmp (data + i, "OggS", 4) == 0 && juce::ByteOrder::littleEndianInt64 (data + i + 6) != 0)
                return (int) i;

        return -1;
    }

    constexpr double toneHz = 110.0;

    /**
        A 110 Hz tone: low enough that the longest lag the pitch detector tries
        (40 ms) holds at most four periods, so whatever lossy codec touched it,
        the detector comes back to the period itself.
    */
    juce::AudioBuffer<float> makeTone (std::initializer_list<float> gains = { 0.5f }, double seconds = 1.0)
    {
        return makeHarmonicTone (toneHz, rate, (int) (seconds * rate), gains);
    }

    juce::File writeTone (const ScratchFolder& folder, const juce::String& name, int bits = 16,
                          std::initializer_list<float> gains = { 0.5f }, double seconds = 1.0)
    {
        const auto file = folder.file (name);
        const auto written = writeAudioFile (file, makeTone (gains, seconds), rate, bits);
        // EXPECT rather than ASSERT, so a failed write is reported under the file's name and the
        // file is still returned; the load that follows meets whatever is on disk.
        EXPECT_TRUE (written) << name;
        return file;
    }
}

//==============================================================================
TEST (SampleLoading, EveryFormatLoadsWithItsChannelsRateAndPitch)
{
    struct Case
    {
        const char* fileName;
        int bits;
        std::initializer_list<float> gains;
        bool lossy;
    };

    // The number of gains sets the channel count; lossy marks codecs whose decoded samples cannot
    // be compared frame by frame.
    const Case cases[] = {
        { "tone16.wav", 16, { 0.5f }, false },
        { "tone24.wav", 24, { 0.5f, -0.4f }, false },
        { "tone32float.wav", 32, { 0.5f, -0.4f }, false },
        { "tone16.aif", 16, { 0.5f }, false },
        { "tone24.aiff", 24, { 0.5f, -0.4f }, false },
        { "tone16.flac", 16, { 0.5f }, false },
        { "tone24.flac", 24, { 0.5f, -0.4f }, false },
        { "toneMono.ogg", 16, { 0.5f }, true },
        { "toneStereo.ogg", 16, { 0.5f, -0.4f }, true },
        { "toneMono.mp3", 16, { 0.5f }, true },
        { "toneStereo.mp3", 16, { 0.5f, -0.4f }, true },
    };

    ScratchFolder folder;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto channels = (int) c.gains.size();
        const auto file = writeTone (folder, c.fileName, c.bits, c.gains);

        // A fresh processor each case, so version 2 means the built-in sample plus exactly this
        // one load.
        VellumbraAudioProcessor processor;
        processor.loadSampleFile (file);

        const auto& loaded = *processor.playableSample;
        ASSERT_EQ (loaded.sampleBuffer.getNumChannels(), channels);
        EXPECT_EQ (loaded.sourceSampleRate, rate);
        EXPECT_EQ (processor.sampleVersion, 2);
        EXPECT_EQ (processor.sampleName, file.getFileNameWithoutExtension());
        EXPECT_EQ (processor.samplePath.get(), file.getFullPathName());
        EXPECT_EQ (processor.rootNoteOffset.load(), 12);
        EXPECT_TRUE (processor.presetModified.load());
        // Lossy decoding shifts the detected period slightly, so those formats get 0.5 Hz of slack
        // against 0.01 Hz for lossless ones.
        EXPECT_NEAR (processor.detectedPitchHz.load(), toneHz, c.lossy ? 0.5 : 0.01);
        EXPECT_GT (loaded.loopLength, 0);
        EXPECT_EQ (loaded.loopBuffer.getNumChannels(), channels);

        // Every frame of the file and the cleared guard frame; an MP3 decoder
        // adds its encoder's delay and padding.
        const auto frames = loaded.sampleBuffer.getNumSamples();

        // 48000 file frames plus the guard frame make 48001; an MP3 may decode to more, never
        // fewer.
        if (file.hasFileExtension ("mp3"))
            EXPECT_GE (frames, 48001);
        else
            EXPECT_EQ (frames, 48001);

        for (int channel = 0; channel < channels; ++channel)
            EXPECT_EQ (loaded.sampleBuffer.getSample (channel, frames - 1), 0.0f);

        // Lossless files come back as the same tone, levelled by one gain.
        if (! c.lossy)
        {
            const auto source = makeTone (c.gains);
            // One ratio of channel 0's peaks over the first 48000 frames; since it is applied to
            // every channel, the channels must keep their relative levels, so 0.5 against -0.4
            // becomes 0.5g against -0.4g.
            const auto gain = loaded.sampleBuffer.getMagnitude (0, 0, 48000) / source.getMagnitude (0, 0, 48000);

            // Every 61st frame, 787 per channel, must lie within 1e-3 of the scaled source; ASSERT
            // stops at the first miss rather than logging hundreds.
            for (int channel = 0; channel < channels; ++channel)
                for (int i = 0; i < 48000; i += 61)
                    ASSERT_NEAR (loaded.sampleBuffer.getSample (channel, i), gain * source.getSample (channel, i), 1.0e-3f)
                        << "channel " << channel << " frame " << i;
        }
    }
}

TEST (SampleLoading, ChannelsAreKeptAndANearSilentOneIsRepaired)
{
    struct Case
    {
        const char* what;
        std::initializer_list<float> gains;
        std::vector<int> expectedSources;     // for every channel, the file channel it must hold
    };

    // 0.005 is 40 dB under 0.5 and is kept; 1.5e-4 is about 70 dB under it, so that channel is
    // replaced, and channel 2 at 0.3 is then expected to hold channel 0 as well.
    const Case cases[] = {
        { "stereo with a silent right channel plays its left on both sides", { 0.5f, 0.0f }, { 0, 0 } },
        { "stereo 40 dB apart is left alone", { 0.5f, 0.005f }, { 0, 1 } },
        { "three channels stay three", { 0.5f, -0.4f, 0.3f }, { 0, 1, 2 } },
        { "three channels, channel 1 70 dB down: 1 and 2 copy channel 0", { 0.5f, 1.5e-4f, 0.3f }, { 0, 0, 0 } },
    };

    ScratchFolder folder;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Written at 32 bits so the tiny gains are not lost to 16-bit rounding; every case
        // overwrites the same file name.
        const auto file = writeTone (folder, "channels.wav", 32, c.gains);
        VellumbraAudioProcessor processor;
        processor.loadSampleFile (file);

        const auto& sample = processor.playableSample->sampleBuffer;
        ASSERT_EQ (sample.getNumChannels(), (int) c.gains.size());

        // The channels differ only in gain, so a channel's source is told by its sign and level.
        const auto gains = std::vector<float> (c.gains);
        // Scale from file to loaded buffer, measured on the channel that must hold source channel
        // 0; for the silent-right case overall = s(0,1) / 0.5, and channel 1 must then equal
        // overall × 0.5, the same value as channel 0.
        const auto overall = sample.getSample (c.expectedSources[0], 1) / gains[(size_t) c.expectedSources[0]];

        for (int channel = 0; channel < sample.getNumChannels(); ++channel)
        {
            const auto expected = overall * gains[(size_t) c.expectedSources[(size_t) channel]];
            // Channels holding different sources differ by their gains' ratio, so 1e-6 tells them
            // apart; in the 40 dB case a copied right channel would be a hundred times too loud.
            EXPECT_NEAR (sample.getSample (channel, 1), expected, 1.0e-6f) << channel;
        }
    }
}

TEST (SampleLoading, OnlyTheLastExtensionLeavesTheName)
{
    ScratchFolder folder;
    const auto file = writeTone (folder, "bass.01.wav");

    VellumbraAudioProcessor processor;
    processor.loadSampleFile (file);

    // Only ".wav" is stripped; ".01" stays part of the name.
    EXPECT_EQ (processor.sampleName, "bass.01");
    EXPECT_EQ (processor.samplePath.get(), file.getFullPathName());
}

TEST (SampleLoading, AFileOfNoFramesInstallsASilentFrame)
{
    ScratchFolder folder;
    const auto file = folder.file ("nothing.wav");
    // Two channels of zero frames; the loader installs something for it rather than refusing it.
    ASSERT_TRUE (writeAudioFile (file, juce::AudioBuffer<float> (2, 0), rate));

    OfflineHost host;
    // Cleared first, so the true checked below can only come from this load.
    host.processor.presetModified = false;
    host.processor.loadSampleFile (file);

    const auto& loaded = *host.processor.playableSample;
    EXPECT_EQ (loaded.sampleBuffer.getNumChannels(), 2);
    // One frame per channel, the guard frame alone, with no loop and a start offset of 0.
    ASSERT_EQ (loaded.sampleBuffer.getNumSamples(), 1);
    EXPECT_EQ (loaded.sampleBuffer.getSample (0, 0), 0.0f);
    EXPECT_EQ (loaded.loopLength, 0);
    EXPECT_EQ (loaded.sampleStartOffset, 0);
    // With no frames to measure, the detected pitch is 0.
    EXPECT_EQ (host.processor.detectedPitchHz.load(), 0.0f);
    EXPECT_EQ (host.processor.sampleName, "nothing");
    EXPECT_EQ (host.processor.samplePath.get(), file.getFullPathName());
    EXPECT_TRUE (host.processor.presetModified.load());

    // The voices play silence (the saturation's tiny resting offset is kept out).
    host.makeOutputTransparent();
    // One note at frame 0 rendered for 4800 frames (100 ms at 48 kHz); the peak over all channels
    // must be exactly zero.
    const auto output = host.render (4800, { { 0, juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100) } });
    EXPECT_EQ (output.getMagnitude (0, 4800), 0.0f);
}

//==============================================================================
TEST (SampleLoading, FilesThatDoNotOpenOrLieInTheirHeaderChangeNothing)
{
    ScratchFolder folder;
    const auto good = writeTone (folder, "good.wav");
    const auto goodBytes = readBytes (good);
    // Offset of the fmt chunk id; its fields sit at fixed distances from it: +8 format tag, +10
    // channels, +12 sample rate.
    const auto fmt = findChunk (goodBytes, "fmt ");
    ASSERT_GT (fmt, 0);

    // Seeded, so the noise bytes are the same on every run.
    juce::Random random (3);
    juce::MemoryBlock garbage (4096);

    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) random.nextInt (256);

    // Each case makes its file from a sound WAV file's bytes (or other bytes) and names it.
    struct Case
    {
        const char* what;
        const char* fileName;
        std::function<bool (const juce::File&)> make;
    };

    // The writers capture the bytes by value, so each case owns its file contents.
    const auto withBytes = [] (juce::MemoryBlock bytes) { return [bytes] (const juce::File& f) { return f.replaceWithData (bytes.getData(), bytes.getSize()); }; };
    // Copies the sound file's bytes, lets the patch change the copy and returns a writer of it;
    // goodBytes itself stays untouched for the next case.
    const auto patched = [&goodBytes] (std::function<void (juce::MemoryBlock&)> patch)
    {
        auto bytes = goodBytes;
        patch (bytes);
        return [bytes] (const juce::File& f) { return f.replaceWithData (bytes.getData(), bytes.getSize()); };
    };

    auto nanSamples = makeHarmonicTone (300.0, rate, 48000);
    // One NaN at frame 30000 in an otherwise ordinary 300 Hz tone.
    nanSamples.setSample (0, 30000, std::numeric_limits<float>::quiet_NaN());

    // Each make returns whether it set the file up; for missing.wav it returns true without making
    // anything, so the load meets no file at all.
    const Case cases[] = {
        { "missing file", "missing.wav", [] (const juce::File&) { return true; } },
        { "folder", "folder.wav", [] (const juce::File& f) { return f.createDirectory().wasOk(); } },
        { "zero-length WAV", "empty.wav", withBytes ({}) },
        { "zero-length FLAC", "empty.flac", withBytes ({}) },
        { "zero-length Ogg", "empty.ogg", withBytes ({}) },
        { "zero-length MP3", "empty.mp3", withBytes ({}) },
        { "random bytes as WAV", "noise.wav", withBytes (garbage) },
        { "random bytes as AIFF", "noise.aif", withBytes (garbage) },
        { "random bytes as FLAC", "noise.flac", withBytes (garbage) },
        { "random bytes as Ogg", "noise.ogg", withBytes (garbage) },
        { "random bytes as MP3", "noise.mp3", withBytes (garbage) },
        { "a WAV named .m4a: no format claims it", "tone.m4a", withBytes (goodBytes) },
        { "a WAV named .wma: no Windows Media reader here", "tone.wma", withBytes (goodBytes) },
        { "WAV cut inside its format chunk", "header.wav", withBytes (juce::MemoryBlock (goodBytes.getData(), (size_t) fmt + 12)) },
        { "WAV claiming a 2 GHz rate", "fast.wav", patched ([fmt] (auto& b) { putLittleEndian32 (b, fmt + 12, 0x7fffffffu); }) },
        { "WAV claiming 65535 channels", "wide.wav", patched ([fmt] (auto& b) { b[fmt + 10] = (char) 0xff; b[fmt + 11] = (char) 0xff; }) },
        { "float WAV holding a value that is no number", "nan.wav",
          [&nanSamples] (const juce::File& f) { return writeAudioFile (f, nanSamples, rate, 32); } },
        { "a named pipe: opening it would wait for a writer for ever", "pipe.wav",
          [] (const juce::File& f) { return mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "WAV of 2881 channels, more bytes a frame than the reader can step over", "wide.wav",
          [] (const juce::File& f) { auto b = makeWav (2881, 16, 2); return f.replaceWithData (b.getData(), b.getSize()); } },
        { "WAV of 9 channels, more than a sample may have", "nine.wav",
          [] (const juce::File& f) { return writeAudioFile (f, makeHarmonicTone (300.0, rate, 4800, { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }), rate, 16); } },
        { "AIFF of 4 bits a sample: no whole byte a frame", "nibbles.aif", [] (const juce::File& f)
          {
              if (! writeAudioFile (f, makeHarmonicTone (300.0, rate, 4800), rate, 16))
                  return false;
              auto bytes = readBytes (f);
              const auto comm = findChunk (bytes, "COMM");
              // The COMM body holds channels (2 bytes), frame count (4), then the sample size at
              // +14, big-endian; 0 and 4 make it 4 bits.
              bytes[comm + 14] = 0;
              bytes[comm + 15] = 4;
              return comm > 0 && f.replaceWithData (bytes.getData(), bytes.getSize());
          } },
        { "Ogg cut before its first complete audio page", "cut.ogg", [] (const juce::File& f)
          {
              if (! writeAudioFile (f, makeHarmonicTone (300.0, rate, 48000), rate))
                  return false;
              const auto bytes = readBytes (f);
              // Only 40 bytes from the start of the first audio page survive, so no audio page is
              // whole.
              return f.replaceWithData (bytes.getData(), (size_t) firstAudioPage (bytes) + 40);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.file (c.fileName);
        ASSERT_TRUE (c.make (file));

        OfflineHost host;
        // The good file is loaded first so a refusal has something to keep; before.version proves
        // that load took.
        host.processor.loadSampleFile (good);
        const SampleState before (host.processor);
        // presetModified is cleared after the good load and compared against this second snapshot,
        // so a refused load must not set it again.
        host.processor.presetModified = false;
        const SampleState unmodified (host.processor);

        host.processor.loadSampleFile (file);

        // The frames pointer is part of the comparison, so the same buffer must still be
        // installed, not merely an equal one.
        EXPECT_TRUE (SampleState (host.processor) == unmodified);
        EXPECT_EQ (before.version, 2);
    }
}

//==============================================================================
TEST (SampleLoading, FilesCutShortOrClaimingMoreLoadWhatTheirBytesHold)
{
    ScratchFolder folder;
    const auto goodBytes = readBytes (writeTone (folder, "good.wav"));   // 1 s, mono, 16 bits
    const auto data = findChunk (goodBytes, "data");
    ASSERT_GT (data, 0);

    // Writes the whole file beside the case's file, then copies only the first half of its bytes,
    // header included, into the case's file.
    const auto cut = [] (const char* extension, int bits, int frames = 48000)
    {
        return [extension, bits, frames] (const juce::File& f)
        {
            const auto whole = f.getSiblingFile (juce::String ("whole") + extension);

            if (! writeAudioFile (whole, makeHarmonicTone (300.0, rate, frames), rate, bits))
                return false;

            const auto bytes = readBytes (whole);
            return f.replaceWithData (bytes.getData(), bytes.getSize() / 2);
        };
    };

    // A FLAC stream of the given frames whose stream info then claims far more:
    // claimedFrames, or claimedFramesPerByte for each byte of the stream written.
    const auto lyingFlac = [] (std::initializer_list<float> gains, int frames, juce::uint64 claimedFrames,
                               juce::uint64 claimedFramesPerByte = 0)
    {
        // The gains are copied into a vector because the initializer_list's array would not
        // outlive this call, while the lambda does.
        return [gains = std::vector<float> (gains), frames, claimedFrames, claimedFramesPerByte] (const juce::File& f)
        {
            juce::AudioBuffer<float> tone ((int) gains.size(), frames);

            // Each channel is its own 300 Hz tone at its own gain.
            for (int c = 0; c < tone.getNumChannels(); ++c)
                tone.copyFrom (c, 0, makeHarmonicTone (300.0, rate, frames, { gains[(size_t) c] }), 0, 0, frames);

            if (! writeAudioFile (f, tone, rate, 16))
                return false;

            // 36 bits of frame count: the low 4 bits of byte 21, then bytes 22 to 25.
            auto bytes = readBytes (f);
            // Either a fixed claim or a number per byte of the file as written, so the claim
            // scales with the real compressed size.
            const auto claim = claimedFramesPerByte > 0 ? (juce::uint64) bytes.getSize() * claimedFramesPerByte : claimedFrames;
            // Keeps byte 21's high nibble, the end of the bits-per-sample field, and puts the
            // claim's bits 32 to 35 in its low nibble; 0xfffffffff gives nibble f here and
            // 0xffffffff below.
            bytes[21] = (char) ((bytes[21] & 0xf0) | (int) ((claim >> 32) & 0x0f));
            putBigEndian32 (bytes, 22, (juce::uint32) claim);
            return f.replaceWithData (bytes.getData(), bytes.getSize());
        };
    };

    // Thirty seconds of digital silence before a tone: far more frames per
    // byte than music, which a claim of that many is checked against.
    auto lateTone = makeHarmonicTone (300.0, rate, 30 * 48000 + 4800);
    // 30 s plus 0.1 s is 1,444,800 frames, of which the first 1,440,000 are cleared.
    lateTone.clear (0, 0, 30 * 48000);

    struct Case
    {
        const char* what;
        const char* fileName;
        std::function<bool (const juce::File&)> make;
        int minFrames, maxFrames;
    };

    // The half-WAV bounds run from its bytes less 44 for a header, at two bytes a frame, up to all
    // its bytes at two a frame. The 4 GB claim must still give all 48000 frames and no more than
    // the file's bytes could hold. Every FLAC claim must load exactly the frames written;
    // 164000000 frames at 48 kHz is about 57 minutes. The 11-minute WAV at 8 kHz has 5,280,000
    // frames, of which 4,800,000 load.
    const Case cases[] = {
        { "WAV cut to half its length", "half.wav",
          [&] (const juce::File& f) { return f.replaceWithData (goodBytes.getData(), goodBytes.getSize() / 2); },
          (int) (goodBytes.getSize() / 2 - 44) / 2, (int) goodBytes.getSize() / 4 },
        { "WAV claiming 4 GB of data", "huge.wav", [&] (const juce::File& f)
          {
              auto bytes = goodBytes;
              putLittleEndian32 (bytes, data + 4, 0xfffffff0u);
              return f.replaceWithData (bytes.getData(), bytes.getSize());
          },
          48000, (int) goodBytes.getSize() / 2 },
        { "AIFF cut to half its length", "half.aif", cut (".aif", 16), 23900, 24100 },
        { "24-bit AIFF cut to half its length", "half24.aif", cut (".aif", 24), 23900, 24100 },
        { "Ogg cut to half its length", "half.ogg", cut (".ogg", 16, 192000), 60000, 130000 },
        { "MP3 cut to half its length", "half.mp3", cut (".mp3", 16), 16000, 32000 },
        { "FLAC claiming more frames than its bytes can hold", "claims.flac", lyingFlac ({ 0.5f }, 4800, 0x7fff0000u), 4800, 4800 },
        { "FLAC claiming more frames than an int counts", "overflow.flac", lyingFlac ({ 0.5f }, 4800, 0xfffffffffull), 4800, 4800 },
        { "stereo FLAC claiming 57 minutes", "long.flac", lyingFlac ({ 0.5f, -0.3f }, 48000, 164000000u), 48000, 48000 },
        // Fewer frames a byte than the plausible number of values, but twice as many values.
        { "stereo FLAC claiming 48 frames a byte", "dense.flac",
          lyingFlac ({ 0.5f, -0.3f }, 48000, 0, SampleFileReader::plausibleValuesPerCompressedByte * 3 / 4), 48000, 48000 },
        { "FLAC of 30 s of silence, then a tone", "late.flac",
          [&lateTone] (const juce::File& f) { return writeAudioFile (f, lateTone, rate, 16); },
          lateTone.getNumSamples(), lateTone.getNumSamples() },
        { "WAV of 11 minutes: its first 10 load", "long.wav",
          [] (const juce::File& f) { return writeAudioFile (f, makeHarmonicTone (300.0, 8000.0, 11 * 60 * 8000), 8000.0, 16); },
          10 * 60 * 8000, 10 * 60 * 8000 },
        { "WAV of 8 channels", "eight.wav",
          [] (const juce::File& f) { return writeAudioFile (f, makeHarmonicTone (300.0, rate, 4800, { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }), rate, 16); },
          4800, 4800 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.file (c.fileName);
        ASSERT_TRUE (c.make (file));

        OfflineHost host;
        host.processor.loadSampleFile (file);
        const auto& sample = *host.processor.playableSample;

        EXPECT_EQ (host.processor.sampleName, file.getFileNameWithoutExtension());
        // Only bounds are checked, since how much of a cut compressed file decodes depends on each
        // decoder.
        EXPECT_GE (sample.getLength(), c.minFrames);
        EXPECT_LE (sample.getLength(), c.maxFrames);
        // A peak over all channels above 0.1 shows real audio was installed, not silence.
        EXPECT_GT (sample.sampleBuffer.getMagnitude (0, sample.getLength()), 0.1f);
    }
}

//==============================================================================
TEST (SampleLoading, ALoadRestartsSoundingNotesAtTheNewStart)
{
    ScratchFolder folder;
    auto delayed = makeHarmonicTone (300.0, rate, 48000);
    delayed.clear (0, 0, 4800);   // 100 ms of silence before the tone
    const auto file = folder.file ("delayed.wav");
    ASSERT_TRUE (writeAudioFile (file, delayed, rate, 24));

    OfflineHost host;
    // Full sustain keeps the note sounding through the 9600 frames, so it is still active and past
    // frame 9000 when the load arrives.
    host.setParameter ("sustain", 100.0f);
    host.render (9600, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });
    ASSERT_TRUE (host.voice (0).active);
    ASSERT_GT (host.voice (0).position, 9000.0);

    host.processor.loadSampleFile (file);

    // The tone's first frame above -50 dB is its second frame after the silence.
    EXPECT_EQ (host.processor.playableSample->sampleStartOffset, 4801 - 48);
    EXPECT_TRUE (host.voice (0).active);
    EXPECT_EQ (host.voice (0).note, 60);
    // The voice keeps its note and jumps to the start offset, 4753, rather than keeping its old
    // position past 9000.
    EXPECT_EQ (host.voice (0).position, 4801.0 - 48.0);

    // Its envelope starts again from silence, not from the sustain level it had reached.
    auto envelope = host.voice (0).envelope;
    // A copy of the envelope, so reading it does not advance the voice's own; its first value must
    // be near zero.
    EXPECT_LT (envelope.getNextSample(), 0.01f);
}

//==============================================================================
TEST (SampleLoading, SwappingSamplesWhileNotesRenderKeepsEverySampleWhole)
{
    ScratchFolder folder;
    const auto monoFile = folder.file ("mono.wav");
    const auto stereoFile = folder.file ("stereo.flac");
    // Mono 16-bit WAV at 22050 Hz and stereo 24-bit FLAC at 44100 Hz; each rate in the map below
    // belongs to one shape, and each count includes the guard frame.
    ASSERT_TRUE (writeAudioFile (monoFile, makeHarmonicTone (300.0, 22050.0, 15435), 22050.0, 16));
    ASSERT_TRUE (writeAudioFile (stereoFile, makeHarmonicTone (225.0, 44100.0, 52920, { 0.5f, -0.4f }), 44100.0, 24));

    // Every sample that can be installed, told apart by rate: channels and frames.
    const std::map<double, std::pair<int, int>> shapes {
        { 48000.0, { 1, 72001 } },      // the built-in sample
        { 22050.0, { 1, 15436 } },
        { 44100.0, { 2, 52921 } },
        { 32000.0, { 1, 32001 } },
    };

    OfflineHost host;
    host.setParameter ("infLoop", 1.0f);
    host.setParameter ("sustain", 100.0f);

    constexpr int swaps = 8;
    std::atomic<bool> loaderDone { false };

    // Each of the 8 swaps is two installs: a file, alternating mono and stereo, then a 32 kHz tone
    // built in memory.
    std::thread loader ([&]
    {
        for (int i = 0; i < swaps; ++i)
        {
            host.processor.loadSampleFile (i % 2 == 0 ? monoFile : stereoFile);
            // withGuardFrame adds the guard frame here, as the file loader does, so 32000 frames
            // become the map's 32001.
            host.processor.prepareAndInstallSample (withGuardFrame (makeHarmonicTone (180.0, 32000.0, 32000)), 32000.0,
                                                    { "synthesised", 12, {}, true });
        }

        // Set only after the last install, so the final blocks of the audio loop see the final
        // sample.
        loaderDone = true;
    });

    // The editor reads the path on its own thread, without sampleLock.
    std::atomic<int> unknownPaths { 0 };

    std::thread editor ([&]
    {
        while (! loaderDone)
        {
            const auto path = host.processor.samplePath.get();

            // Any other value, such as a mix of two paths, is counted; an empty path is accepted
            // alongside the two files.
            if (! (path.isEmpty() || path == monoFile.getFullPathName() || path == stereoFile.getFullPathName()))
                ++unknownPaths;

            std::this_thread::yield();
        }
    });

    int blocks = 0, torn = 0;
    auto finite = true;

    // Runs until the loader is done and at least 10 blocks have rendered, so the checks happen
    // even if loading finishes first.
    while (! loaderDone || blocks < 10)
    {
        juce::MidiBuffer midi;

        // Every 8 blocks a note on at frame 17, released 5 blocks later at frame 300, one note
        // number higher each time through 40 to 63.
        if (blocks % 8 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + (blocks / 8) % 24, (juce::uint8) 100), 17);
        if (blocks % 8 == 5)
            midi.addEvent (juce::MidiMessage::noteOff (1, 40 + (blocks / 8) % 24), 300);

        const auto output = host.processOneBlock (512, midi);
        // Only channel 0 of each 512-frame block is checked for NaN or infinity.
        finite = finite && std::isfinite (output.getMagnitude (0, 0, 512));

        // What the voices see between two spans: a sample with its own loop, start and rate.
        {
            // Held under sampleLock so the check sees one install as a whole, as the voices do
            // between spans.
            const juce::ScopedLock lock (host.processor.sampleLock);
            const auto& s = *host.processor.playableSample;
            const auto shape = shapes.find (s.sourceSampleRate);
            // An unknown rate already counts as torn; otherwise the shape, the loop copy
            // (loopLength + 1 frames, its first equal to the frame at loopStart) and the start
            // offset must all agree.
            const auto whole = shape != shapes.end()
                && s.sampleBuffer.getNumChannels() == shape->second.first
                && s.sampleBuffer.getNumSamples() == shape->second.second
                && s.loopLength > 0
                && s.loopBuffer.getNumChannels() == s.sampleBuffer.getNumChannels()
                && s.loopBuffer.getNumSamples() == s.loopLength + 1
                && s.loopBuffer.getSample (0, 0) == s.sampleBuffer.getSample (0, s.loopStart)
                && s.sampleStartOffset >= 0 && s.sampleStartOffset < s.sampleBuffer.getNumSamples();
            torn += whole ? 0 : 1;
        }

        ++blocks;
    }

    loader.join();
    editor.join();

    EXPECT_EQ (torn, 0);
    EXPECT_EQ (unknownPaths.load(), 0);
    EXPECT_TRUE (finite);
    // 1 for the built-in sample plus 2 per swap: 17.
    EXPECT_EQ (host.processor.sampleVersion, 1 + 2 * swaps);
    // The last install is the synthesised tone, so its name stays.
    EXPECT_EQ (host.processor.sampleName, "synthesised");
}
