#include "VoiceEngine.h"

#include <cmath>
#include <cstring>
#include <type_traits>

// The per-sample body and the envelope's step are placed in the loops that
// run them; as calls they would cost more than they do, and the envelope
// could not stay in registers.
#if defined (__GNUC__)
 #define VELLUMBRA_FLATTEN __attribute__ ((flatten))
#else
 #define VELLUMBRA_FLATTEN
#endif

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

            case 120:
            case 123:
                // All notes off releases rather than cuts, fade-out copies and all.
                for (auto& voice : voices)
                    if (voice.envelope.isActive())
                        release (voice);

                return {};

            default:
                return {};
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

namespace
{
    /** What stays the same for every voice over one stretch of rendering. */
    struct SpanContext
    {
        const float* sampleLeft;
        const float* sampleRight;
        const float* loopLeft;
        const float* loopRight;
        float* __restrict outLeft;
        float* __restrict outRight;
        int numSamples;
        double rateRatio;
        double lastReadable;
        double loopStartFrame;
        double loopLengthFrames;
        double loopEnd;
        double glideCoefficient;
        float rootNoteOffset;
        float tune;
        float bendStart;
        float bendStep;
    };

    enum class PitchPath
    {
        steady,   // neither glide nor bend moves: one ratio for the whole stretch
        bending,  // the bend moves, the glide rests: the ratio grows by one factor per sample
        gliding   // the glide moves: a power of two per sample
    };

    /** Where a run of samples is known to read, so that it tests nothing per sample. */
    enum class Region
    {
        unknown,  // every sample decides: loop end, sample end, before or in the loop
        sample,   // the sample itself, short of the loop's start (or, without a loop, of its end)
        loop      // the loop, short of its end
    };

    template <Region region>
    using RegionTag = std::integral_constant<Region, region>;

    // The envelope as given for a run: stepped per sample, or holding one level.
    using EnvelopeMoves = std::false_type;
    using EnvelopeHolds = std::true_type;

    static_assert (std::is_trivially_copyable_v<juce::ADSR>);

    /**
        True when a step leaves the envelope exactly as it was (its sustain, or
        a decay too slow to move the level): every later step then returns the
        same level and changes nothing, so a run need not step it at all.
        Bytes that differ only in padding merely cost the fast path.
    */
    bool envelopeHolds (const juce::ADSR& envelope, float& heldLevel) noexcept
    {
        if (! envelope.isActive())
            return false;

        auto stepped = envelope;
        heldLevel = stepped.getNextSample();
        return std::memcmp (&stepped, &envelope, sizeof (juce::ADSR)) == 0;
    }

    /**
        One voice over one stretch, specialised so that the per-sample loop
        tests nothing it can know beforehand. The arithmetic per sample is that
        of the plain loop: the same values in the same order, except that a
        moving pitch reaches its ratio by a running product (bending) or by
        exp2 (gliding) instead of a pow per sample.
    */
    template <PitchPath pitchPath, bool looping, bool fading, bool stereo>
    VELLUMBRA_FLATTEN void renderVoiceSpan (Voice& voice, const SpanContext& c) noexcept
    {
        auto envelope = voice.envelope;
        auto position = voice.position;
        auto currentNote = voice.currentNote;
        const auto targetNote = voice.targetNote;
        auto fadeGain = voice.fadeGain;
        const auto fadeStep = voice.fadeStep;
        const auto velocityGain = voice.velocityGain;
        auto level = voice.level;
        auto lastSemitones = voice.lastSemitones;
        auto lastPitchRatio = voice.lastPitchRatio;
        auto active = true;
        auto heldLevel = 0.0f;

        const auto semitonesAt = [&c] (double note, int k) noexcept
        {
            return (float) (note - 60.0) + c.rootNoteOffset + c.tune + c.bendStart + (float) k * c.bendStep;
        };

        // The read step of the first sample, and for a bend the factor by
        // which it grows per sample: the bend is linear in the sample index,
        // so its power of two grows geometrically. Recomputed exactly at every
        // stretch, the running product drifts by far less than 1e-12.
        auto step = 0.0;
        auto stepFactor = 1.0;

        if constexpr (pitchPath != PitchPath::gliding)
        {
            const auto semitones = semitonesAt (currentNote, 1);

            if (semitones != lastSemitones)
            {
                lastSemitones = semitones;
                lastPitchRatio = std::pow (2.0, (double) semitones / 12.0);
            }

            step = lastPitchRatio * c.rateRatio;

            if constexpr (pitchPath == PitchPath::bending)
                stepFactor = std::pow (2.0, (double) c.bendStep / 12.0);
        }

        const auto* const __restrict sampleLeft = c.sampleLeft;
        const auto* const __restrict sampleRight = c.sampleRight;
        const auto* const __restrict loopLeft = c.loopLeft;
        const auto* const __restrict loopRight = c.loopRight;
        auto* const __restrict outLeft = c.outLeft;
        auto* const __restrict outRight = c.outRight;

        // The largest step this stretch can take, for the runs below.
        auto stepBound = step;

        if constexpr (pitchPath == PitchPath::bending)
            stepBound = step * juce::jmax (1.0, std::pow (stepFactor, (double) c.numSamples));

        // One sample; false once the voice has ended. What the region and the
        // envelope's tag say is known is not tested.
        const auto renderSample = [&] (int k, auto regionTag, auto envelopeTag) noexcept
        {
            constexpr auto region = decltype (regionTag)::value;
            constexpr auto holds = decltype (envelopeTag)::value;

            if constexpr (pitchPath == PitchPath::gliding)
            {
                if (currentNote != targetNote)
                {
                    currentNote += (targetNote - currentNote) * c.glideCoefficient;

                    // The last hundredth of a cent is skipped, so the glide ends.
                    if (std::abs (targetNote - currentNote) < 1.0e-4)
                        currentNote = targetNote;
                }

                const auto semitones = semitonesAt (currentNote, k);

                if (semitones != lastSemitones)
                {
                    lastSemitones = semitones;
                    lastPitchRatio = std::exp2 ((double) semitones / 12.0);
                }

                step = lastPitchRatio * c.rateRatio;
            }

            float env;

            if constexpr (holds)
                env = heldLevel;
            else
                env = envelope.getNextSample();

            if constexpr (looping && region == Region::unknown)
                if (position >= c.loopEnd)
                    position = c.loopStartFrame + std::fmod (position - c.loopStartFrame, c.loopLengthFrames);

            if constexpr (! holds)
                if (! envelope.isActive())
                    return false;

            if constexpr (! looping && region == Region::unknown)
                if (position >= c.lastReadable)
                    return false;

            auto fade = 1.0f;

            if constexpr (fading)
            {
                fadeGain -= fadeStep;
                fade = fadeGain;

                if (fadeGain <= 0.0f)
                    return false;
            }

            const float* left = sampleLeft;
            const float* right = sampleRight;
            auto p = position;

            if constexpr (looping && region != Region::sample)
            {
                if (region == Region::loop || position >= c.loopStartFrame)
                {
                    p = position - c.loopStartFrame;
                    left = loopLeft;
                    right = loopRight;
                }
            }

            const auto i = (int) p;
            const auto f = (float) (p - (double) i);
            const auto gain = env * fade * velocityGain;
            level = gain;

            const auto valueLeft = ((1.0f - f) * left[i] + f * left[i + 1]) * gain;
            outLeft[k - 1] += valueLeft;

            if constexpr (stereo)
                outRight[k - 1] += ((1.0f - f) * right[i] + f * right[i + 1]) * gain;
            else
                outRight[k - 1] += valueLeft;

            position += step;

            if constexpr (pitchPath == PitchPath::bending)
                step *= stepFactor;

            return true;
        };

        int k = 1;

        // Samples k up to end in one region; false once the voice has ended.
        const auto renderRun = [&] (int end, auto regionTag, auto envelopeTag) noexcept
        {
            for (; k < end; ++k)
                if (! renderSample (k, regionTag, envelopeTag))
                    return false;

            return true;
        };

        // Nothing changes the envelope from outside during a stretch: resting
        // at its start, it rests throughout. One that moves at the start may
        // come to rest later, which each run looks at again.
        const auto holdsThroughout = envelopeHolds (envelope, heldLevel);

        const auto renderRunIn = [&] (int end, auto regionTag) noexcept
        {
            return holdsThroughout || envelopeHolds (envelope, heldLevel)
                       ? renderRun (end, regionTag, EnvelopeHolds {})
                       : renderRun (end, regionTag, EnvelopeMoves {});
        };

        while (k <= c.numSamples)
        {
            // While the read position cannot leave its region (before the
            // loop, in the loop, or without a loop short of the last readable
            // frame) within a run, the run needs none of the tests: the same
            // arithmetic, fewer decisions. The run is cut two steps short, far
            // more than the rounding of the sums.
            auto run = 0;
            auto region = Region::unknown;

            if constexpr (pitchPath != PitchPath::gliding)
            {
                auto limit = c.lastReadable;

                if constexpr (looping)
                {
                    if (position < c.loopStartFrame)
                    {
                        region = Region::sample;
                        limit = c.loopStartFrame;
                    }
                    else if (position < c.loopEnd)
                    {
                        region = Region::loop;
                        limit = c.loopEnd;
                    }
                }
                else if (position < limit)
                {
                    region = Region::sample;
                }

                if (region != Region::unknown && stepBound >= 1.0e-3)
                    run = (int) juce::jmin ((double) (c.numSamples - k + 1), (limit - position) / stepBound - 2.0);
            }

            if (run > 0)
            {
                auto carriedOn = true;

                if constexpr (looping)
                    carriedOn = region == Region::loop ? renderRunIn (k + run, RegionTag<Region::loop> {})
                                                       : renderRunIn (k + run, RegionTag<Region::sample> {});
                else
                    carriedOn = renderRunIn (k + run, RegionTag<Region::sample> {});

                if (! carriedOn)
                {
                    active = false;
                    break;
                }

                continue;
            }

            const auto carriedOn = holdsThroughout ? renderSample (k, RegionTag<Region::unknown> {}, EnvelopeHolds {})
                                                   : renderSample (k, RegionTag<Region::unknown> {}, EnvelopeMoves {});

            if (! carriedOn)
            {
                active = false;
                break;
            }

            ++k;
        }

        if constexpr (pitchPath == PitchPath::bending)
            lastSemitones = std::numeric_limits<float>::quiet_NaN();   // the running ratio is not the exact one

        voice.envelope = envelope;
        voice.position = position;
        voice.currentNote = currentNote;
        voice.fadeGain = fadeGain;
        voice.level = level;
        voice.lastSemitones = lastSemitones;
        voice.lastPitchRatio = lastPitchRatio;
        voice.active = active;
    }

    template <PitchPath pitchPath, bool looping>
    void renderVoiceSpanFor (Voice& voice, const SpanContext& c, bool stereo) noexcept
    {
        const auto fading = voice.fadeStep > 0.0f;

        if (fading)
            stereo ? renderVoiceSpan<pitchPath, looping, true, true> (voice, c)
                   : renderVoiceSpan<pitchPath, looping, true, false> (voice, c);
        else
            stereo ? renderVoiceSpan<pitchPath, looping, false, true> (voice, c)
                   : renderVoiceSpan<pitchPath, looping, false, false> (voice, c);
    }

    template <PitchPath pitchPath>
    void renderVoiceSpanFor (Voice& voice, const SpanContext& c, bool looping, bool stereo) noexcept
    {
        looping ? renderVoiceSpanFor<pitchPath, true> (voice, c, stereo)
                : renderVoiceSpanFor<pitchPath, false> (voice, c, stereo);
    }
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

    const auto loopStart = sample.loopStart;
    const auto loopLength = sample.loopLength;
    const auto looping = isSwitchOn (params.infLoop.load())
                          && loopLength >= 1
                          && sample.loopBuffer.getNumSamples() > loopLength;

    const auto rightChannel = sampleBuffer.getNumChannels() >= 2 ? 1 : 0;
    const auto loopRightChannel = sample.loopBuffer.getNumChannels() >= 2 ? 1 : 0;

    SpanContext context;
    context.sampleLeft = sampleBuffer.getReadPointer (0);
    context.sampleRight = sampleBuffer.getReadPointer (rightChannel);
    context.loopLeft = looping ? sample.loopBuffer.getReadPointer (0) : nullptr;
    context.loopRight = looping ? sample.loopBuffer.getReadPointer (loopRightChannel) : nullptr;
    context.outLeft = mix.getWritePointer (0, startSample);
    context.outRight = mix.getWritePointer (1, startSample);
    context.numSamples = numSamples;
    context.rateRatio = sample.sourceSampleRate / hostSampleRate;
    context.lastReadable = (double) (frames - 1);
    context.loopStartFrame = (double) loopStart;
    context.loopLengthFrames = (double) loopLength;
    context.loopEnd = (double) loopStart + (double) loopLength;
    context.glideCoefficient = glideCoefficient;
    context.rootNoteOffset = (float) rootNoteOffset;
    context.tune = tune;
    context.bendStart = bendStart;
    context.bendStep = bendStep;

    // A mono source (and, when looping, a mono loop) is read once per sample
    // and the value written to both sides.
    const auto stereo = rightChannel != 0 || (looping && loopRightChannel != 0);

    for (auto& voice : voices)
    {
        if (! voice.active || numSamples <= 0)
            continue;

        if (voice.currentNote != voice.targetNote)
            renderVoiceSpanFor<PitchPath::gliding> (voice, context, looping, stereo);
        else if (bendStep != 0.0f)
            renderVoiceSpanFor<PitchPath::bending> (voice, context, looping, stereo);
        else
            renderVoiceSpanFor<PitchPath::steady> (voice, context, looping, stereo);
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
