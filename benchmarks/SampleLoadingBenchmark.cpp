#include "processor/sample/InfiniteLoop.h"
#include "processor/sample/SampleFileReader.h"
#include "processor/sample/SamplePreparation.h"
#include "processor/VellumbraAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

namespace
{
    constexpr double sampleRate = 48000.0;

    /**
        Stereo 24-bit WAV files of a given length at 48 kHz, written once per
        run into the temporary folder and deleted at exit: a 110 Hz tone with
        its partials, fading slowly, a little quieter on the right.
    */
    class BenchmarkFiles
    {
    public:
        ~BenchmarkFiles()
        {
            for (auto& [seconds, file] : files)
                file.deleteFile();
        }

        const juce::File& get (int seconds)
        {
            auto& file = files[seconds];

            if (file == juce::File())
            {
                file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getNonexistentChildFile ("vellumbra-benchmark-" + juce::String (seconds) + "s", ".wav", false);
                write (file, seconds);
            }

            return file;
        }

    private:
        static void write (const juce::File& file, int seconds)
        {
            const auto frames = (int) (seconds * sampleRate);
            juce::AudioBuffer<float> tone (2, frames);
            const auto omega = juce::MathConstants<double>::twoPi * 110.0 / sampleRate;

            for (int i = 0; i < frames; ++i)
            {
                const auto x = (std::sin (omega * i) + 0.35 * std::sin (2.0 * omega * i) + 0.12 * std::sin (3.0 * omega * i))
                               * 0.4 * std::exp (-0.05 * i / sampleRate);
                tone.setSample (0, i, (float) x);
                tone.setSample (1, i, (float) (0.8 * x));
            }

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(),
                                                                                 sampleRate, 2, 24, {}, 0));
            writer->writeFromAudioSampleBuffer (tone, 0, frames);
        }

        std::map<int, juce::File> files;
    };

    BenchmarkFiles benchmarkFiles;

    juce::AudioBuffer<float> decodedSample (int seconds)
    {
        auto decoded = SampleFileReader::readFile (benchmarkFiles.get (seconds));
        return std::move (decoded->sample);
    }

    void setSecondsOfAudio (benchmark::State& state)
    {
        state.counters["audio_seconds"] = (double) state.range (0);
    }

    //==============================================================================
    // The whole road of a file: decode, channel repair, level, pitch, loop,
    // start frame and install, as loadSampleFile runs it on the message thread.
    void loadSampleFile (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        VellumbraAudioProcessor processor;
        const auto& file = benchmarkFiles.get ((int) state.range (0));

        for (auto _ : state)
            processor.loadSampleFile (file);

        setSecondsOfAudio (state);
    }

    // Each step on its own, to show where the time goes.
    void readSampleFile (benchmark::State& state)
    {
        const auto& file = benchmarkFiles.get ((int) state.range (0));

        for (auto _ : state)
            benchmark::DoNotOptimize (SampleFileReader::readFile (file));

        setSecondsOfAudio (state);
    }

    void normaliseSampleLevel (benchmark::State& state)
    {
        auto sample = decodedSample ((int) state.range (0));

        for (auto _ : state)
            SamplePreparation::normaliseSampleLevel (sample, sampleRate);

        setSecondsOfAudio (state);
    }

    void detectPitch (benchmark::State& state)
    {
        const auto sample = decodedSample ((int) state.range (0));

        for (auto _ : state)
            benchmark::DoNotOptimize (SamplePreparation::detectPitch (sample, sampleRate));

        setSecondsOfAudio (state);
    }

    void buildInfiniteLoop (benchmark::State& state)
    {
        const auto sample = decodedSample ((int) state.range (0));
        const auto pitch = SamplePreparation::detectPitch (sample, sampleRate);

        for (auto _ : state)
        {
            juce::AudioBuffer<float> loop;
            int loopStart = 0, loopLength = 0;
            InfiniteLoop::buildInfiniteLoop (sample, sampleRate, pitch, loop, loopStart, loopLength);
            benchmark::DoNotOptimize (loopLength);
        }

        setSecondsOfAudio (state);
    }

    // Done before the lock is taken; shown to size what it would add inside it.
    void findSampleStart (benchmark::State& state)
    {
        const auto sample = decodedSample ((int) state.range (0));

        for (auto _ : state)
            benchmark::DoNotOptimize (SamplePreparation::findSampleStart (sample, sampleRate));

        setSecondsOfAudio (state);
    }

    //==============================================================================
    // How long the install holds sampleLock, with sixteen notes sounding to be
    // restarted. Two prepared samples take turns; the one handed back is kept
    // rather than freed, as its storage is freed after the lock in real use.
    // The time covers the whole call (also the moves in and out of it), so it
    // is an upper bound of the time the audio thread can be kept waiting.
    void sampleLockHeldByInstall (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        VellumbraAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (sampleRate, 512);
        processor.prepareToPlay (sampleRate, 512);

        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;

        for (int note = 0; note < 16; ++note)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + note, (juce::uint8) 100), 0);

        processor.processBlock (block, midi);

        PlayableSample prepared;
        prepared.sampleBuffer = decodedSample ((int) state.range (0));
        prepared.sourceSampleRate = sampleRate;
        InfiniteLoop::buildInfiniteLoop (prepared.sampleBuffer, sampleRate, 110.0f, prepared.loopBuffer, prepared.loopStart, prepared.loopLength);
        PlayableSample::Ptr spare = std::make_shared<const PlayableSample> (std::move (prepared));

        const VellumbraAudioProcessor::NewSampleInfo info { "benchmark", 12, "/tmp/benchmark.wav", true };

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            spare = processor.installPreparedSample (std::move (spare), info);
            const auto end = std::chrono::steady_clock::now();
            state.SetIterationTime (std::chrono::duration<double> (end - start).count());
        }

        setSecondsOfAudio (state);
    }
}

BENCHMARK (loadSampleFile)->Arg (10)->Arg (60)->Unit (benchmark::kMillisecond);
BENCHMARK (readSampleFile)->Arg (10)->Arg (60)->Unit (benchmark::kMillisecond);
BENCHMARK (normaliseSampleLevel)->Arg (10)->Arg (60)->Unit (benchmark::kMillisecond);
BENCHMARK (detectPitch)->Arg (10)->Arg (60)->Unit (benchmark::kMillisecond);
BENCHMARK (buildInfiniteLoop)->Arg (10)->Arg (30)->Arg (60)->Unit (benchmark::kMillisecond);
BENCHMARK (findSampleStart)->Arg (10)->Arg (60)->Unit (benchmark::kMillisecond);
BENCHMARK (sampleLockHeldByInstall)->Arg (10)->Arg (60)->UseManualTime()->Unit (benchmark::kMicrosecond);
