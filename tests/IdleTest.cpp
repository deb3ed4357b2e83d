#include "helpers/OfflineHost.h"
#include "processor/effects/Silence.h"

#include <gtest/gtest.h>

#include <cstring>

// An instrument that plays nothing skips every stage that rests. That must be
// inaudible in the strictest sense: the same output bits as computing every
// stage, whatever happens while it idles.

namespace
{
    juce::MidiMessage noteOn (int note)     { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 127); }
    juce::MidiMessage noteOff (int note)    { return juce::MidiMessage::noteOff (1, note); }

    bool everyStageRests (VellumbraAudioProcessor& p)
    {
        return p.voiceCountGain.isAtRest (0, (float) p.hostSampleRate)
            && p.doubler.isAtRest() && p.delay.isAtRest() && p.reverb.isAtRest() && p.wobble.isAtRest()
            && p.saturation.isAtRest() && p.smash.isAtRest() && p.cutoffFilter.isAtRest()
            && p.preamp.isAtRest() && p.outputLimiter.isAtRest();
    }
}

TEST (Idle, AfterALoudNoteTheTailsEndInExactZerosAndEveryStageRests)
{
    // The default effects, all on; the delay's echoes at their default
    // feedback are the longest tail.
    OfflineHost host;
    host.render (24000, { { 0, noteOn (60) }, { 20000, noteOff (60) } });
    host.render (14 * 48000);

    const auto lastSecond = host.render (48000);
    EXPECT_TRUE (Silence::isSilent (lastSecond, lastSecond.getNumSamples())) << "positive zeros only";
    EXPECT_TRUE (everyStageRests (host.processor));
    EXPECT_EQ (host.processor.outputPeakLeft.load(), 0.0f);
    EXPECT_EQ (host.processor.outputPeakRight.load(), 0.0f);
}

TEST (Idle, SkippingRestingStagesChangesNoBitWhateverChangesWhileIdle)
{
    // Settings moved while nothing plays must still take effect, their glides
    // and the effects' fades run as if every stage were computed: the next
    // note comes out the same to the last bit.
    struct Change { const char* id; float value; };
    const std::vector<std::pair<const char*, std::vector<Change>>> cases = {
        { "Preamp and cutoff", { { "master", 70.0f }, { "cutoff", 35.0f } } },
        { "reverb switched off, delay time and feedback", { { "rvPower", 0.0f }, { "dlTime", 620.0f }, { "dlFb", 70.0f } } },
        { "doubler, wobble and saturation settings, Smash off", { { "fdSpeed", 5.0f }, { "fdRegen", 80.0f }, { "wbRate", 9.0f },
                                                                  { "wbShape", 400.0f }, { "stDrive", 20.0f }, { "mbOn", 0.0f } } },
    };

    for (const auto& [what, changes] : cases)
    {
        SCOPED_TRACE (what);
        OfflineHost skipping, computing;
        computing.processor.skipsRestingStages = false;
        auto identical = true, restedWhileIdle = false;

        const auto both = [&] (auto&& action)
        {
            for (auto* host : { &skipping, &computing })
                action (*host);
        };

        const auto compare = [&] (int numSamples, const std::vector<TimedMidi>& events)
        {
            juce::AudioBuffer<float> outputs[2];
            auto index = 0;
            both ([&] (OfflineHost& host) { outputs[index++] = host.render (numSamples, events); });

            for (int ch = 0; ch < 2; ++ch)
                identical = identical && std::memcmp (outputs[0].getReadPointer (ch), outputs[1].getReadPointer (ch),
                                                      sizeof (float) * (size_t) numSamples) == 0;
        };

        compare (24000, { { 0, noteOn (48) }, { 100, noteOn (67) }, { 20000, noteOff (48) }, { 20000, noteOff (67) } });
        compare (14 * 48000, {});
        restedWhileIdle = everyStageRests (skipping.processor);

        for (const auto& change : changes)
            both ([&] (OfflineHost& host) { host.setParameter (change.id, change.value); });

        compare (24000, {});
        compare (48000, { { 0, noteOn (55) }, { 30000, noteOff (55) } });
        compare (48000, {});

        EXPECT_TRUE (restedWhileIdle) << "nothing was skipped";
        EXPECT_TRUE (identical);
    }
}
