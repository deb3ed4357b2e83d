// Loading sample files and embedded streams whose headers claim more than
// their bytes hold: each must be refused or loaded as what it really holds,
// quickly and without a buffer of the claimed size. The counters give the
// installed sample's frames and its size in MB.

#include "processor/VellumbraAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr double sampleRate = 48000.0;

    juce::AudioBuffer<float> stereoTone (int frames)
    {
        juce::AudioBuffer<float> tone (2, frames);
        const auto omega = juce::MathConstants<double>::twoPi * 220.0 / sampleRate;

        for (int i = 0; i < frames; ++i)
        {
            tone.setSample (0, i, (float) (0.5 * std::sin (omega * i)));
            tone.setSample (1, i, (float) (0.3 * std::sin (1.5 * omega * i)));
        }

        return tone;
    }

    /** A 16-bit stereo FLAC stream of one second whose stream info claims claimedFrames. */
    juce::MemoryBlock lyingFlac (juce::uint32 claimedFrames)
    {
        juce::MemoryBlock flac;
        {
            juce::FlacAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (flac, false),
                                                                                     sampleRate, 2, 16, {}, 5));
            const auto tone = stereoTone ((int) sampleRate);
            writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
        }

        auto* bytes = static_cast<juce::uint8*> (flac.getData());
        bytes[21] &= 0xf0;

        for (int i = 0; i < 4; ++i)
            bytes[22 + i] = (juce::uint8) (claimedFrames >> (8 * (3 - i)));

        return flac;
    }

    /** A 24-bit stereo WAV file of ten seconds cut to a tenth of its bytes. */
    juce::MemoryBlock truncatedWav()
    {
        juce::MemoryBlock wav;
        {
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (wav, false),
                                                                                     sampleRate, 2, 24, {}, 0));
            const auto tone = stereoTone (10 * (int) sampleRate);
            writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
        }

        wav.setSize (wav.getSize() / 10);
        return wav;
    }

    struct ScratchFile
    {
        explicit ScratchFile (const juce::MemoryBlock& bytes, const char* extension)
            : file (juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getNonexistentChildFile ("vellumbra-hostile", extension, false))
        {
            file.replaceWithData (bytes.getData(), bytes.getSize());
        }

        ~ScratchFile()      { file.deleteFile(); }

        juce::File file;
    };

    void reportInstalled (benchmark::State& state, const VellumbraAudioProcessor& processor)
    {
        const auto& sample = processor.playableSample->sampleBuffer;
        state.counters["frames"] = sample.getNumSamples() - 1;
        state.counters["MB"] = (double) sample.getNumSamples() * sample.getNumChannels() * sizeof (float) / 1.0e6;
    }

    template <typename Load>
    void runLoads (benchmark::State& state, Load&& load)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        std::unique_ptr<VellumbraAudioProcessor> processor;

        for (auto _ : state)
        {
            state.PauseTiming();
            processor = std::make_unique<VellumbraAudioProcessor>();
            state.ResumeTiming();
            load (*processor);
        }

        reportInstalled (state, *processor);
    }
}

// A FLAC file of one second claiming 164 M frames (57 minutes at 48 kHz).
static void loadFlacFileClaiming57Minutes (benchmark::State& state)
{
    const ScratchFile flac (lyingFlac (164000000u), ".flac");
    runLoads (state, [&] (VellumbraAudioProcessor& p) { p.loadSampleFile (flac.file); });
}

// A WAV file of ten seconds cut to its first second.
static void loadTruncatedWavFile (benchmark::State& state)
{
    const ScratchFile wav (truncatedWav(), ".wav");
    runLoads (state, [&] (VellumbraAudioProcessor& p) { p.loadSampleFile (wav.file); });
}

// An embedded FLAC stream of one second claiming 46 M frames (92 M values, 16 minutes).
static void loadEmbeddedFlacClaiming16Minutes (benchmark::State& state)
{
    const auto flac = lyingFlac (46080000u);
    runLoads (state, [&] (VellumbraAudioProcessor& p) { p.loadSampleFromFlacData (flac, "lying"); });
}

// An embedded FLAC stream of one second claiming 30 s, as much as is ever embedded.
static void loadEmbeddedFlacClaiming30Seconds (benchmark::State& state)
{
    const auto flac = lyingFlac (1440000u);
    runLoads (state, [&] (VellumbraAudioProcessor& p) { p.loadSampleFromFlacData (flac, "lying"); });
}

BENCHMARK (loadFlacFileClaiming57Minutes)->Unit (benchmark::kMillisecond)->Iterations (2);
BENCHMARK (loadTruncatedWavFile)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (loadEmbeddedFlacClaiming16Minutes)->Unit (benchmark::kMillisecond)->Iterations (2);
BENCHMARK (loadEmbeddedFlacClaiming30Seconds)->Unit (benchmark::kMillisecond)->Iterations (10);
