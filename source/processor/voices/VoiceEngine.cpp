#include "VoiceEngine.h"

#include <cmath>

VoiceEngine::VoiceEngine (const RawParameters& parameters)
    : params (parameters)
{
}

void VoiceEngine::prepare (double newHostSampleRate)
{
    hostSampleRate = newHostSampleRate;

    for (auto& voice : voices)
    {
        voice.envelope.setSampleRate (newHostSampleRate);
        voice.active = false;
    }
}

juce::ADSR::Parameters VoiceEngine::currentEnvelopeParameters() const noexcept
{
    return { params.attack.load() * 0.001f,
             params.decay.load() * 0.001f,
             params.sustain.load() * 0.01f,
             params.release.load() * 0.001f };
}

void VoiceEngine::updateVoiceEnvelopes()
{
    const auto envelopeParameters = currentEnvelopeParameters();

    // A released envelope is left alone: setting its parameters would make
    // JUCE re-time the release from the sustain level, cutting it off (sustain
    // 0) or stretching it far beyond its time. It takes the settings of its
    // time again at its next note-on or restart.
    for (auto& voice : voices)
        if (voice.active && ! voice.released)
            voice.envelope.setParameters (envelopeParameters);
}

void VoiceEngine::release (Voice& voice) noexcept
{
    // The release runs from the present level for the release time it has now.
    voice.envelope.noteOff();
    voice.released = true;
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
            case 0:   bankSelectMsb = value; return {};
            case 32:  bankSelectLsb = value; return {};
            case 116: return value >= 64 ? MidiOutcome { MidiOutcome::Kind::presetStep, 1 } : MidiOutcome {};
            case 117: return value >= 64 ? MidiOutcome { MidiOutcome::Kind::presetStep, -1 } : MidiOutcome {};
            default:  break;
        }
    }

    if (message.isPitchWheel())
    {
        pitchWheelSemitones = (float) (message.getPitchWheelValue() - 8192) * (1.0f / 8192.0f) * 2.0f;
        return {};
    }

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

        for (auto& voice : voices)
            if (voice.active && voice.note == noteNumber && voice.envelope.isActive())
                release (voice);

        return {};
    }

    if (message.isController() && (message.getControllerNumber() == 120 || message.getControllerNumber() == 123))
    {
        // All notes off releases rather than cuts, fade-out copies and all.
        for (auto& voice : voices)
            if (voice.envelope.isActive())
                release (voice);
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

        for (auto* voice = first; voice != last; ++voice)
            if (voice->fadeStep > 0.0f && (best == nullptr || voice->fadeGain < best->fadeGain))
                best = voice;

        return best;
    }

    Voice* firstInactiveVoice (Voice* first, Voice* last)
    {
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
    const auto velocityGain = isSwitchOn (params.velOn.load()) ? juce::square ((float) velocity / 127.0f) : 1.0f;

    auto* const first = voices.data();
    Voice* voice = nullptr;
    auto startNote = (double) noteNumber;

    if (mono)
    {
        voice = first;

        if (voice->active && voice->envelope.isActive())
        {
            fadeOutVoiceCopy (*voice);

            if (glideMs > 1.0f)
                startNote = voice->currentNote;
        }
    }
    else
    {
        voice = firstInactiveVoice (first, first + numVoices);

        if (voice == nullptr)
        {
            // All sixteen are busy: one makes way, and its sound fades out in
            // a copy instead of being cut.
            voice = &chooseVoiceToSteal();
            fadeOutVoiceCopy (*voice);
        }
    }

    voice->fadeGain = 1.0f;
    voice->fadeStep = 0.0f;
    voice->note = noteNumber;
    voice->envelope.reset();
    voice->currentNote = startNote;
    voice->targetNote = (double) noteNumber;
    voice->position = (double) sampleStartOffset;
    voice->velocityGain = velocityGain;
    voice->released = false;
    voice->level = 1.0f;
    voice->startOrder = ++notesStarted;
    voice->envelope.setParameters (envelopeParameters);
    voice->envelope.noteOn();
    voice->active = true;
}

Voice& VoiceEngine::chooseVoiceToSteal() noexcept
{
    // The voice whose loss is heard least: a fade-out copy (the one that has
    // faded furthest), else a released voice or a held one that has fallen
    // silent (the quietest), else the oldest held note. A held note's level
    // says little here: a note in its attack is quiet only for a moment.
    const auto rank = [] (const Voice& v)
    {
        if (v.fadeStep > 0.0f)
            return 0;

        return v.released || v.level <= 0.0f ? 1 : 2;
    };

    const auto quieter = [&rank] (const Voice& a, const Voice& b)
    {
        const auto rankA = rank (a), rankB = rank (b);

        if (rankA != rankB)
            return rankA < rankB;

        if (rankA == 0)
            return a.fadeGain < b.fadeGain;

        if (rankA == 1 && a.level != b.level)
            return a.level < b.level;

        return a.startOrder < b.startOrder;
    };

    auto* chosen = voices.data();

    for (auto* voice = chosen + 1; voice != voices.data() + numVoices; ++voice)
        if (quieter (*voice, *chosen))
            chosen = voice;

    return *chosen;
}

void VoiceEngine::fadeOutVoiceCopy (const Voice& source)
{
    // Voice 0 is never a target: in mono mode it is the source, and in poly
    // mode a steal only comes when none of the first sixteen is free.
    auto* const first = voices.data() + 1;
    auto* const last = voices.data() + voices.size();

    auto* target = firstInactiveVoice (first, last);

    if (target == nullptr)
    {
        // Every slot is busy: the copy that has faded furthest makes room,
        // unless that is the source itself, which then simply ends.
        target = quietestFadingVoice (first, last);

        if (target == &source)
            return;
    }

    if (target == nullptr)
        return;   // nowhere to fade: the replaced note is cut

    // A copy that is already fading goes on from where it is.
    const auto alreadyFading = source.fadeStep > 0.0f;
    *target = source;
    target->note = -1;

    if (! alreadyFading)
        target->fadeStep = 1.0f / ((float) hostSampleRate * 0.004f);
}

void VoiceEngine::renderVoices (juce::AudioBuffer<float>& mix, int startSample, int numSamples,
                                const PlayableSample& sample, int rootNoteOffset)
{
    const auto& sampleBuffer = sample.sampleBuffer;
    const auto frames = sampleBuffer.getNumSamples();

    if (frames == 0)
        return;

    const auto glideMs = params.glide.load();
    const auto glideCoefficient = glideMs > 1.0f
                                    ? 1.0f - std::exp (-1.0f / (float) ((double) glideMs * 0.001 * hostSampleRate))
                                    : 1.0f;
    const auto tune = params.tune.load();
    const auto bendStart = lastPitchBend;
    const auto bendTarget = params.pbend.load() + pitchWheelSemitones;
    const auto bendStep = (bendTarget - bendStart) / (float) numSamples;
    lastPitchBend = bendTarget;

    const auto rateRatio = sample.sourceSampleRate / hostSampleRate;
    const auto loopStart = sample.loopStart;
    const auto loopLength = sample.loopLength;
    const auto looping = isSwitchOn (params.infLoop.load())
                          && loopLength >= 1
                          && sample.loopBuffer.getNumSamples() > loopLength;

    const auto rightChannel = sampleBuffer.getNumChannels() >= 2 ? 1 : 0;
    const auto loopRightChannel = sample.loopBuffer.getNumChannels() >= 2 ? 1 : 0;
    const float* sampleLeft = sampleBuffer.getReadPointer (0);
    const float* sampleRight = sampleBuffer.getReadPointer (rightChannel);
    const float* loopLeft = looping ? sample.loopBuffer.getReadPointer (0) : nullptr;
    const float* loopRight = looping ? sample.loopBuffer.getReadPointer (loopRightChannel) : nullptr;

    auto* outLeft = mix.getWritePointer (0, startSample);
    auto* outRight = mix.getWritePointer (1, startSample);
    const auto lastReadable = (double) (frames - 1);
    const auto loopEnd = (double) loopStart + (double) loopLength;

    for (auto& voice : voices)
    {
        for (int k = 1; voice.active && k <= numSamples; ++k)
        {
            if (voice.currentNote != voice.targetNote)
            {
                voice.currentNote += (voice.targetNote - voice.currentNote) * glideCoefficient;

                // The last hundredth of a cent is skipped, so the glide ends.
                if (std::abs (voice.targetNote - voice.currentNote) < 1.0e-4)
                    voice.currentNote = voice.targetNote;
            }

            const auto semitones = (float) (voice.currentNote - 60.0) + (float) rootNoteOffset + tune
                                   + bendStart + (float) k * bendStep;

            if (semitones != voice.lastSemitones)
            {
                voice.lastSemitones = semitones;
                voice.lastPitchRatio = std::pow (2.0, (double) semitones / 12.0);
            }

            const auto env = voice.envelope.getNextSample();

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

            const auto inLoop = looping && voice.position >= (double) loopStart;
            const auto p = inLoop ? voice.position - (double) loopStart : voice.position;
            const auto* left = inLoop ? loopLeft : sampleLeft;
            const auto* right = inLoop ? loopRight : sampleRight;

            const auto i = (int) p;
            const auto f = (float) (p - (double) i);
            const auto gain = env * fade * voice.velocityGain;
            voice.level = gain;

            outLeft[k - 1]  += ((1.0f - f) * left[i]  + f * left[i + 1])  * gain;
            outRight[k - 1] += ((1.0f - f) * right[i] + f * right[i + 1]) * gain;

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

        // Fade copies and notes whose key is already up end here: a released
        // note started over would hold for ever with the loop on.
        if (voice.note < 0 || voice.released)
        {
            voice.active = false;
            continue;
        }

        voice.fadeGain = 1.0f;
        voice.envelope.reset();
        voice.position = (double) sampleStartOffset;
        voice.envelope.noteOn();
        voice.released = false;
    }
}

int VoiceEngine::countSoundingVoices() const noexcept
{
    return (int) std::count_if (voices.begin(), voices.end(), [] (const Voice& v) { return v.isSounding(); });
}
