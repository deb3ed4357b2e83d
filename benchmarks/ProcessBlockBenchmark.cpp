#include "processor/VellumbraAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // processBlock at 48 kHz in 512-sample blocks with a number of notes held
    // (restarted when they reach the sample's end, so every voice always sounds).
    // "cpu_per_audio_second" is the share of one core the instrument needs.
    void processBlockWithHeldNotes (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        VellumbraAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        auto* sustain = processor.valueTreeState.getParameter ("sustain");
        sustain->setValueNotifyingHost (1.0f);

        const auto notes = (int) state.range (0);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int i = 0; i < notes; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + i, (juce::uint8) 100), 0);

        processor.processBlock (buffer, midi);
        midi.clear();

        for (auto _ : state)
        {
            // Keep the notes sounding: restart them when they reach the end of the sample.
            if (processor.voiceEngine.countSoundingVoices() < notes)
                for (int i = 0; i < notes; ++i)
                {
                    midi.addEvent (juce::MidiMessage::noteOff (1, 36 + i), 0);
                    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + i, (juce::uint8) 100), 0);
                }

            processor.processBlock (buffer, midi);
            midi.clear();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.SetItemsProcessed (state.iterations() * blockSize);
        state.counters["cpu_per_audio_second"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

BENCHMARK (processBlockWithHeldNotes)->Arg (1)->Arg (4)->Arg (16)->Unit (benchmark::kMicrosecond);
