#include "processor/VellumbraAudioProcessor.h"

#include <benchmark/benchmark.h>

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
}

BENCHMARK (getStateFirstTime)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (getStateCached)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (setState)->Unit (benchmark::kMillisecond)->UseRealTime();
