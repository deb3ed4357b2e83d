/*
 * Drives the sampler's voice engine through an offline host that renders blocks of audio with
 * timed MIDI events and then exposes the processor's voices and pending preset state for
 * inspection. The tests cover read rate and pitch, poly and mono voice allocation, the 4 ms
 * fade-out copies left by stolen or replaced voices, glide, envelopes and releases, MIDI
 * controllers and program changes, the pitch-bend ramp, velocity, event timing inside a block,
 * looping, bypass, and installing a new sample while notes play. Most cases build a fresh
 * OfflineHost, so no voice state carries from one case to the next. Results are read straight from
 * Voice fields such as note, position, currentNote, active, fadeStep and fadeGain after a render
 * or a direct handleMidiEvent call.
 */
#include "helpers/OfflineHost.h"

#include <gtest/gtest.h>

namespace
{
    using juce::MidiMessage;

    // Every helper message is on MIDI channel 1; the velocity is narrowed to juce::uint8, so
    // callers keep it within 0 to 127.
    MidiMessage noteOn (int note, int velocity = 100)    { return MidiMessage::noteOn (1, note, (juce::uint8) velocity); }
    MidiMessage noteOff (int note)                       { return MidiMessage::noteOff (1, note); }
    MidiMessage controller (int number, int value)       { return MidiMessage::controllerEvent (1, number, value); }

    // Counts every slot of the voice engine that satisfies the predicate, inactive slots included,
    // so callers select on active, note or isSounding themselves.
    int countVoices (OfflineHost& host, std::function<bool (const Voice&)> predicate)
    {
        const auto& voices = host.processor.voiceEngine.voices;
        return (int) std::count_if (voices.begin(), voices.end(), predicate);
    }
}

// position counts sample frames read after 1000 host samples, so it equals 1000 times the expected
// read rate. An octave up from the unity note doubles the rate, an octave down halves it, and a 48
// kHz sample on a 96 kHz host also halves it.
TEST (VoiceEngine, ReadRateFollowsNoteRootOffsetAndSampleRate)
{
    struct Case { const char* what; double sampleRate, hostRate; int rootOffset, note; double framesPerSample; bool builtIn; };
    const Case cases[] = {
        { "loaded sample, note 48",        48000, 48000, 12, 48, 1.0,  false },
        { "loaded sample, note 60",        48000, 48000, 12, 60, 2.0,  false },
        { "loaded sample, note 36",        48000, 48000, 12, 36, 0.5,  false },
        { "built-in sample, note 60",      48000, 48000, 0,  60, 1.0,  true },
        { "48 kHz sample on a 96 kHz host", 48000, 96000, 12, 48, 0.5, false },
        { "44.1 kHz sample on 48 kHz",     44100, 48000, 12, 48, 44100.0 / 48000.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OfflineHost host (c.hostRate);

        // Built-in cases install nothing, so the host plays its own sample with its own root.
        if (! c.builtIn)
            host.installSample (makeRamp (100000), c.sampleRate, c.rootOffset);

        host.render (1000, { { 0, noteOn (c.note) } });
        EXPECT_TRUE (host.voice (0).active);
        // The 100000-frame ramp outlasts 1000 samples even at double rate (2000 frames read), so
        // the voice is still active and its position has not wrapped or ended.
        EXPECT_NEAR (host.voice (0).position, 1000.0 * c.framesPerSample, 1.0e-6);
    }
}

TEST (VoiceEngine, BuiltInSampleSoundsAtMiddleC)
{
    OfflineHost host;
    host.makeOutputTransparent();
    const auto output = host.render (24000, { { 0, noteOn (60) } });

    // Skip the attack, then measure a third of a second of the sound itself.
    const auto hz = measurePitchHz (output.getReadPointer (0) + 2400, 16384, host.sampleRate);
    // Rendering 24000 samples covers the 2400-sample skip plus the 16384 samples measured.
    EXPECT_NEAR (hz, 261.63, 0.05);

    // Tune and a full-range bend move it by equal-tempered steps.
    OfflineHost tuned;
    tuned.makeOutputTransparent();
    // Tune +12 and a pbend of -5 add up to +7 semitones, so the expected pitch is 261.6256 ×
    // 2^(7/12), about 392.0 Hz.
    tuned.setParameter (ParameterIds::tune, 12.0f);
    tuned.setParameter (ParameterIds::pbend, -5.0f);
    const auto shifted = tuned.render (24000, { { 0, noteOn (60) } });
    EXPECT_NEAR (measurePitchHz (shifted.getReadPointer (0) + 2400, 16384, tuned.sampleRate),
                 261.6256 * std::pow (2.0, 7.0 / 12.0), 0.1);
}

TEST (VoiceEngine, PolyModeTakesFreeVoicesAndFadesTheOldestOutForTheSeventeenthNote)
{
    OfflineHost host;
    std::vector<TimedMidi> events;

    for (int i = 0; i < 16; ++i)
        events.push_back ({ 0, noteOn (40 + i) });

    host.render (64, events);

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (host.voice (i).note, 40 + i);

    // All sixteen are held: the oldest (the first of the chord) makes way,
    // and its sound goes on for 4 ms in a fade-out copy.
    const auto stolen = host.voice (0);
    host.render (64, { { 0, noteOn (90) } });
    EXPECT_EQ (host.voice (0).note, 90);
    // Voice 0 restarts the new note from 0 and reads 30 semitones above the built-in unity note
    // 60: 64 × 2^2.5 ≈ 362.0 frames after one 64-sample render.
    EXPECT_NEAR (host.voice (0).position, 64.0 * std::pow (2.0, 30.0 / 12.0), 1.0e-6);
    // The fade-out copy is not counted as sounding, so the sixteen notes 41 to 55 and 90 make up
    // the full count.
    EXPECT_EQ (countVoices (host, [] (const Voice& v) { return v.isSounding(); }), 16);
    // The copy has no note (note < 0) and kept reading through the second render, so its position
    // has moved past the stolen voice's snapshot.
    EXPECT_EQ (countVoices (host, [&] (const Voice& v) { return v.active && v.note < 0 && v.position > stolen.position; }), 1);

    // A note that already sounds is not retriggered: it takes a second voice.
    OfflineHost again;
    // The second note-on for note 60 comes 10 samples into the same render.
    again.render (64, { { 0, noteOn (60) }, { 10, noteOn (60) } });
    EXPECT_EQ (countVoices (again, [] (const Voice& v) { return v.active && v.note == 60; }), 2);
}

TEST (VoiceEngine, MonoModeFadesTheReplacedNoteOutOverFourMilliseconds)
{
    OfflineHost host;
    host.setParameter (ParameterIds::mono, 1.0f);
    host.render (1000, { { 0, noteOn (60) } });
    // Taken right after the render; no audio is rendered before the next note-on, so the fade-out
    // copy must start at exactly this position.
    const auto positionBefore = host.voice (0).position;

    // Called directly rather than through render, so the state is inspected before any sample of
    // the new note has been produced.
    host.processor.handleMidiEvent (noteOn (64));

    const auto& copy = host.voice (1);
    EXPECT_TRUE (copy.active);
    EXPECT_EQ (copy.note, -1);
    // One step per sample over 4 ms: at the host's 48 kHz rate that is 192 samples, hence 1/192.
    EXPECT_FLOAT_EQ (copy.fadeStep, 1.0f / 192.0f);
    EXPECT_DOUBLE_EQ (copy.position, positionBefore);
    EXPECT_EQ (host.voice (0).note, 64);
    EXPECT_DOUBLE_EQ (host.voice (0).currentNote, 64.0);   // no glide: starts at the new pitch

    // 192 steps of 1/192 reach zero; rounding of the float steps may leave one more.
    host.render (191);
    EXPECT_TRUE (host.voice (1).active);
    host.render (2);
    EXPECT_FALSE (host.voice (1).active);
    // The new note in voice 0 keeps sounding while its copy ends.
    EXPECT_TRUE (host.voice (0).active);
}

TEST (VoiceEngine, MonoGlideStartsAtTheOldPitchWithItsTimeConstant)
{
    struct Case { float glideMs; float expectedAfter100ms; };
    const Case cases[] = {
        { 100.0f, 64.0f - 4.0f * std::exp (-1.0f) },   // one time constant
        { 0.5f,   64.0f },                              // 1 ms or less does not glide
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.glideMs);
        OfflineHost host;
        host.setParameter (ParameterIds::mono, 1.0f);
        host.setParameter (ParameterIds::glide, c.glideMs);
        host.render (480, { { 0, noteOn (60) } });
        host.processor.handleMidiEvent (noteOn (64));
        // A glide above 1 ms starts from the old note 60; otherwise the voice jumps straight to
        // 64.
        EXPECT_DOUBLE_EQ (host.voice (0).currentNote, c.glideMs > 1.0f ? 60.0 : 64.0);
        // 4800 samples is 100 ms at 48 kHz, one time constant of the 100 ms glide.
        host.render (4800);
        EXPECT_NEAR (host.voice (0).currentNote, c.expectedAfter100ms, 2.0e-3f);
    }
}

TEST (VoiceEngine, NoteOffReleasesEveryVoiceOfItsNoteAndOnlyThose)
{
    OfflineHost host;
    // A 1 ms release is over well within the following 480 samples (10 ms), so a released voice is
    // already inactive when checked.
    host.setParameter (ParameterIds::release, 1.0f);
    // Two note-ons for 60 fill voices 0 and 1, and 62 goes to voice 2.
    host.render (64, { { 0, noteOn (60) }, { 0, noteOn (60) }, { 0, noteOn (62) } });
    host.render (480, { { 0, noteOff (60) } });

    EXPECT_FALSE (host.voice (0).active);
    EXPECT_FALSE (host.voice (1).active);
    EXPECT_TRUE (host.voice (2).active);

    // A note-on with velocity 0 is a note-off.
    host.render (480, { { 0, MidiMessage::noteOn (1, 62, (juce::uint8) 0) } });
    EXPECT_FALSE (host.voice (2).active);
}

TEST (VoiceEngine, MonoReleaseOfAReplacedKeyLeavesTheSoundingNote)
{
    OfflineHost host;
    host.setParameter (ParameterIds::mono, 1.0f);
    host.setParameter (ParameterIds::release, 1.0f);
    host.setParameter (ParameterIds::sustain, 100.0f);

    // In mono mode 64 takes over voice 0 at sample 100, so releasing key 60 at sample 200 must not
    // release the voice now playing 64; full sustain keeps it active through the next 4800
    // samples.
    host.render (480, { { 0, noteOn (60) }, { 100, noteOn (64) }, { 200, noteOff (60) } });
    host.render (4800);
    EXPECT_TRUE (host.voice (0).active);

    // Only the key that sounds ends the note, within the 1 ms release.
    host.render (480, { { 0, noteOff (64) } });
    EXPECT_FALSE (host.voice (0).active);
}

TEST (VoiceEngine, AllNotesOffReleasesRatherThanCuts)
{
    // Controller 120 (all sound off) and 123 (all notes off) are expected to behave the same way
    // here.
    for (const auto number : { 120, 123 })
    {
        SCOPED_TRACE (number);
        OfflineHost host;
        // 50 ms is 2400 samples at 48 kHz; the 64 samples rendered after the controller are still
        // inside the release.
        host.setParameter (ParameterIds::release, 50.0f);
        host.render (64, { { 0, noteOn (50) }, { 0, noteOn (55) }, { 0, noteOn (60) } });
        host.render (64, { { 0, controller (number, 0) } });

        // Still sounding in the release...
        EXPECT_EQ (countVoices (host, [] (const Voice& v) { return v.active; }), 3);
        // ...and silent once it has run (50 ms).
        host.render (2400);
        EXPECT_EQ (countVoices (host, [] (const Voice& v) { return v.active; }), 0);
    }
}

TEST (VoiceEngine, PresetControllersAndProgramChangesAreHandedOn)
{
    OfflineHost host;
    auto& processor = host.processor;

    processor.handleMidiEvent (controller (116, 63));
    // A value of 63 on controller 116 leaves no step pending.
    EXPECT_EQ (processor.pendingPresetStep.load(), 0);

    for (const auto& message : { controller (116, 127), controller (116, 64), controller (117, 100), controller (116, 127) })
        processor.handleMidiEvent (message);

    // The four messages after it leave a net pending step of 2.
    EXPECT_EQ (processor.pendingPresetStep.load(), 2);

    processor.handleMidiEvent (MidiMessage::programChange (1, 5));
    // A program change alone sets the pending program to its number.
    EXPECT_EQ (processor.pendingProgram.load(), 5);

    processor.handleMidiEvent (controller (0, 1));
    processor.handleMidiEvent (controller (32, 2));
    processor.handleMidiEvent (MidiMessage::programChange (3, 5));
    // Bank select MSB (controller 0) and LSB (controller 32) combine with the program: 1 × 16384 +
    // 2 × 128 + 5 = 16645. The program change is on channel 3, so the channel does not matter
    // here.
    EXPECT_EQ (processor.pendingProgram.load(), 16645);
}

TEST (VoiceEngine, PitchWheelRangeAndTheBendRampOverTheNextStretch)
{
    struct Case { int wheel; float semitones; };
    // The wheel spans ±2 semitones about the centre 8192: (16383 - 8192) / 8192 × 2 = 8191/4096 ≈
    // 1.99975586.
    const Case cases[] = { { 0, -2.0f }, { 8192, 0.0f }, { 16383, 1.99975586f } };

    for (const auto& c : cases)
    {
        OfflineHost host;
        host.processor.handleMidiEvent (MidiMessage::pitchWheel (1, c.wheel));
        EXPECT_FLOAT_EQ (host.processor.voiceEngine.pitchWheelSemitones, c.semitones) << c.wheel;
    }

    // The bend grows linearly over the next stretch and is reached at its end:
    // with a ramp as sample, the distance read is the sum of the ratios.
    OfflineHost host;
    // Root offset 12 makes note 48 read one frame per sample, so the read rate is 2^(bend / 12).
    host.installSample (makeRamp (100000), 48000.0, 12);
    host.render (100, { { 0, noteOn (48) } });
    const auto start = host.voice (0).position;
    // The wheel arrives at the start of a 100-sample render, which is the stretch the bend ramps
    // over.
    host.render (100, { { 0, MidiMessage::pitchWheel (1, 16383) } });

    double expected = 0.0;
    // The step is computed in float as the engine would, so the expected sum matches its rounding.
    const auto step = 1.99975586f / 100.0f;
    for (int k = 1; k <= 100; ++k)
        expected += std::pow (2.0, (double) ((float) k * step) / 12.0);

    EXPECT_NEAR (host.voice (0).position - start, expected, 1.0e-3);
    // At the end of the stretch the stored bend is the full target.
    EXPECT_FLOAT_EQ (host.processor.voiceEngine.lastPitchBend, 1.99975586f);
}

TEST (VoiceEngine, VelocitySetsTheGainOnlyWhileSwitchedOn)
{
    struct Case { bool velOn; int velocity; float gain; };
    // Gain is the square of velocity over 127: 64²/127² = 4096/16129 ≈ 0.253952, and velocity 1
    // gives 1/16129; switched off, every velocity gives 1.
    const Case cases[] = { { true, 127, 1.0f }, { true, 64, 0.253952f }, { true, 1, 1.0f / 16129.0f },
                           { false, 1, 1.0f }, { false, 64, 1.0f } };

    for (const auto& c : cases)
    {
        OfflineHost host;
        host.setParameter (ParameterIds::velOn, c.velOn ? 1.0f : 0.0f);
        host.processor.handleMidiEvent (noteOn (60, c.velocity));
        EXPECT_NEAR (host.voice (0).velocityGain, c.gain, 1.0e-5f) << c.velOn << " " << c.velocity;
    }
}

TEST (VoiceEngine, EventsTakeEffectAtTheirOwnSampleWithPositionsClamped)
{
    struct Case { int eventPosition; double expectedReadPosition; };
    const Case cases[] = {
        { 100, 412.0 },     // rendered from sample 100 of the 512
        { -5, 512.0 },      // before the block: handled at its start
        { 0, 512.0 },
        { 511, 1.0 },
        { 522, 0.0 },       // past the end: handled after the block is rendered
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.eventPosition);
        OfflineHost host;
        juce::MidiBuffer midi;
        midi.addEvent (noteOn (60), c.eventPosition);
        // The built-in sample at note 60 reads one frame per sample, so the position after the
        // 512-sample block is the number of samples rendered after the note-on.
        host.processOneBlock (512, midi);
        EXPECT_TRUE (host.voice (0).active);
        EXPECT_DOUBLE_EQ (host.voice (0).position, c.expectedReadPosition);
    }
}

TEST (VoiceEngine, InfiniteLoopHoldsANoteForAsLongAsTheKeyIsDown)
{
    const auto makeLoopedRamp = [] (int loopLength)
    {
        // The sample is a 1000-frame ramp whose loop starts at frame 500.
        PlayableSample sample;
        sample.sampleBuffer = makeRamp (1000);
        sample.loopStart = 500;
        sample.loopLength = loopLength;
        // The loop buffer holds one frame more than the loop; its last frame repeats the loop's
        // first value (j % loopLength), and jmax keeps the modulo away from zero when the loop is
        // empty.
        sample.loopBuffer.setSize (1, loopLength + 1);

        for (int j = 0; j <= loopLength; ++j)
            sample.loopBuffer.setSample (0, j, (float) (500 + (j % juce::jmax (1, loopLength))));

        return sample;
    };

    struct Case { bool infLoop; int loopLength; bool sustains; };
    // Only an infinite loop with a non-empty loop keeps the note going past the 1000 frames of the
    // sample.
    const Case cases[] = { { true, 100, true }, { false, 100, false }, { true, 0, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.infLoop << " " << c.loopLength);
        OfflineHost host;
        host.setParameter (ParameterIds::infLoop, c.infLoop ? 1.0f : 0.0f);
        host.setParameter (ParameterIds::sustain, 100.0f);

        // The new sample is swapped in under the processor's sample lock, and the previous pointer
        // ends up in the local sample.
        PlayableSample::Ptr sample = std::make_shared<const PlayableSample> (makeLoopedRamp (c.loopLength));
        {
            const juce::ScopedLock lock (host.processor.sampleLock);
            std::swap (host.processor.playableSample, sample);
            // Offset 12 makes note 48 read at unity, so 5000 samples would run far past the
            // 1000-frame sample without the loop.
            host.processor.rootNoteOffset = 12;
        }

        host.render (5000, { { 0, noteOn (48) } });
        EXPECT_EQ (host.voice (0).active, c.sustains);

        if (c.sustains)
        {
            EXPECT_GE (host.voice (0).position, 500.0);
            // A sustained note's position must lie inside the loop, frames 500 to 600.
            EXPECT_LE (host.voice (0).position, 600.0);   // wrapped before the next read
        }
    }
}

//==============================================================================
TEST (VoiceEngine, AReleaseLastsItsTimeFromWhereverTheNoteWasReleased)
{
    // Attack 100 ms, decay 200 ms, release 300 ms; every note-off falls inside
    // a block of 256 samples, so the per-block settings come after it.
    struct Case
    {
        // Printed through SCOPED_TRACE to name the failing case.
        const char* what;
        float sustainPercent;
        // Note-offs at 2430, 9640 and 24050 samples fall 50 ms into the attack, in the decay
        // (which runs from 100 to 300 ms), and in the sustain at about 500 ms.
        int noteOffSample;
        // With sustain 0 a note released in its sustain is already silent, so 0 ms is expected.
        double expectedMs;
        float releaseAfterNoteOffMs = 0.0f;   // moved while the release runs, when above 0
    };

    const Case cases[] = {
        { "sustain 0, released in the attack",        0.0f,  2400 + 30,  300.0 },
        { "sustain 0, released in the decay",         0.0f,  9600 + 40,  300.0 },
        { "sustain 0, released in the sustain",       0.0f,  24000 + 50, 0.0 },     // nothing left to release
        { "sustain 10 %, released in the attack",     10.0f, 2400 + 30,  300.0 },
        { "sustain 10 %, released in the decay",      10.0f, 9600 + 40,  300.0 },
        { "sustain 10 %, released in the sustain",    10.0f, 24000 + 50, 300.0 },
        { "release moved to 2 s while it runs",       10.0f, 9600 + 40,  300.0, 2000.0f },
        { "release moved to 10 ms while it runs",     80.0f, 2400 + 30,  300.0, 10.0f },
    };

    constexpr int block = 256;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OfflineHost host (48000.0, block);
        // Twenty seconds of sine, so the sample never ends before the envelope does.
        host.installSample (makeSine (220.0, 48000.0, 20 * 48000), 48000.0, 12);   // longer than any release here
        host.setParameter (ParameterIds::attack, 100.0f);
        host.setParameter (ParameterIds::decay, 200.0f);
        host.setParameter (ParameterIds::sustain, c.sustainPercent);
        host.setParameter (ParameterIds::release, 300.0f);

        // Rounds the note-off up to the next block boundary: for 2430 that is (9 + 1) × 256 = 2560
        // samples.
        const auto firstBlockAfterOff = (c.noteOffSample / block + 1) * block;
        host.render (firstBlockAfterOff, { { 0, noteOn (48) }, { c.noteOffSample, noteOff (48) } });

        // The release changes only after the note-off, and the expected time stays at 300 ms.
        if (c.releaseAfterNoteOffMs > 0.0f)
            host.setParameter (ParameterIds::release, c.releaseAfterNoteOffMs);

        // The voice ends inside the block after which it is first found inactive.
        auto end = firstBlockAfterOff;

        // The loop stops at 15 s at the latest, so a voice that never ends cannot hang the test.
        while (host.voice (0).active && end < 15 * 48000)
        {
            host.render (block);
            end += block;
        }

        // The voice went inactive in the last block rendered, so its release ended between end -
        // 256 and end samples; 48 samples make 1 ms.
        const auto lastPossibleMs = (end - c.noteOffSample) / 48.0;
        const auto firstPossibleMs = lastPossibleMs - block / 48.0;
        EXPECT_LE (firstPossibleMs, c.expectedMs + 0.1);
        EXPECT_GE (lastPossibleMs, c.expectedMs - 0.1);

        // The next note takes the settings of its own time.
        host.render (block, { { 0, noteOn (50) } });
        // The envelope stores the release in seconds, so a 300 ms setting reads 0.3.
        EXPECT_FLOAT_EQ (host.voice (0).envelope.getParameters().release,
                         (c.releaseAfterNoteOffMs > 0.0f ? c.releaseAfterNoteOffMs : 300.0f) * 0.001f);
    }
}

TEST (VoiceEngine, ALongGlideReachesItsTarget)
{
    // A ramp as the sample: the read rate is the sounding pitch.
    struct Case { const char* what; double hostRate; std::vector<std::pair<double, int>> notes; int target; };
    // Offset 0 on a 48 kHz ramp makes note 60 read one frame per sample on a 48 kHz host.
    const Case cases[] = {
        { "48 kHz, an octave up",        48000.0, { { 0.0, 48 }, { 0.1, 60 } }, 60 },
        { "96 kHz, an octave up",        96000.0, { { 0.0, 48 }, { 0.1, 60 } }, 60 },
        { "96 kHz, interrupted halfway", 96000.0, { { 0.0, 48 }, { 0.1, 60 }, { 1.5, 55 } }, 55 },
        { "48 kHz, down a fifth",        48000.0, { { 0.0, 60 }, { 0.1, 53 } }, 53 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OfflineHost host (c.hostRate);
        host.makeOutputTransparent();
        host.setParameter (ParameterIds::mono, 1.0f);
        host.setParameter (ParameterIds::sustain, 100.0f);
        host.setParameter (ParameterIds::glide, 2000.0f);
        // A 1.2 million-frame ramp lasts long enough for the 16.1 s of reading that follow.
        host.installSample (makeRamp (1200000), 48000.0, 0);

        std::vector<TimedMidi> events;
        for (const auto& [seconds, note] : c.notes)
            events.push_back ({ (int) (seconds * c.hostRate), noteOn (note) });

        // An interrupted glide starts from wherever the first one had got to.
        const auto interruption = c.notes.back().first;
        host.render ((int) (interruption * c.hostRate), events);
        const auto pitchBefore = host.voice (0).currentNote;
        // The target note-on comes in a one-sample render at the interruption time. currentNote
        // must not jump, so the glide continues from the pitch already reached.
        host.render (1, { { 0, noteOn (c.target) } });
        EXPECT_NEAR (host.voice (0).currentNote, pitchBefore, 0.01);

        // Eight time constants: an exponential glide is within 0.005 semitones.
        host.render ((int) (16.0 * c.hostRate));
        const auto start = host.voice (0).position;
        host.render (4800);
        const auto framesPerSample = (host.voice (0).position - start) / 4800.0;
        // The expected read rate is 2^((target - 60) / 12) × 48000 / hostRate; for note 55 on a 96
        // kHz host, 2^(-5/12) × 0.5 ≈ 0.334.
        const auto expected = std::pow (2.0, (c.target - 60) / 12.0) * 48000.0 / c.hostRate;
        // The measured rate's deviation in cents, which must stay within 1 cent.
        const auto centsOff = 1200.0 * std::log2 (framesPerSample / expected);

        EXPECT_NEAR (host.voice (0).currentNote, (double) c.target, 0.01);
        EXPECT_NEAR (centsOff, 0.0, 1.0) << "read rate " << framesPerSample;
    }
}

TEST (VoiceEngine, WhileTheHostBypassesTheInstrumentNotesStillEnd)
{
    struct Case { const char* what; MidiMessage message; bool voiceEnds; };
    const Case cases[] = {
        { "note-off",               noteOff (60),             true },
        { "note-on, velocity 0",    MidiMessage::noteOn (1, 60, (juce::uint8) 0), true },
        { "all notes off",          controller (123, 0),      true },
        { "all sound off",          controller (120, 0),      true },
        { "another note's note-off", noteOff (61),            false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OfflineHost host;
        // Full sustain keeps note 60 active until an event ends it.
        host.setParameter (ParameterIds::sustain, 100.0f);
        host.render (4800, { { 0, noteOn (60) } });
        ASSERT_TRUE (host.voice (0).active);

        juce::MidiBuffer midi;
        midi.addEvent (c.message, 100);
        // The note-on after the tested message must not start a voice while bypassed.
        midi.addEvent (noteOn (72), 200);   // nothing starts while bypassed
        auto silent = true;

        // 60 blocks of 512 samples are 30720 samples, 640 ms at 48 kHz.
        for (int block = 0; block < 60; ++block)   // 640 ms, well past the 240 ms release
        {
            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear();
            host.processor.processBlockBypassed (buffer, midi);
            // The events are handed over only with the first block, so later blocks carry no MIDI.
            midi.clear();
            // Every bypassed block must come out silent, even while a release runs.
            silent = silent && buffer.getMagnitude (0, 512) == 0.0f;
        }

        EXPECT_TRUE (silent);
        EXPECT_EQ (host.voice (0).active, ! c.voiceEnds);
        EXPECT_EQ (countVoices (host, [] (const Voice& v) { return v.active && v.note == 72; }), 0);

        // Back from bypass the instrument plays on as before.
        host.render (512, { { 0, noteOn (64) } });
        EXPECT_EQ (countVoices (host, [] (const Voice& v) { return v.active && v.note == 64; }), 1);
    }

    // The preset controllers are carried out too.
    OfflineHost host;
    juce::MidiBuffer midi;
    midi.addEvent (controller (116, 127), 0);
    midi.addEvent (controller (0, 1), 1);
    midi.addEvent (MidiMessage::programChange (1, 5), 2);
    juce::AudioBuffer<float> buffer (2, 512);
    host.processor.processBlockBypassed (buffer, midi);
    EXPECT_EQ (host.processor.pendingPresetStep.load(), 1);
    EXPECT_EQ (host.processor.pendingProgram.load(), 16384 + 5);
}

//==============================================================================
namespace
{
    /** The largest difference between neighbouring samples of channel 0 within [from, to). */
    float largestStep (const juce::AudioBuffer<float>& output, int from, int to)
    {
        auto largest = 0.0f;

        for (int i = from + 1; i < to; ++i)
            largest = juce::jmax (largest, std::abs (output.getSample (0, i) - output.getSample (0, i - 1)));

        return largest;
    }

    // Grows whole, keeping its samples, and copies part after them; both buffers are expected to
    // have the same channel count.
    void append (juce::AudioBuffer<float>& whole, const juce::AudioBuffer<float>& part)
    {
        const auto start = whole.getNumSamples();
        whole.setSize (whole.getNumChannels(), start + part.getNumSamples(), true);

        for (int ch = 0; ch < whole.getNumChannels(); ++ch)
            whole.copyFrom (ch, start, part, ch, 0, part.getNumSamples());
    }

    // A fade-out copy is active, has no note, and has a fade step above zero.
    bool isFadeOutCopy (const Voice& v)     { return v.active && v.note < 0 && v.fadeStep > 0.0f; }
}

TEST (VoiceEngine, TheSeventeenthNoteOfAHeldChordFadesTheStolenVoiceWithoutAStep)
{
    // A slow sine whose own steps are small: every voice of the chord, and
    // the seventeenth note, plays it at another pitch. The chord's first voice
    // (note 36, reading half a frame per sample) is at the crest of its sine
    // when the seventeenth note comes.
    OfflineHost host;
    // makeSine's last argument is taken here as the amplitude (0.05).
    host.makeOutputTransparent();
    host.installSample (makeSine (50.0, 48000.0, 480000, 0.05f), 48000.0, 12);

    std::vector<TimedMidi> chord;
    for (int note = 36; note < 52; ++note)
        chord.push_back ({ 0, noteOn (note) });

    // Note 36 reads the 50 Hz sine at half a frame per sample, so it sounds at 25 Hz with a
    // 1920-sample period; 480 samples is a quarter period, so stealAt = 19680 lands on a crest
    // after ten periods.
    const auto stealAt = 480 + 1920 * 10;
    auto output = host.render (stealAt, chord);
    // Voice 0 holds note 36, the oldest of the chord and the one the seventeenth note will take.
    const auto stolenPosition = host.voice (0).position;
    append (output, host.render (1, { { 0, noteOn (52) } }));

    EXPECT_EQ (countVoices (host, isFadeOutCopy), 1);
    EXPECT_EQ (host.voice (0).note, 52);
    // After the one-sample render the copy has read on past the stolen voice's position.
    EXPECT_EQ (countVoices (host, [&] (const Voice& v) { return isFadeOutCopy (v) && v.position > stolenPosition; }), 1);

    // The copy lives 4 ms (192 samples), fading all the way.
    append (output, host.render (190));
    EXPECT_EQ (countVoices (host, isFadeOutCopy), 1);
    append (output, host.render (2));
    EXPECT_EQ (countVoices (host, isFadeOutCopy), 0);
    append (output, host.render (960));
    EXPECT_EQ (countVoices (host, [] (const Voice& v) { return v.isSounding(); }), 16);

    // The chord's own largest step over the 4800 samples (100 ms) before the steal is the bound
    // for the step across the steal and the 480 samples after it.
    const auto ownStep = largestStep (output, stealAt - 4800, stealAt);
    const auto stepAtTheSteal = largestStep (output, stealAt - 1, stealAt + 480);
    EXPECT_LE (stepAtTheSteal, ownStep) << "the chord's own largest step " << ownStep;
}

TEST (VoiceEngine, StealingTakesTheQuietestReleasedVoiceAndKeepsFadesGoing)
{
    {
        // Notes 40 to 55 fill voices 0 to 15, so notes 45 and 50 sit in voices 5 and 10.
        SCOPED_TRACE ("released voices");
        OfflineHost host;
        host.setParameter (ParameterIds::release, 2000.0f);
        std::vector<TimedMidi> events;

        for (int note = 40; note < 56; ++note)
            events.push_back ({ 0, noteOn (note) });

        // 12000 and 15000 samples are 250 and 312.5 ms, after the envelope has reached its
        // sustain.
        events.push_back ({ 12000, noteOff (45) });   // both in their sustain
        events.push_back ({ 15000, noteOff (50) });
        host.render (20000, events);

        // Note 45 was released first, so it is the quieter of the two.
        host.processor.handleMidiEvent (noteOn (80));
        EXPECT_EQ (host.voice (5).note, 80);
        EXPECT_EQ (host.voice (10).note, 50);
        // Voice 0 holds the oldest note but is still held, so it is passed over.
        EXPECT_EQ (host.voice (0).note, 40);
        EXPECT_EQ (countVoices (host, isFadeOutCopy), 1);
    }

    {
        SCOPED_TRACE ("fading voices among the sixteen");
        OfflineHost host;
        host.setParameter (ParameterIds::mono, 1.0f);
        // Each mono note replaces the last and leaves a fade-out copy, so voices 1 and 2 hold
        // copies made 10 samples apart.
        host.render (30, { { 0, noteOn (60) }, { 10, noteOn (62) }, { 20, noteOn (64) } });
        ASSERT_TRUE (isFadeOutCopy (host.voice (1)));
        ASSERT_TRUE (isFadeOutCopy (host.voice (2)));

        // Back in poly mode, the 13 notes 70 to 82 fill voices 3 to 15, leaving no free voice.
        host.setParameter (ParameterIds::mono, 0.0f);
        for (int note = 70; note < 83; ++note)
            host.processor.handleMidiEvent (noteOn (note));

        // The copy that has faded furthest makes way, and fades on elsewhere.
        const auto fadeGain = host.voice (1).fadeGain;
        const auto position = host.voice (1).position;
        host.processor.handleMidiEvent (noteOn (90));
        EXPECT_EQ (host.voice (1).note, 90);
        EXPECT_TRUE (isFadeOutCopy (host.voice (2)));
        EXPECT_EQ (countVoices (host, isFadeOutCopy), 2);
        // The displaced copy has been moved to another slot with its fade gain and position
        // unchanged.
        EXPECT_EQ (countVoices (host, [&] (const Voice& v)
                                { return isFadeOutCopy (v) && v.fadeGain == fadeGain && v.position == position; }), 1);
    }

    {
        SCOPED_TRACE ("more steals at once than there is room to fade");
        OfflineHost host;

        // No rendering happens between these 56 note-ons, so the 40 extra notes steal faster than
        // any fade can end.
        for (int note = 30; note < 46; ++note)
            host.processor.handleMidiEvent (noteOn (note));

        for (int note = 50; note < 90; ++note)
            host.processor.handleMidiEvent (noteOn (note));

        // The newest sixteen sound; the rest fade or have been cut.
        for (int note = 74; note < 90; ++note)
            EXPECT_EQ (countVoices (host, [note] (const Voice& v) { return v.isSounding() && v.note == note; }), 1) << note;

        // Exactly sixteen voices sound, so stolen notes are never left playing.
        EXPECT_EQ (countVoices (host, [] (const Voice& v) { return v.isSounding(); }), 16);
        EXPECT_GE (countVoices (host, isFadeOutCopy), 1);

        const auto output = host.render (480);
        // After 480 samples (10 ms), every 4 ms fade has finished.
        EXPECT_EQ (countVoices (host, isFadeOutCopy), 0);
        EXPECT_TRUE (std::isfinite (output.getMagnitude (0, 480)));
    }

    {
        SCOPED_TRACE ("a percussive cluster of seventeen at one instant");
        OfflineHost host;
        host.installSample (makeSine (100.0, 48000.0, 96000), 48000.0, 12);
        // With sustain 0 a held note decays to silence.
        host.setParameter (ParameterIds::sustain, 0.0f);

        // Note 30 has decayed to nothing and been let go, so voice 0 last
        // played at level 0; note 31, in voice 1, is held and still decaying.
        host.render (12000, { { 0, noteOn (30) }, { 6000, noteOn (31) }, { 9600, noteOff (30) } });
        // Voice 0's note was released after it decayed, so the voice is inactive with level 0.
        ASSERT_FALSE (host.voice (0).active);
        ASSERT_EQ (host.voice (0).level, 0.0f);
        ASSERT_TRUE (host.voice (1).isSounding());
        ASSERT_GT (host.voice (1).level, 0.1f);

        // Note 50 lands in voice 0 and 51 to 64 fill the rest. Every new note
        // starts at full level, so 65 and 66 take the oldest held notes, 31
        // and then 50, not a voice whose last note had fallen silent.
        std::vector<TimedMidi> cluster;
        // All seventeen note-ons fall on sample 0 of one 64-sample render.
        for (int note = 50; note < 67; ++note)
            cluster.push_back ({ 0, noteOn (note) });

        host.render (64, cluster);

        // Note 50 is absent from this list because note 66 stole it.
        for (int note = 51; note < 67; ++note)
            EXPECT_EQ (countVoices (host, [note] (const Voice& v) { return v.isSounding() && v.note == note; }), 1) << note;

        EXPECT_EQ (countVoices (host, [] (const Voice& v) { return v.isSounding(); }), 16);
        EXPECT_EQ (countVoices (host, isFadeOutCopy), 2);
    }
}

TEST (VoiceEngine, ASampleInstalledDuringAFadeEndsTheCopyAndRestartsTheNotes)
{
    OfflineHost host;
    // Notes 40 to 55 fill all sixteen voices, so note 70 at sample 24000 steals voice 0 (note 40)
    // and leaves a copy still fading 10 samples later.
    host.installSample (makeSine (100.0, 48000.0, 96000), 48000.0, 12);
    std::vector<TimedMidi> events;

    for (int note = 40; note < 56; ++note)
        events.push_back ({ 0, noteOn (note) });

    events.push_back ({ 24000, noteOn (70) });
    host.render (24010, events);
    ASSERT_EQ (countVoices (host, isFadeOutCopy), 1);

    // A much shorter sample: the copy must not read where the old one was.
    host.processor.prepareAndInstallSample (makeSine (200.0, 48000.0, 2000), 48000.0, { "short", 12, {}, true });
    EXPECT_EQ (countVoices (host, isFadeOutCopy), 0);
    // Each of the sixteen sounding voices restarts at the new sample's start offset.
    EXPECT_EQ (countVoices (host, [&] (const Voice& v)
                            { return v.isSounding() && v.position == host.processor.playableSample->sampleStartOffset; }), 16);

    const auto output = host.render (4800);
    EXPECT_TRUE (std::isfinite (output.getMagnitude (0, 4800)));
    // The lowest remaining note, 41, reads 2^(-7/12) ≈ 0.67 frames per sample, so the 2000-frame
    // sample ends after about 3000 samples, within the 4800 rendered.
    EXPECT_EQ (countVoices (host, [] (const Voice& v) { return v.active; }), 0);   // the short sample has ended
}

TEST (VoiceEngine, ANoteAlreadyReleasedStaysEndedWhenANewSampleArrives)
{
    // With "Infinite Loop" on, a released note that started over on the new
    // sample would sound for ever: its key is already up.
    OfflineHost host;
    // Infinite loop, full sustain and a 2 s release keep note 48 in its release, still sounding,
    // when the second sample arrives.
    host.setParameter (ParameterIds::infLoop, 1.0f);
    host.setParameter (ParameterIds::sustain, 100.0f);
    host.setParameter (ParameterIds::release, 2000.0f);
    host.processor.prepareAndInstallSample (makeSine (110.0, 48000.0, 96000), 48000.0, { "first", 12, {}, true });

    // Key 48 goes up 50 ms in, while key 55 stays held.
    host.render (4800, { { 0, noteOn (48) }, { 0, noteOn (55) }, { 2400, noteOff (48) } });
    ASSERT_EQ (countVoices (host, [] (const Voice& v) { return v.isSounding() && v.note == 48 && v.released; }), 1);

    host.processor.prepareAndInstallSample (makeSine (220.0, 48000.0, 96000), 48000.0, { "second", 12, {}, true });
    // Three seconds outlast the 2 s release that was already running before the second sample
    // arrived.
    host.render (48000 * 3);

    EXPECT_EQ (countVoices (host, [] (const Voice& v) { return v.isSounding() && v.note == 48; }), 0);
    // The held note 55 restarts on the new sample and is still not released.
    EXPECT_EQ (countVoices (host, [] (const Voice& v) { return v.isSounding() && v.note == 55 && ! v.released; }), 1);
}
