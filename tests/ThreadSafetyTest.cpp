#include "helpers/OfflineHost.h"
#include "helpers/PresetFolders.h"
#include "helpers/SampleFiles.h"

#include <gtest/gtest.h>

#include <thread>

// A sample install on a loader's thread while the audio thread renders notes:
// the voices must never read a sample without its matching length, loop and
// start, and nothing may crash or produce a non-finite sample.
TEST (ThreadSafety, SampleInstallsWhileTheAudioThreadPlays)
{
    OfflineHost host (48000.0, 256);
    auto& processor = host.processor;
    processor.valueTreeState.getParameter (ParameterIds::infLoop)->setValueNotifyingHost (1.0f);

    std::atomic<bool> done { false };
    std::atomic<bool> allFinite { true };
    std::atomic<int> blocks { 0 };

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (1);

        while (! done.load())
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 30 + random.nextInt (60), (juce::uint8) 100), random.nextInt (256));
            midi.addEvent (juce::MidiMessage::noteOff (1, 30 + random.nextInt (60)), random.nextInt (256));
            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        allFinite = false;

            ++blocks;
        }
    });

    juce::Random random (2);

    auto installs = 0;

    for (int install = 0; install < 300 || blocks.load() < 300; ++install)
    {
        ++installs;
        // Lengths from a single frame to a second, mono and stereo, at various rates.
        const auto frames = install % 7 == 0 ? 1 : 1 + random.nextInt (48000);
        const auto channels = 1 + random.nextInt (2);
        juce::AudioBuffer<float> sample (channels, frames + 1);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i <= frames; ++i)
                sample.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        processor.prepareAndInstallSample (std::move (sample), install % 2 == 0 ? 44100.0 : 96000.0,
                                           { "noise", 12, {}, true });
    }

    done = true;
    audioThread.join();

    EXPECT_TRUE (allFinite.load());
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (processor.sampleVersion, installs + 1);
}

// Everything that may run at once in a host: the audio thread playing notes
// and sending preset requests, a loader installing samples, a host thread
// saving and restoring the state, and the message thread loading and stepping
// presets, reading the names as the editor does and serving MIDI's requests.
// Run under ThreadSanitizer by the test script; here it checks that nothing
// crashes, the output stays finite and every thread gets through its work.
TEST (ThreadSafety, AudioLoaderStateAndPresetsAtOnce)
{
    TemporaryPresetFolders folders;
    ScratchFolder scratch;
    const auto wav = scratch.file ("tone.wav");
    ASSERT_TRUE (writeAudioFile (wav, makeHarmonicTone (110.0, 48000.0, 4800, { 0.5f, 0.3f }), 48000.0));

    constexpr int numPresets = 4;

    for (int i = 0; i < numPresets; ++i)
    {
        juce::StringPairArray sample;

        if (i % 2 == 0)
            sample.set ("samplePath", wav.getFullPathName());

        TemporaryPresetFolders::writePreset (folders.getUserFolder().getChildFile ("p" + juce::String (i) + ".vlmp"),
                                             { { "attack", 10.0f * (float) (i + 1) }, { "mono", (float) (i % 2) } },
                                             "Skin " + juce::String (i), sample);
    }

    OfflineHost host (48000.0, 256);
    auto& processor = host.processor;

    std::atomic<bool> done { false };
    std::atomic<bool> allFinite { true };
    std::atomic<int> blocks { 0 }, installs { 0 }, roundTrips { 0 };

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (3);

        while (! done.load())
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + random.nextInt (48), (juce::uint8) 100), random.nextInt (256));
            midi.addEvent (juce::MidiMessage::noteOff (1, 36 + random.nextInt (48)), random.nextInt (256));

            if (random.nextInt (40) == 0)
                midi.addEvent (juce::MidiMessage::programChange (1, random.nextInt (numPresets)), random.nextInt (256));

            if (random.nextInt (40) == 0)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 116 + random.nextInt (2), 127), random.nextInt (256));

            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        allFinite = false;

            ++blocks;
        }
    });

    std::thread loader ([&]
    {
        juce::Random random (4);

        while (! done.load())
        {
            const auto frames = 100 + random.nextInt (4800);
            juce::AudioBuffer<float> sample (1 + random.nextInt (2), frames + 1);

            for (int ch = 0; ch < sample.getNumChannels(); ++ch)
                for (int i = 0; i <= frames; ++i)
                    sample.setSample (ch, i, random.nextFloat() - 0.5f);

            processor.prepareAndInstallSample (std::move (sample), 44100.0, { "noise", 12, {}, true });
            ++installs;
        }
    });

    std::thread hostThread ([&]
    {
        juce::MemoryBlock block;

        while (! done.load())
        {
            processor.getStateInformation (block);
            processor.setStateInformation (block.getData(), (int) block.getSize());
            ++roundTrips;
        }
    });

    // This thread is the message thread.
    juce::String seenByTheEditor;

    for (int round = 0; round < 40 || blocks.load() < 200 || installs.load() < 10 || roundTrips.load() < 10; ++round)
    {
        processor.loadPresetByIndex (round % numPresets, 1);
        processor.stepPreset (round % 3 == 0 ? -1 : 1);

        seenByTheEditor = processor.presetName.get() + processor.skinName.get() + processor.sampleName.get()
                          + processor.samplePath.get() + processor.presetFile.get().getFullPathName();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    done = true;
    audioThread.join();
    loader.join();
    hostThread.join();

    EXPECT_TRUE (allFinite.load());
    EXPECT_TRUE (seenByTheEditor.isNotEmpty());
}
