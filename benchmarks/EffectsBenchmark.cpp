#include "processor/VellumbraAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int heldNotes = 16;

    const char* const powerSwitches[] { "fdPower", "dlPower", "rvPower", "wbPower", "stPower", "mbOn" };

    void setParameter (VellumbraAudioProcessor& processor, const char* id, float realValue)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    void reportAudioTime (benchmark::State& state)
    {
        state.SetItemsProcessed (state.iterations() * blockSize);
        state.counters["cpu_per_audio_second"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void prepare (VellumbraAudioProcessor& processor)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    /** Delay and doubler feedback and the reverb at their longest. */
    void setLongestTails (VellumbraAudioProcessor& processor)
    {
        setParameter (processor, "dlFb", 95.0f);
        setParameter (processor, "fdRegen", 95.0f);
        setParameter (processor, "rvSize", 100.0f);
    }

    /** Times processBlock with notes 36 and up held, restarted whenever one reaches the end of the sample. */
    void timeWithHeldNotes (benchmark::State& state, VellumbraAudioProcessor& processor, int numNotes)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            if (processor.voiceEngine.countSoundingVoices() < numNotes)
                for (int i = 0; i < numNotes; ++i)
                {
                    midi.addEvent (juce::MidiMessage::noteOff (1, 36 + i), 0);
                    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + i, (juce::uint8) 100), 0);
                }

            processor.processBlock (buffer, midi);
            midi.clear();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        reportAudioTime (state);
    }

    // processBlock with 16 held notes at 48 kHz in 512-sample blocks. The
    // argument picks the effects: -1 none, 0..5 that one effect of the chain
    // alone, 6 all six. The cost of an effect is its figure minus "none".
    void processBlockWithEffects (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        VellumbraAudioProcessor processor;
        const auto chosen = (int) state.range (0);

        for (int k = 0; k < EffectChain::numEffects; ++k)
            setParameter (processor, powerSwitches[k], chosen == k || chosen == EffectChain::numEffects ? 1.0f : 0.0f);

        setParameter (processor, "sustain", 100.0f);
        prepare (processor);
        timeWithHeldNotes (state, processor, heldNotes);
    }

    // One effect on its own, with its parameters at their defaults, on a
    // 512-sample block of a loud chord-like signal (so Smash compresses).
    void effectAlone (benchmark::State& state)
    {
        DoublerEffect doubler;
        DelayEffect delay;
        StereoReverb reverb;
        WobbleEffect wobble;
        SaturationEffect saturation;
        SmashCompressor smash;

        doubler.prepare (sampleRate);
        delay.prepare (sampleRate);
        reverb.setSampleRate (sampleRate);
        wobble.prepare (sampleRate);
        saturation.prepare (sampleRate);
        smash.prepare (sampleRate, blockSize);

        juce::AudioBuffer<float> signal (2, (int) sampleRate);
        for (int i = 0; i < signal.getNumSamples(); ++i)
        {
            const auto t = i / sampleRate;
            const auto value = 0.3 * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t)
                             + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * t)
                             + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 3520.0 * t);
            signal.setSample (0, i, (float) value);
            signal.setSample (1, i, (float) value);
        }

        juce::AudioBuffer<float> block (2, blockSize);
        int position = 0;

        for (auto _ : state)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, signal, ch, position, blockSize);

            position = (position + blockSize) % (signal.getNumSamples() - blockSize);

            switch (state.range (0))
            {
                case EffectChain::doubler:    doubler.process (block); break;
                case EffectChain::delay:      delay.process (block); break;
                case EffectChain::reverb:     reverb.processStereo (block.getWritePointer (0), block.getWritePointer (1), blockSize); break;
                case EffectChain::wobble:     wobble.process (block); break;
                case EffectChain::saturation: saturation.process (block); break;
                default:                      smash.process (block); break;
            }

            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        reportAudioTime (state);
    }

    // Denormals: one loud note, released, then silence with every effect on
    // (delay feedback and reverb at their longest). The argument is how many
    // seconds of silence pass before the timing starts, so the tails have
    // decayed far into the range where denormal numbers would appear. Compare
    // with processBlockWithOneNote: silence must not cost more than sound.
    void processBlockSilenceAfterLoudNote (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        VellumbraAudioProcessor processor;
        setLongestTails (processor);
        prepare (processor);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
        processor.processBlock (buffer, midi);
        midi.clear();

        const auto blocksPerSecond = (int) (sampleRate / blockSize);

        for (int i = 0; i < blocksPerSecond / 2; ++i)
            processor.processBlock (buffer, midi);

        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        processor.processBlock (buffer, midi);
        midi.clear();

        for (int i = 0; i < (int) state.range (0) * blocksPerSecond; ++i)
            processor.processBlock (buffer, midi);

        for (auto _ : state)
        {
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        reportAudioTime (state);
    }

    void processBlockWithOneNote (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        VellumbraAudioProcessor processor;
        setLongestTails (processor);
        setParameter (processor, "sustain", 100.0f);
        prepare (processor);
        timeWithHeldNotes (state, processor, 1);
    }
}

BENCHMARK (processBlockWithEffects)->DenseRange (-1, EffectChain::numEffects)->Unit (benchmark::kMicrosecond);
BENCHMARK (effectAlone)->DenseRange (0, EffectChain::numEffects - 1)->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockWithOneNote)->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockSilenceAfterLoudNote)->Arg (0)->Arg (5)->Arg (60)->Unit (benchmark::kMicrosecond);
