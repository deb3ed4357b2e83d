#include "helpers/OfflineHost.h"
#include "helpers/PresetFolders.h"
#include "helpers/SampleFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
    /**
        The audio thread of the tests below: from construction until stop() it
        runs one 256-sample block after another, with the MIDI that addEvents
        puts into each, and notes whether every output sample was finite.
    */
    class PlayingAudioThread
    {
    public:
        using EventMaker = std::function<void (juce::MidiBuffer&, juce::Random&)>;

        PlayingAudioThread (VellumbraAudioProcessor& processor, juce::int64 seed, EventMaker addEvents)
            : thread ([this, &processor, seed, addEvents = std::move (addEvents)] { run (processor, seed, addEvents); })
        {
        }

        ~PlayingAudioThread()
        {
            if (thread.joinable())
                stop();
        }

        void stop()
        {
            done = true;
            thread.join();
        }

        int blocksPlayed() const        { return blocks.load(); }
        bool outputWasFinite() const    { return allFinite.load(); }

    private:
        void run (VellumbraAudioProcessor& processor, juce::int64 seed, const EventMaker& addEvents)
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            juce::Random random (seed);

            while (! done.load())
            {
                midi.clear();
                addEvents (midi, random);
                processor.processBlock (buffer, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        if (! std::isfinite (buffer.getSample (ch, i)))
                            allFinite = false;

                ++blocks;
            }
        }

        std::atomic<bool> done { false };
        std::atomic<bool> allFinite { true };
        std::atomic<int> blocks { 0 };
        std::thread thread;   // last: it starts running once everything above is made
    };
}

// A sample install on a loader's thread while the audio thread renders notes:
// the voices must never read a sample without its matching length, loop and
// start, and nothing may crash or produce a non-finite sample.
TEST (ThreadSafety, SampleInstallsWhileTheAudioThreadPlays)
{
    OfflineHost host (48000.0, 256);
    auto& processor = host.processor;
    processor.valueTreeState.getParameter (ParameterIds::infLoop)->setValueNotifyingHost (1.0f);

    PlayingAudioThread audioThread (processor, 1, [] (juce::MidiBuffer& midi, juce::Random& random)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, 30 + random.nextInt (60), (juce::uint8) 100), random.nextInt (256));
        midi.addEvent (juce::MidiMessage::noteOff (1, 30 + random.nextInt (60)), random.nextInt (256));
    });

    juce::Random random (2);

    auto installs = 0;

    for (int install = 0; install < 300 || audioThread.blocksPlayed() < 300; ++install)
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

    audioThread.stop();

    EXPECT_TRUE (audioThread.outputWasFinite());
    EXPECT_GT (audioThread.blocksPlayed(), 0);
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
    std::atomic<int> installs { 0 }, roundTrips { 0 };

    PlayingAudioThread audioThread (processor, 3, [] (juce::MidiBuffer& midi, juce::Random& random)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + random.nextInt (48), (juce::uint8) 100), random.nextInt (256));
        midi.addEvent (juce::MidiMessage::noteOff (1, 36 + random.nextInt (48)), random.nextInt (256));

        if (random.nextInt (40) == 0)
            midi.addEvent (juce::MidiMessage::programChange (1, random.nextInt (numPresets)), random.nextInt (256));

        if (random.nextInt (40) == 0)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 116 + random.nextInt (2), 127), random.nextInt (256));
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

    for (int round = 0; round < 40 || audioThread.blocksPlayed() < 200 || installs.load() < 10 || roundTrips.load() < 10; ++round)
    {
        processor.loadPresetByIndex (round % numPresets, 1);
        processor.stepPreset (round % 3 == 0 ? -1 : 1);

        seenByTheEditor = processor.presetName.get() + processor.skinName.get() + processor.sampleName.get()
                          + processor.samplePath.get() + processor.presetFile.get().getFullPathName();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    done = true;
    audioThread.stop();
    loader.join();
    hostThread.join();

    EXPECT_TRUE (audioThread.outputWasFinite());
    EXPECT_TRUE (seenByTheEditor.isNotEmpty());
}
