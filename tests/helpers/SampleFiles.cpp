/*
 * Helpers for tests that need real sample files. ScratchFolder owns a unique temporary folder and
 * deletes it with everything in it. writeAudioFile picks an encoder from the file extension, using
 * LAME for MP3 and a JUCE audio format for the rest. makeHarmonicTone and withGuardFrame build the
 * signals that are written or installed.
 */
#include "SampleFiles.h"

#include "TemporaryFolder.h"

#include <lame/lame.h>

#include <vector>

ScratchFolder::ScratchFolder()
    : folder (createUniqueTemporaryFolder ("vellumbra-test-"))
{
}

ScratchFolder::~ScratchFolder()
{
    folder.deleteRecursively();
}

namespace
{
    // Accepts only mono or stereo. It encodes at a constant 192 kbit/s, at the input rate, with no
    // VBR header frame.
    bool writeMp3 (const juce::File& file, const juce::AudioBuffer<float>& frames, double sampleRate)
    {
        const auto channels = frames.getNumChannels();
        const auto numFrames = frames.getNumSamples();

        if (channels < 1 || channels > 2)
            return false;

        auto* lame = lame_init();
        lame_set_num_channels (lame, channels);
        lame_set_in_samplerate (lame, (int) sampleRate);
        lame_set_out_samplerate (lame, (int) sampleRate);
        lame_set_mode (lame, channels == 1 ? MONO : STEREO);
        lame_set_brate (lame, 192);
        lame_set_bWriteVbrTag (lame, 0);

        // For 48000 frames this gives 60000 + 14400 = 74400 bytes, with room left for the flush.
        std::vector<unsigned char> encoded ((size_t) numFrames * 5 / 4 + 7200 * 2);
        auto bytes = -1;

        if (lame_init_params (lame) >= 0)
        {
            // The right-channel pointer is channel 0 again for mono input, since channels - 1 is
            // then 0.
            bytes = lame_encode_buffer_ieee_float (lame, frames.getReadPointer (0), frames.getReadPointer (channels - 1),
                                                   numFrames, encoded.data(), (int) encoded.size());

            if (bytes >= 0)
            {
                // The flush appends after the bytes already encoded; a negative result marks the
                // whole encode as failed.
                const auto flushed = lame_encode_flush (lame, encoded.data() + bytes, (int) encoded.size() - bytes);
                bytes = flushed >= 0 ? bytes + flushed : -1;
            }
        }

        lame_close (lame);
        // The encoder is closed on every path. Zero bytes counts as failure, like a write error.
        return bytes > 0 && file.replaceWithData (encoded.data(), (size_t) bytes);
    }

    std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
    {
        // Compared in lower case, so ".WAV" and ".Aiff" also match; any other extension gives
        // null.
        const auto extension = file.getFileExtension().toLowerCase();

        if (extension == ".wav")                          return std::make_unique<juce::WavAudioFormat>();
        if (extension == ".aif" || extension == ".aiff")  return std::make_unique<juce::AiffAudioFormat>();
        if (extension == ".flac")                         return std::make_unique<juce::FlacAudioFormat>();
        if (extension == ".ogg")                          return std::make_unique<juce::OggVorbisAudioFormat>();
        return {};
    }
}

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& frames, double sampleRate, int bits)
{
    // MP3 goes to the LAME path before the lookup, because formatFor has no entry for it.
    if (file.hasFileExtension ("mp3"))
        return writeMp3 (file, frames, sampleRate);

    auto format = formatFor (file);

    if (format == nullptr)
        return false;

    // JUCE's file output stream writes after any existing content, so the old file is deleted
    // first.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    // The Ogg writer's quality index picks a bit rate; the others ignore it.
    const auto quality = format->getQualityOptions().isEmpty() ? 0 : format->getQualityOptions().size() - 1;
    // If writer creation fails, the stream is still owned by the unique_ptr and freed on return.
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate,
                                                                             (unsigned int) frames.getNumChannels(),
                                                                             bits, {}, quality));
    if (writer == nullptr)
        return false;

    // Released only once the writer exists; the writer deletes the stream when it is destroyed.
    stream.release();   // the writer owns it now
    return writer->writeFromAudioSampleBuffer (frames, 0, frames.getNumSamples());
}

// The tone is a fundamental plus its second and third harmonics at 0.35 and 0.12, with exponential
// decay. There is one channel per gain. With decayPerSecond = 2, the level after 0.5 s is e^-1,
// about 0.37.
juce::AudioBuffer<float> makeHarmonicTone (double fundamentalHz, double sampleRate, int frames,
                                           std::initializer_list<float> channelGains, double decayPerSecond)
{
    juce::AudioBuffer<float> tone ((int) channelGains.size(), frames);
    const auto omega = juce::MathConstants<double>::twoPi * fundamentalHz / sampleRate;

    for (int i = 0; i < frames; ++i)
    {
        const auto x = (std::sin (omega * i) + 0.35 * std::sin (2.0 * omega * i) + 0.12 * std::sin (3.0 * omega * i))
                       * std::exp (-decayPerSecond * i / sampleRate);
        auto channel = 0;

        for (auto gain : channelGains)
            tone.setSample (channel++, i, (float) (gain * x));
    }

    return tone;
}

// Copies the frames and appends one frame of silence, left zero by clear().
juce::AudioBuffer<float> withGuardFrame (const juce::AudioBuffer<float>& frames)
{
    juce::AudioBuffer<float> sample (frames.getNumChannels(), frames.getNumSamples() + 1);
    sample.clear();

    for (int channel = 0; channel < frames.getNumChannels(); ++channel)
        sample.copyFrom (channel, 0, frames, channel, 0, frames.getNumSamples());

    return sample;
}
