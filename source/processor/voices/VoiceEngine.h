#pragma once

// voices/: the sixteen voices and the MIDI that steers them. It owns the voice
// records, note allocation and stealing, glide, the fade-out copies and the
// per-sample rendering of the installed sample. It reads the raw parameters
// (processor/Parameters.h) and the played sample (sample/PlayableSample.h),
// and calls nothing else of the instrument; the processor calls it, under
// sampleLock.

#include "processor/Parameters.h"
#include "processor/sample/PlayableSample.h"
#include "Voice.h"

#include <array>

/** What a MIDI message asks of the processor beyond the voices. */
struct MidiOutcome
{
    enum class Kind
    {
        none,
        noteStarted,    // a note-on started a voice (the wobble restarts its onset delay)
        presetStep,     // value: +1 next preset, -1 previous
        programChange   // value: the requested preset index, not yet bounded
    };

    Kind kind = Kind::none;
    int value = 0;
};

/**
    The sixteen voices and the MIDI state that steers them: note allocation in
    poly and mono mode, glide, the 4 ms fade-out copy of a replaced mono note
    or of a voice taken for a new note when all sixteen are busy,
    velocity, pitch wheel and bank select, and the sample-by-sample rendering
    with pitch, rate conversion, envelope, loop and linear interpolation.

    Runs on the audio thread, except restartActiveVoices, which a sample
    loader calls. The owner serialises the two with its sample lock.
*/
class VoiceEngine
{
public:
    /** Voices that play notes. */
    static constexpr int numVoices = 16;

    /**
        Room for fade-out copies besides the notes: a note that has to make way
        when all sixteen are busy goes on sounding here for its 4 ms fade.
    */
    static constexpr int numFadeOutSlots = 16;

    explicit VoiceEngine (const RawParameters& parameters);

    /** Sets every envelope's rate to the host rate and silences every voice. */
    void prepare (double newHostSampleRate);

    /** Gives every active voice the current attack, decay, sustain and release. */
    void updateVoiceEnvelopes();

    /** Carries out one message; a note starts reading at sampleStartOffset. */
    MidiOutcome handleMidiEvent (const juce::MidiMessage& message, int sampleStartOffset);

    /** Adds every active voice into channels 0 and 1 of mix; never clears. */
    void renderVoices (juce::AudioBuffer<float>& mix, int startSample, int numSamples,
                       const PlayableSample& sample, int rootNoteOffset);

    /** Starts every held note again from the new sample's start; ends fade-out copies and released notes. */
    void restartActiveVoices (int sampleStartOffset);

    /** Voices that play a note (fade-out copies do not count). */
    int countSoundingVoices() const noexcept;

    /** The note voices first, then the slots that only hold fade-out copies. */
    std::array<Voice, numVoices + numFadeOutSlots> voices;
    float pitchWheelSemitones = 0.0f;
    float lastPitchBend = 0.0f;
    int bankSelectMsb = 0;
    int bankSelectLsb = 0;

private:
    juce::ADSR::Parameters currentEnvelopeParameters() const noexcept;
    void noteOn (int noteNumber, int velocity, int sampleStartOffset);
    Voice& chooseVoiceToSteal() noexcept;
    void fadeOutVoiceCopy (const Voice& source);
    static void release (Voice& voice) noexcept;

    const RawParameters& params;
    double hostSampleRate = 48000.0;
    std::uint32_t notesStarted = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceEngine)
};
