/*
 * Tests the voice engine by driving an OfflineHost: each test makes a fresh host, sets parameters,
 * then either renders frames with timed MIDI or calls handleMidiEvent directly, and checks the
 * fields of single voices (active, note, position, currentNote, fadeStep, velocityGain). The read
 * position is the main measure of playback rate, since after rendering it equals the sum of the
 * per-frame ratios. Pitch is checked by measuring the frequency of output made transparent. All
 * MIDI messages in these helpers go out on channel 1.
 */
#include "helpers/OfflineHost.h"

#include <gtest/gtest.h>

namespace
{
    using juce::MidiMessage;

    MidiMessage noteOn (int note, int velocity = 100)    { return MidiMessage::noteOn (1, note, (juce::uint8) velocity); }
    MidiMessage noteOff (int note)                       { return MidiMessage::noteOff (1, note); }
    MidiMessage controller (int number, int value)       { return MidiMessage::controllerEvent (1, number, value); }

    // Reads the engine's voice array straight from the processor, so it sees inactive voices too
    // and the predicate must filter on active where that matters.
    int countVoices (OfflineHost& host, std::function<bool (const Voice&)> predicate)
    {
        const auto& voices = host.processor.voiceEngine.voices;
        return (int) std::count_if (voices.begin(), voices.end(), predicate);
    }
}

// With a root offset of 12, note 48 reads one source frame per output frame, and each 12 semitones
// doubles or halves that. The ratio of source rate to host rate multiplies in: 44100 / 48000 =
// 0.91875, so 1000 frames read 918.75 source frames.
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

        // Built-in cases install nothing, so the processor's own sample plays; its case shows note
        // 60 reading at ratio 1 with an offset of 0.
        if (! c.builtIn)
            host.installSample (makeRamp (100000), c.sampleRate, c.rootOffset);

        // The note-on sits at offset 0, so all 1000 rendered frames advance the read position.
        host.render (1000, { { 0, noteOn (c.note) } });
        EXPECT_TRUE (host.voice (0).active);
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
    // A tolerance of 0.05 Hz holds middle C to well under a cent.
    EXPECT_NEAR (hz, 261.63, 0.05);

    // Tune and a full-range bend move it by equal-tempered steps.
    OfflineHost tuned;
    // Tune of +12 and a pbend value of -5 add to a net +7 semitones, so the expected pitch is
    // 261.6256 * 2^(7/12), about 392.0 Hz.
    tuned.makeOutputTransparent();
    tuned.setParameter (ParameterIds::tune, 12.0f);
    tuned.setParameter (ParameterIds::pbend, -5.0f);
    const auto shifted = tuned.render (24000, { { 0, noteOn (60) } });
    EXPECT_NEAR (measurePitchHz (shifted.getReadPointer (0) + 2400, 16384, tuned.sampleRate),
                 261.6256 * std::pow (2.0, 7.0 / 12.0), 0.1);
}

// Sixteen simultaneous notes fill voices 0 to 15 in order, which shows there are at least sixteen
// voices and free ones are taken from the lowest index.
TEST (VoiceEngine, PolyModeTakesFreeVoicesAndCutsVoiceZeroForTheSeventeenthNote)
{
    OfflineHost host;
    std::vector<TimedMidi> events;

    for (int i = 0; i < 16; ++i)
        events.push_back ({ 0, noteOn (40 + i) });

    host.render (64, events);

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (host.voice (i).note, 40 + i);

    // With every voice busy, the new note lands in voice 0.
    host.render (64, { { 0, noteOn (90) } });
    EXPECT_EQ (host.voice (0).note, 90);
    // Note 90 is 30 semitones above the built-in root at 60, so 64 frames read 64 * 2^2.5, about
    // 362.04 source frames: the new note started from position 0.
    EXPECT_NEAR (host.voice (0).position, 64.0 * std::pow (2.0, 30.0 / 12.0), 1.0e-6);
    // No voice is both active and without a note, so in poly mode the stolen voice is cut with no
    // fading copy, unlike mono mode below.
    EXPECT_EQ (countVoices (host, [] (const Voice& v) { return v.note < 0 && v.active; }), 0);

    // A note that already sounds is not retriggered: it takes a second voice.
    OfflineHost again;
    // The repeat note-on 10 frames later finds voice 0 busy with note 60 and takes another voice
    // instead of restarting it.
    again.render (64, { { 0, noteOn (60) }, { 10, noteOn (60) } });
    EXPECT_EQ (countVoices (again, [] (const Voice& v) { return v.active && v.note == 60; }), 2);
}

TEST (VoiceEngine, MonoModeFadesTheReplacedNoteOutOverFourMilliseconds)
{
    OfflineHost host;
    host.setParameter (ParameterIds::mono, 1.0f);
    host.render (1000, { { 0, noteOn (60) } });
    const auto positionBefore = host.voice (0).position;

    // Called outside a render, so the event takes effect at once and the fields can be checked
    // before any frame runs.
    host.processor.handleMidiEvent (noteOn (64));

    // The replaced note moves to voice 1, marked with note -1, keeping the old read position; 4 ms
    // at 48 kHz is 192 frames, hence a step of 1/192.
    const auto& copy = host.voice (1);
    EXPECT_TRUE (copy.active);
    EXPECT_EQ (copy.note, -1);
    EXPECT_FLOAT_EQ (copy.fadeStep, 1.0f / 192.0f);
    EXPECT_DOUBLE_EQ (copy.position, positionBefore);
    EXPECT_EQ (host.voice (0).note, 64);
    EXPECT_FLOAT_EQ (host.voice (0).currentNote, 64.0f);   // no glide: starts at the new pitch

    // 192 steps of 1/192 reach zero; rounding of the float steps may leave one more.
    host.render (191);
    // After 191 frames the copy still sounds; two more frames, 193 in all, always end it.
    EXPECT_TRUE (host.voice (1).active);
    host.render (2);
    EXPECT_FALSE (host.voice (1).active);
    EXPECT_TRUE (host.voice (0).active);
}

TEST (VoiceEngine, MonoGlideStartsAtTheOldPitchWithItsTimeConstant)
{
    // After 4800 frames, 100 ms at 48 kHz, a 100 ms glide from 60 to 64 has covered one time
    // constant: 64 - 4e^-1, about 62.53.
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
        // The first note gets 480 frames so it is sounding and settled before the second one
        // replaces it.
        host.render (480, { { 0, noteOn (60) } });
        host.processor.handleMidiEvent (noteOn (64));
        // Only glides longer than 1 ms start at the old pitch; the 0.5 ms case jumps straight to
        // 64.
        EXPECT_FLOAT_EQ (host.voice (0).currentNote, c.glideMs > 1.0f ? 60.0f : 64.0f);
        host.render (4800);
        EXPECT_NEAR (host.voice (0).currentNote, c.expectedAfter100ms, 2.0e-3f);
    }
}

TEST (VoiceEngine, NoteOffReleasesEveryVoiceOfItsNoteAndOnlyThose)
{
    OfflineHost host;
    // A release of 1 makes the 480 frames after the note-off enough for the released voices to
    // end.
    host.setParameter (ParameterIds::release, 1.0f);
    // The two note-ons of 60 take voices 0 and 1 and note 62 takes voice 2, so one note-off must
    // end two voices and leave the third.
    host.render (64, { { 0, noteOn (60) }, { 0, noteOn (60) }, { 0, noteOn (62) } });
    host.render (480, { { 0, noteOff (60) } });

    EXPECT_FALSE (host.voice (0).active);
    EXPECT_FALSE (host.voice (1).active);
    EXPECT_TRUE (host.voice (2).active);

    // A note-on with velocity 0 is a note-off.
    host.render (480, { { 0, MidiMessage::noteOn (1, 62, (juce::uint8) 0) } });
    // The velocity-0 note-on ends voice 2 just as a note-off does.
    EXPECT_FALSE (host.voice (2).active);
}

TEST (VoiceEngine, MonoReleaseOfAReplacedKeyLeavesTheSoundingNote)
{
    OfflineHost host;
    host.setParameter (ParameterIds::mono, 1.0f);
    host.setParameter (ParameterIds::release, 1.0f);
    host.setParameter (ParameterIds::sustain, 100.0f);

    // All three events fall in one 480-frame block: 64 replaces 60 at frame 100, and the late
    // note-off for 60 must not release the voice now playing 64.
    host.render (480, { { 0, noteOn (60) }, { 100, noteOn (64) }, { 200, noteOff (60) } });
    host.render (4800);
    EXPECT_TRUE (host.voice (0).active);

    host.render (480, { { 0, noteOff (64) } });
    EXPECT_FALSE (host.voice (0).active);
}

TEST (VoiceEngine, AllNotesOffReleasesRatherThanCuts)
{
    // Controllers 120 and 123 are the MIDI all-sound-off and all-notes-off messages; both must
    // release through the envelope rather than cut.
    for (const auto number : { 120, 123 })
    {
        SCOPED_TRACE (number);
        OfflineHost host;
        host.setParameter (ParameterIds::release, 50.0f);
        host.render (64, { { 0, noteOn (50) }, { 0, noteOn (55) }, { 0, noteOn (60) } });
        host.render (64, { { 0, controller (number, 0) } });

        // Still sounding in the release...
        EXPECT_EQ (countVoices (host, [] (const Voice& v) { return v.active; }), 3);
        // ...and silent once it has run (50 ms).
        host.render (2400);
        // 2400 frames is 50 ms at 48 kHz, the whole release, after which no voice is left.
        EXPECT_EQ (countVoices (host, [] (const Voice& v) { return v.active; }), 0);
    }
}

TEST (VoiceEngine, PresetControllersAndProgramChangesAreHandedOn)
{
    OfflineHost host;
    auto& processor = host.processor;

    processor.handleMidiEvent (controller (116, 63));
    // A value of 63 on controller 116 leaves the step at 0, so only values of 64 or more count.
    EXPECT_EQ (processor.pendingPresetStep.load(), 0);

    for (const auto& message : { controller (116, 127), controller (116, 64), controller (117, 100), controller (116, 127) })
        processor.handleMidiEvent (message);

    // The expected 2 equals three values of 64 or more on 116 less one on 117, so the steps add up
    // until taken.
    EXPECT_EQ (processor.pendingPresetStep.load(), 2);

    processor.handleMidiEvent (MidiMessage::programChange (1, 5));
    EXPECT_EQ (processor.pendingProgram.load(), 5);

    processor.handleMidiEvent (controller (0, 1));
    processor.handleMidiEvent (controller (32, 2));
    processor.handleMidiEvent (MidiMessage::programChange (3, 5));
    // Bank select MSB 1 and LSB 2 combine with program 5 as 1 * 16384 + 2 * 128 + 5 = 16645, and
    // the change on channel 3 is accepted too.
    EXPECT_EQ (processor.pendingProgram.load(), 16645);
}

TEST (VoiceEngine, PitchWheelRangeAndTheBendRampOverTheNextStretch)
{
    struct Case { int wheel; float semitones; };
    // The wheel maps to plus or minus 2 semitones around 8192: 16383 gives 8191 / 4096, about
    // 1.99976, not quite 2.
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
    // A ramp sample with offset 12 and note 48 reads at ratio 1, so any extra distance read comes
    // only from the bend.
    host.installSample (makeRamp (100000), 48000.0, 12);
    host.render (100, { { 0, noteOn (48) } });
    const auto start = host.voice (0).position;
    host.render (100, { { 0, MidiMessage::pitchWheel (1, 16383) } });

    // Frame k of the 100 after the wheel move bends by k/100 of the target, so the distance is the
    // sum of 2^(k * step / 12); the float step matches the engine's rounding.
    double expected = 0.0;
    const auto step = 1.99975586f / 100.0f;
    for (int k = 1; k <= 100; ++k)
        expected += std::pow (2.0, (double) ((float) k * step) / 12.0);

    EXPECT_NEAR (host.voice (0).position - start, expected, 1.0e-3);
    EXPECT_FLOAT_EQ (host.processor.voiceEngine.lastPitchBend, 1.99975586f);
}

TEST (VoiceEngine, VelocitySetsTheGainOnlyWhileSwitchedOn)
{
    struct Case { bool velOn; int velocity; float gain; };
    // Gain is the square of velocity / 127: 64 gives 0.50394 squared, about 0.25395, and 1 gives
    // 1/16129.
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
    // In a 512-frame block an event at 100 leaves 412 frames to read; positions below 0 act at
    // frame 0; at 511 one frame is read; an event past the end is handled after rendering, so the
    // voice is on but has read nothing.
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
        host.processOneBlock (512, midi);
        EXPECT_TRUE (host.voice (0).active);
        EXPECT_DOUBLE_EQ (host.voice (0).position, c.expectedReadPosition);
    }
}

TEST (VoiceEngine, InfiniteLoopHoldsANoteForAsLongAsTheKeyIsDown)
{
    // Builds a 1000-frame ramp with a loop from 500; the loop buffer holds one frame more than the
    // loop, repeating its first value 500 at the end, and jmax keeps the modulo from dividing by
    // zero when the length is 0.
    const auto makeLoopedRamp = [] (int loopLength)
    {
        PlayableSample sample;
        sample.sampleBuffer = makeRamp (1000);
        sample.loopStart = 500;
        sample.loopLength = loopLength;
        sample.loopBuffer.setSize (1, loopLength + 1);

        for (int j = 0; j <= loopLength; ++j)
            sample.loopBuffer.setSample (0, j, (float) (500 + (j % juce::jmax (1, loopLength))));

        return sample;
    };

    struct Case { bool infLoop; int loopLength; bool sustains; };
    // Without the switch the note stops once the 1000-frame sample runs out within the 5000
    // frames, and a zero-length loop cannot hold it either.
    const Case cases[] = { { true, 100, true }, { false, 100, false }, { true, 0, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.infLoop << " " << c.loopLength);
        OfflineHost host;
        host.setParameter (ParameterIds::infLoop, c.infLoop ? 1.0f : 0.0f);
        host.setParameter (ParameterIds::sustain, 100.0f);

        PlayableSample::Ptr sample = std::make_shared<const PlayableSample> (makeLoopedRamp (c.loopLength));
        {
            // The swap happens under the sample lock; the old sample ends up in the local pointer
            // and is let go when that leaves scope.
            const juce::ScopedLock lock (host.processor.sampleLock);
            std::swap (host.processor.playableSample, sample);
            host.processor.rootNoteOffset = 12;
        }

        host.render (5000, { { 0, noteOn (48) } });
        EXPECT_EQ (host.voice (0).active, c.sustains);

        if (c.sustains)
        {
            // The ramp's values equal their positions, and looping keeps the read position within
            // the 100 frames after 500.
            EXPECT_GE (host.voice (0).position, 500.0);
            EXPECT_LE (host.voice (0).position, 600.0);   // wrapped before the next read
        }
    }
}
