/*
 * Plays a sample through a fixed bank of voices, driven by MIDI events and rendered block by
 * block. handleMidiEvent turns controllers, pitch wheel, program change and notes into voice
 * changes or a MidiOutcome for the caller. noteOn picks a slot: in mono the first, with the note
 * it replaces copied to another slot to fade out; in poly a free slot, then the quietest fading
 * one, then the first. renderVoices adds every active voice into the mix, gliding pitch, ramping
 * the bend across the block, interpolating between frames and optionally looping. prepare has to
 * run before rendering, because the envelopes, glide and fade times depend on the rate it stores.
 */
#include "VoiceEngine.h"

#include <cmath>

VoiceEngine::VoiceEngine (const RawParameters& parameters)
    : params (parameters)
{
}

void VoiceEngine::prepare (double newHostSampleRate)
{
    // The glide coefficient, the rate ratio in renderVoices and the 4 ms fade step of fade-out
    // copies are all derived from this rate.
    hostSampleRate = newHostSampleRate;

    for (auto& voice : voices)
    {
        voice.envelope.setSampleRate (newHostSampleRate);
        // Anything still sounding stops at once, without a release.
        voice.active = false;
    }
}

juce::ADSR::Parameters VoiceEngine::currentEnvelopeParameters() const noexcept
{
    // Attack, decay and release arrive in milliseconds and sustain in percent; for example attack
    // 10 and sustain 80 become 0.01 s and 0.8.
    return { params.attack.load() * 0.001f,
             params.decay.load() * 0.001f,
             params.sustain.load() * 0.01f,
             params.release.load() * 0.001f };
}

void VoiceEngine::updateVoiceEnvelopes()
{
    const auto envelopeParameters = currentEnvelopeParameters();

    // Inactive voices are skipped, since noteOn sets fresh parameters on a voice before starting
    // it.
    for (auto& voice : voices)
        if (voice.active)
            voice.envelope.setParameters (envelopeParameters);
}

MidiOutcome VoiceEngine::handleMidiEvent (const juce::MidiMessage& message, int sampleStartOffset)
{
    // The channel is never looked at: the instrument answers on every channel.
    if (message.isController())
    {
        const auto number = message.getControllerNumber();
        const auto value = message.getControllerValue();

        switch (number)
        {
            // Bank select is only stored here; it takes effect at the next program change.
            case 0:   bankSelectMsb = value; return {};
            case 32:  bankSelectLsb = value; return {};
            // Values of 64 and up step the preset forward, lower values do nothing; controllers
            // not handled in this switch fall through to the checks below, which is how 120 and
            // 123 get there.
            case 116: return value >= 64 ? MidiOutcome { MidiOutcome::Kind::presetStep, 1 } : MidiOutcome {};
            case 117: return value >= 64 ? MidiOutcome { MidiOutcome::Kind::presetStep, -1 } : MidiOutcome {};
            default:  break;
        }
    }

    if (message.isPitchWheel())
    {
        // The wheel's 0..16383 is centred on 8192 and scaled to plus or minus 2 semitones: 0 gives
        // -2, 16383 gives about +1.9998. renderVoices picks the value up at its next block.
        pitchWheelSemitones = (float) (message.getPitchWheelValue() - 8192) * (1.0f / 8192.0f) * 2.0f;
        return {};
    }

    // The program number carries both bank bytes: MSB 0, LSB 1 and program 5 give (0 * 128 + 1) *
    // 128 + 5 = 133.
    if (message.isProgramChange())
        return { MidiOutcome::Kind::programChange,
                 (bankSelectMsb * 128 + bankSelectLsb) * 128 + message.getProgramChangeNumber() };

    if (message.isNoteOn())   // velocity above 0; a zero-velocity note-on counts as a note-off
    {
        noteOn (message.getNoteNumber(), message.getVelocity(), sampleStartOffset);
        return { MidiOutcome::Kind::noteStarted, 0 };
    }

    if (message.isNoteOff())
    {
        const auto noteNumber = message.getNoteNumber();

        // Every voice started by this note is released, duplicates included; fade-out copies carry
        // note -1 and are never matched.
        for (auto& voice : voices)
            if (voice.active && voice.note == noteNumber && voice.envelope.isActive())
                voice.envelope.noteOff();

        return {};
    }

    if (message.isController() && (message.getControllerNumber() == 120 || message.getControllerNumber() == 123))
    {
        // All notes off releases rather than cuts, fade-out copies and all.
        for (auto& voice : voices)
            if (voice.envelope.isActive())
                voice.envelope.noteOff();
    }

    return {};
}

namespace
{
    // Among the given voices, the fading one with the lowest fade gain (the
    // lower number wins a tie), or nullptr when none is fading.
    Voice* quietestFadingVoice (Voice* first, Voice* last)
    {
        Voice* best = nullptr;

        // The strict comparison keeps the earlier voice when two fade gains are equal.
        for (auto* voice = first; voice != last; ++voice)
            if (voice->fadeStep > 0.0f && (best == nullptr || voice->fadeGain < best->fadeGain))
                best = voice;

        return best;
    }

    Voice* firstInactiveVoice (Voice* first, Voice* last)
    {
        // Returns the lowest inactive voice in the range, or nullptr when all are active.
        for (auto* voice = first; voice != last; ++voice)
            if (! voice->active)
                return voice;

        return nullptr;
    }
}

void VoiceEngine::noteOn (int noteNumber, int velocity, int sampleStartOffset)
{
    const auto mono = isSwitchOn (params.mono.load());
    const auto glideMs = params.glide.load();
    const auto envelopeParameters = currentEnvelopeParameters();
    // Velocity is squared when enabled: 127 gives 1, while 64 gives (64 / 127)^2, about 0.254.
    const auto velocityGain = isSwitchOn (params.velOn.load()) ? juce::square ((float) velocity / 127.0f) : 1.0f;

    auto* const first = voices.data();
    auto* const last = first + numVoices;
    Voice* voice = nullptr;
    auto startNote = (float) noteNumber;

    if (mono)
    {
        // Mono always plays in the first slot.
        voice = first;

        if (voice->active && voice->envelope.isActive())
        {
            // The still-sounding note is copied to another slot to fade out while the first slot
            // restarts.
            fadeOutVoiceCopy (*voice);

            // With glide above 1 ms the new note starts from the old one's sounding pitch and
            // glides to its own; otherwise it starts on its own pitch.
            if (glideMs > 1.0f)
                startNote = voice->currentNote;
        }
    }
    else
    {
        // Poly order: a free slot first, then the quietest fading copy, and only then the first
        // slot.
        voice = firstInactiveVoice (first, last);

        if (voice == nullptr)
            voice = quietestFadingVoice (first, last);

        if (voice == nullptr)
            voice = first;   // all sixteen are playing: the oldest slot is cut at once
    }

    // A reused fading slot has to lose its fade, or it would keep dying away under the new note.
    voice->fadeGain = 1.0f;
    voice->fadeStep = 0.0f;
    voice->note = noteNumber;
    // The reset makes the attack start from zero instead of from the old level.
    voice->envelope.reset();
    voice->currentNote = startNote;
    voice->targetNote = (float) noteNumber;
    voice->position = (double) sampleStartOffset;
    voice->velocityGain = velocityGain;
    voice->envelope.setParameters (envelopeParameters);
    voice->envelope.noteOn();
    voice->active = true;
}

void VoiceEngine::fadeOutVoiceCopy (const Voice& source)
{
    // The search starts at slot 1 so that the copy can never land in the first slot, which mono is
    // about to reuse.
    auto* const first = voices.data() + 1;
    auto* const last = voices.data() + numVoices;

    auto* target = firstInactiveVoice (first, last);

    if (target == nullptr)
        target = quietestFadingVoice (first, last);

    if (target == nullptr)
        return;   // nowhere to fade: the replaced note is cut

    *target = source;
    // The copy keeps the source's position, pitch and envelope; note -1 hides it from note-offs
    // and countSoundingVoices and makes restartActiveVoices drop it.
    target->note = -1;
    // A linear fade over 4 ms: at 48 kHz the step is 1 / 192, so the copy falls silent after 192
    // samples.
    target->fadeStep = 1.0f / ((float) hostSampleRate * 0.004f);
}

void VoiceEngine::renderVoices (juce::AudioBuffer<float>& mix, int startSample, int numSamples,
                                const PlayableSample& sample, int rootNoteOffset)
{
    const auto& sampleBuffer = sample.sampleBuffer;
    const auto frames = sampleBuffer.getNumSamples();

    // With an empty sample nothing is added and no voice state moves.
    if (frames == 0)
        return;

    const auto glideMs = params.glide.load();
    // A one-pole glide per sample: 100 ms at 48 kHz gives 1 - exp(-1 / 4800), about 0.000208; at 1
    // ms or less the coefficient is 1 and pitch jumps at once.
    const auto glideCoefficient = glideMs > 1.0f
                                    ? 1.0f - std::exp (-1.0f / (float) ((double) glideMs * 0.001 * hostSampleRate))
                                    : 1.0f;
    const auto tune = params.tune.load();
    const auto bendStart = lastPitchBend;
    const auto bendTarget = params.pbend.load() + pitchWheelSemitones;
    // The bend ramps linearly from the previous block's target and reaches the new one on the last
    // sample (k = numSamples); storing it lets the next block start from there.
    const auto bendStep = (bendTarget - bendStart) / (float) numSamples;
    lastPitchBend = bendTarget;

    // Frames of the sample per output sample at unison: a 44.1 kHz sample at a 48 kHz host gives
    // 0.91875.
    const auto rateRatio = sample.sourceSampleRate / hostSampleRate;
    const auto loopStart = sample.loopStart;
    const auto loopLength = sample.loopLength;
    // The loop buffer has to be longer than the loop, because interpolation inside the loop reads
    // up to offset loopLength.
    const auto looping = isSwitchOn (params.infLoop.load())
                          && loopLength >= 1
                          && sample.loopBuffer.getNumSamples() > loopLength;

    // A mono sample feeds both outputs from channel 0.
    const auto rightChannel = sampleBuffer.getNumChannels() >= 2 ? 1 : 0;
    const auto loopRightChannel = sample.loopBuffer.getNumChannels() >= 2 ? 1 : 0;
    const float* sampleLeft = sampleBuffer.getReadPointer (0);
    const float* sampleRight = sampleBuffer.getReadPointer (rightChannel);
    const float* loopLeft = looping ? sample.loopBuffer.getReadPointer (0) : nullptr;
    const float* loopRight = looping ? sample.loopBuffer.getReadPointer (loopRightChannel) : nullptr;

    auto* outLeft = mix.getWritePointer (0, startSample);
    auto* outRight = mix.getWritePointer (1, startSample);
    // Stopping before the last frame keeps the interpolation's i + 1 inside the buffer.
    const auto lastReadable = (double) (frames - 1);
    const auto loopEnd = (double) loopStart + (double) loopLength;

    for (auto& voice : voices)
    {
        for (int k = 1; voice.active && k <= numSamples; ++k)
        {
            voice.currentNote += (voice.targetNote - voice.currentNote) * glideCoefficient;

            const auto semitones = voice.currentNote - 60.0f + (float) rootNoteOffset + tune
                                   + bendStart + (float) k * bendStep;

            // The power is computed only when the pitch changes; the NaN start value compares
            // unequal to everything, so a voice's first sample always computes it.
            if (semitones != voice.lastSemitones)
            {
                voice.lastSemitones = semitones;
                voice.lastPitchRatio = std::pow (2.0, (double) semitones / 12.0);
            }

            // The envelope advances before the stop checks, so a voice that stops on this sample
            // still used up one envelope step.
            const auto env = voice.envelope.getNextSample();

            // The position wraps back into the loop: with loop start 1000 and length 500, 1503.2
            // becomes 1003.2.
            if (looping && voice.position >= loopEnd)
                voice.position = (double) loopStart + std::fmod (voice.position - (double) loopStart, (double) loopLength);

            if (! voice.envelope.isActive())
            {
                voice.active = false;
                break;
            }

            if (! looping && voice.position >= lastReadable)
            {
                voice.active = false;
                break;
            }

            auto fade = 1.0f;

            // Fade-out copies lose a fixed step per sample and are freed as soon as the gain
            // reaches zero, without writing that sample.
            if (voice.fadeStep > 0.0f)
            {
                voice.fadeGain -= voice.fadeStep;
                fade = voice.fadeGain;

                if (voice.fadeGain <= 0.0f)
                {
                    voice.active = false;
                    break;
                }
            }

            // Inside the loop the read comes from the loop buffer, indexed from the loop start;
            // before the loop it comes from the main sample.
            const auto inLoop = looping && voice.position >= (double) loopStart;
            const auto p = inLoop ? voice.position - (double) loopStart : voice.position;
            const auto* left = inLoop ? loopLeft : sampleLeft;
            const auto* right = inLoop ? loopRight : sampleRight;

            // Linear interpolation: position 10.25 mixes frames 10 and 11 as 0.75 and 0.25.
            const auto i = (int) p;
            const auto f = (float) (p - (double) i);
            const auto gain = env * fade * voice.velocityGain;

            // Voices are added into the mix, which must already hold two channels covering
            // startSample + numSamples.
            outLeft[k - 1]  += ((1.0f - f) * left[i]  + f * left[i + 1])  * gain;
            outRight[k - 1] += ((1.0f - f) * right[i] + f * right[i + 1]) * gain;

            // Each output sample moves the read by pitch ratio times rate ratio: an octave up on
            // equal rates advances 2 frames.
            voice.position += voice.lastPitchRatio * rateRatio;
        }
    }
}

void VoiceEngine::restartActiveVoices (int sampleStartOffset)
{
    for (auto& voice : voices)
    {
        if (! voice.active)
            continue;

        // Fade-out copies are not restarted but dropped.
        if (voice.note < 0)
        {
            voice.active = false;
            continue;
        }

        voice.fadeGain = 1.0f;
        // Each remaining voice retriggers its attack at the new start position and keeps its pitch
        // and glide.
        voice.envelope.reset();
        voice.position = (double) sampleStartOffset;
        voice.envelope.noteOn();
    }
}

int VoiceEngine::countSoundingVoices() const noexcept
{
    // Fade-out copies and inactive slots are not counted.
    return (int) std::count_if (voices.begin(), voices.end(), [] (const Voice& v) { return v.isSounding(); });
}
