#include "helpers/OfflineHost.h"

#include <gtest/gtest.h>

namespace
{
    juce::AudioBuffer<float> playNote (OfflineHost& host)
    {
        return host.render (2400, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });
    }

    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        auto largest = 0.0f;

        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = juce::jmax (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

        return largest;
    }
}

TEST (PrepareToPlay, APreparedInstrumentSoundsTheSameWhateverCameBefore)
{
    // The reference has been running long enough for every glide to settle.
    // Each subject is prepared (again) and plays at once: the first note after
    // a host restores a state, or after it changes the rate or block size.
    // Prepared in the middle of a note, the Preamp's trackers hold the old
    // sound on both sides; whatever either keeps shows in the new note.
    struct Case { const char* what; float master, cutoff; bool playedBeforePreparing, noteSounding = false; };
    const Case cases[] = {
        { "new instance, Preamp 80",                    80.0f, 100.0f, false },
        { "new instance, Cutoff 30",                    35.0f, 30.0f,  false },
        { "prepared again after Preamp moved to 80",    80.0f, 100.0f, true },
        { "prepared again after Preamp moved to 5",     5.0f,  60.0f,  true },
        { "prepared again while a note sounds",         80.0f, 100.0f, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        OfflineHost reference;
        reference.makeOutputTransparent();
        reference.setParameter (ParameterIds::master, c.master);
        reference.setParameter (ParameterIds::cutoff, c.cutoff);
        reference.render (48000);
        const auto expected = playNote (reference);

        OfflineHost subject;
        subject.setParameter (ParameterIds::master, c.master);
        subject.setParameter (ParameterIds::cutoff, c.cutoff);

        if (c.playedBeforePreparing)
        {
            subject.makeOutputTransparent();

            if (c.noteSounding)
                subject.render (4800, { { 0, juce::MidiMessage::noteOn (1, 67, (juce::uint8) 127) } });
            else
                subject.render (4800);
        }

        subject.processor.prepareToPlay (subject.sampleRate, subject.blockSize);
        subject.makeOutputTransparent();
        const auto heard = playNote (subject);

        ASSERT_GT (expected.getMagnitude (0, 2400), 0.01f);
        EXPECT_LT (largestDifference (expected, heard), 1.0e-6f);
    }
}
