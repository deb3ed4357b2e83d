#include "helpers/OfflineHost.h"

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
