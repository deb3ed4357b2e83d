#include "processor/VellumbraAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int thirtySeconds = 30 * 48000;

    /** 30 s of stereo sound that does not compress away: tones with a little noise. */
    juce::AudioBuffer<float> makeLongStereoSample()
    {
        juce::AudioBuffer<float> sample (2, thirtySeconds + 1);
        juce::Random random (7);

        for (int i = 0; i <= thirtySeconds; ++i)
        {
            const auto t = i / sampleRate;
            const auto tone = 0.4 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                            + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 331.0 * t);
            sample.setSample (0, i, (float) tone + 0.05f * (random.nextFloat() - 0.5f));
            sample.setSample (1, i, (float) -tone + 0.05f * (random.nextFloat() - 0.5f));
        }

        return sample;
    }

    void install (VellumbraAudioProcessor& processor, const juce::AudioBuffer<float>& sample)
    {
        processor.prepareAndInstallSample (sample, sampleRate, { "long", 12, {}, true });
    }

    // getStateInformation of a sample saved for the first time: FLAC
    // encoding, enciphering and the base-64 text.
    void getStateFirstTime (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        VellumbraAudioProcessor processor;
        const auto sample = makeLongStereoSample();
        juce::MemoryBlock block;

        for (auto _ : state)
        {
            state.PauseTiming();
            install (processor, sample);     // a new sample version: the caches are cold
            state.ResumeTiming();

            processor.getStateInformation (block);
        }

        state.counters["block_MB"] = (double) block.getSize() / 1.0e6;
    }

    /** An instrument playing the long sample, and the state block it saves. */
    struct InstrumentWithLongSample
    {
        InstrumentWithLongSample()
        {
            install (processor, makeLongStereoSample());
            processor.getStateInformation (block);
        }

        juce::ScopedJuceInitialiser_GUI juce;
        VellumbraAudioProcessor processor;
        juce::MemoryBlock block;
    };

    // getStateInformation of the same sample again: the finished text is reused.
    void getStateCached (benchmark::State& state)
    {
        InstrumentWithLongSample instrument;

        for (auto _ : state)
            instrument.processor.getStateInformation (instrument.block);

        state.counters["block_MB"] = (double) instrument.block.getSize() / 1.0e6;
    }

    // setStateInformation of that block: parsing, deciphering, FLAC decoding
    // and installing the sample.
    void setState (benchmark::State& state)
    {
        InstrumentWithLongSample instrument;

        for (auto _ : state)
            instrument.processor.setStateInformation (instrument.block.getData(), (int) instrument.block.getSize());
    }

    // The longest time a thread standing in for the audio thread waits for
    // sampleLock while a state save encodes the long sample. The stand-in
    // takes the lock every 250 us, as the renderer takes it for every span.
    void audioThreadWaitDuringSave (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        VellumbraAudioProcessor processor;
        const auto sample = makeLongStereoSample();
        juce::MemoryBlock block;
        double longestWaitMs = 0.0;

        for (auto _ : state)
        {
            install (processor, sample);     // a new sample version: the save encodes it
            std::atomic<bool> saving { true };

            std::thread audioThread ([&]
            {
                while (saving.load())
                {
                    // Only a lock held by someone else counts, so that the
                    // stand-in being descheduled is not taken for a wait.
                    if (processor.sampleLock.tryEnter())
                    {
                        processor.sampleLock.exit();
                    }
                    else
                    {
                        const auto start = std::chrono::steady_clock::now();
                        processor.sampleLock.enter();
                        const std::chrono::duration<double, std::milli> waited = std::chrono::steady_clock::now() - start;
                        processor.sampleLock.exit();
                        longestWaitMs = juce::jmax (longestWaitMs, waited.count());
                    }

                    std::this_thread::sleep_for (std::chrono::microseconds (250));
                }
            });

            processor.getStateInformation (block);
            saving = false;
            audioThread.join();
        }

        state.counters["longest_wait_ms"] = longestWaitMs;
    }
}

BENCHMARK (getStateFirstTime)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (getStateCached)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (setState)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (audioThreadWaitDuringSave)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);
