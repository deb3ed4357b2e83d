/*
 * Plays the same MIDI through two VoiceEngine instances, one rendered by its own renderVoices and
 * one by renderReference, and returns the largest sample difference between their mixes.
 * largestDifference cuts each run into blocks of cycled sizes, and each block into spans that end
 * at the next event's sample. Both engines therefore receive every event at the same point, and
 * both update their envelopes once per block. makeSample builds repeatable noise with a guard
 * frame, and chord, wheelSweep and operator+ assemble the timed event lists. The test checks each
 * case at four blockings, either for equality or against a bound.
 */
#include "helpers/OfflineHost.h"

#include <gtest/gtest.h>

// The voice loop is specialised for speed. These tests hold it to the plain
// per-sample loop it replaced, kept here as the reference: the same output
// bit for bit where the pitch cannot move, and within a tight bound where a
// moving pitch reaches its ratio by a running product or by exp2.

namespace
{
    using juce::MidiMessage;

    /** The plain loop: every decision and a pow for every new pitch, per voice and sample. */
    void renderReference (VoiceEngine& engine, const RawParameters& params, double hostSampleRate,
                          juce::AudioBuffer<float>& mix, int startSample, int numSamples,
                          const PlayableSample& sample, int rootNoteOffset)
    {
        const auto& sampleBuffer = sample.sampleBuffer;
        // Counts the guard frame as well, so lastReadable below is the guard frame's index.
        const auto frames = sampleBuffer.getNumSamples();

        const auto glideMs = params.glide.load();
        // One-pole glide per sample. At 80 ms and 48 kHz the time constant is 3840 samples, giving
        // a coefficient of about 2.6e-4. At 1 ms or less the coefficient is 1, so a new note is
        // reached on the next sample.
        const auto glideCoefficient = glideMs > 1.0f
                                        ? 1.0f - std::exp (-1.0f / (float) ((double) glideMs * 0.001 * hostSampleRate))
                                        : 1.0f;
        const auto tune = params.tune.load();
        // The bend ramps linearly across the span from the value left by the previous span.
        // Storing the target lets the next span start exactly where this one ended. For example, a
        // start of 0, a target of 2 and 4 samples give a step of 0.5, so k = 1..4 reads 0.5, 1,
        // 1.5, 2.
        const auto bendStart = engine.lastPitchBend;
        const auto bendTarget = params.pbend.load() + engine.pitchWheelSemitones;
        const auto bendStep = (bendTarget - bendStart) / (float) numSamples;
        engine.lastPitchBend = bendTarget;

        // Source frames per output sample at unity pitch: 44100 / 48000 = 0.91875.
        const auto rateRatio = sample.sourceSampleRate / hostSampleRate;
        const auto loopStart = sample.loopStart;
        const auto loopLength = sample.loopLength;
        // Loops only when the switch is on and the loop buffer holds its wrap frame beyond
        // loopLength.
        const auto looping = isSwitchOn (params.infLoop.load())
                              && loopLength >= 1
                              && sample.loopBuffer.getNumSamples() > loopLength;

        // A mono source feeds both output sides from channel 0.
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

        for (auto& voice : engine.voices)
        {
            // k starts at 1 so that the bend reaches its target on the span's last sample, which
            // is written at k - 1.
            for (int k = 1; voice.active && k <= numSamples; ++k)
            {
                if (voice.currentNote != voice.targetNote)
                {
                    voice.currentNote += (voice.targetNote - voice.currentNote) * glideCoefficient;

                    // Snaps to the target once within 1e-4 semitone, so the glide ends and the
                    // pitch stops moving.
                    if (std::abs (voice.targetNote - voice.currentNote) < 1.0e-4)
                        voice.currentNote = voice.targetNote;
                }

                // Offset from note 60 plus the root offset, tune and bend. For note 40 with offset
                // 7, tune 0.37 and no bend, this gives -12.63 semitones, a ratio of about 0.482.
                const auto semitones = (float) (voice.currentNote - 60.0) + (float) rootNoteOffset + tune
                                       + bendStart + (float) k * bendStep;

                // pow is called only when the pitch changes, so a steady pitch keeps a single
                // ratio for the whole render.
                if (semitones != voice.lastSemitones)
                {
                    voice.lastSemitones = semitones;
                    voice.lastPitchRatio = std::pow (2.0, (double) semitones / 12.0);
                }

                // The envelope steps before the stop checks, so the sample on which a voice stops
                // still advances it.
                const auto env = voice.envelope.getNextSample();

                // Folds an overshoot back into the loop. With 30000 frames the loop spans 7500 to
                // 22500, so a position of 22500.4 becomes 7500.4.
                if (looping && voice.position >= loopEnd)
                    voice.position = (double) loopStart + std::fmod (voice.position - (double) loopStart, (double) loopLength);

                // A voice stops when its envelope has ended or, without a loop, when its read
                // would need a frame past the guard frame.
                if (! voice.envelope.isActive() || (! looping && voice.position >= lastReadable))
                {
                    voice.active = false;
                    break;
                }

                auto fade = 1.0f;

                // A positive fadeStep marks a voice being faded out. Its gain drops linearly each
                // sample, and it stops without writing on the sample where the gain reaches zero.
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

                // Inside the loop, reads come from loopBuffer at an offset from loopStart. Its
                // extra frame repeats the loop's first frame, so interpolation across the wrap is
                // continuous.
                const auto inLoop = looping && voice.position >= (double) loopStart;
                const auto p = inLoop ? voice.position - (double) loopStart : voice.position;
                const auto* left = inLoop ? loopLeft : sampleLeft;
                const auto* right = inLoop ? loopRight : sampleRight;

                // p is never negative, so truncation to int is the floor, and f is the linear
                // interpolation weight in [0, 1).
                const auto i = (int) p;
                const auto f = (float) (p - (double) i);
                const auto gain = env * fade * voice.velocityGain;
                // Keeps the last gain applied on the voice.
                voice.level = gain;

                outLeft[k - 1]  += ((1.0f - f) * left[i]  + f * left[i + 1])  * gain;
                outRight[k - 1] += ((1.0f - f) * right[i] + f * right[i + 1]) * gain;

                voice.position += voice.lastPitchRatio * rateRatio;
            }
        }
    }

    /** Noise, different on each side, with its guard frame and a loop over its middle. */
    PlayableSample makeSample (int channels, int frames, double rate)
    {
        PlayableSample sample;
        sample.sourceSampleRate = rate;
        sample.sampleBuffer.setSize (channels, frames + 1);
        // Seeded from the shape, so every call with the same arguments gives the same noise.
        juce::Random random (channels * 1000 + frames);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < frames; ++i)
                sample.sampleBuffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        // The guard frame repeats the last frame, letting interpolation read i + 1 at the final
        // position.
        for (int ch = 0; ch < channels; ++ch)
            sample.sampleBuffer.setSample (ch, frames, sample.sampleBuffer.getSample (ch, frames - 1));

        // With 30000 frames the loop is 7500 to 22500, and loopBuffer gets 15001 frames.
        sample.loopStart = frames / 4;
        sample.loopLength = frames / 2;
        sample.loopBuffer.setSize (channels, sample.loopLength + 1);

        for (int ch = 0; ch < channels; ++ch)
        {
            // A crossfaded loop in the product; here any frames will do.
            sample.loopBuffer.copyFrom (ch, 0, sample.sampleBuffer, ch, sample.loopStart, sample.loopLength);
            // The wrap frame equals the loop's first frame.
            sample.loopBuffer.setSample (ch, sample.loopLength, sample.loopBuffer.getSample (ch, 0));
        }

        return sample;
    }

    enum class Comparison { bitExact, bounded };

    struct Case
    {
        const char* what;
        int channels;
        bool looping;
        bool mono;
        float glideMs;
        std::vector<TimedMidi> events;
        Comparison comparison;

        // The envelope: by default a decay still moving when the notes are
        // released; a quick one reaches a sustain that rests for most of the render.
        float decayMs = 180.0f;
        float sustainPercent = 80.0f;
    };

    // Notes 40, 41, … start 3 samples apart from at, with velocities 60, 61, …. For example, chord
    // (17) puts notes 40 to 56 on samples 0 to 48.
    std::vector<TimedMidi> chord (int notes, int at = 0)
    {
        std::vector<TimedMidi> events;

        for (int i = 0; i < notes; ++i)
            events.push_back ({ at + 3 * i, MidiMessage::noteOn (1, 40 + i, (juce::uint8) (60 + i)) });

        return events;
    }

    std::vector<TimedMidi> operator+ (std::vector<TimedMidi> a, const std::vector<TimedMidi>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        // A stable sort keeps events on the same sample in their list order, with a's before b's.
        std::stable_sort (a.begin(), a.end(), [] (const auto& x, const auto& y) { return x.sample < y.sample; });
        return a;
    }

    std::vector<TimedMidi> wheelSweep (int from, int to, int every)
    {
        std::vector<TimedMidi> events;

        for (int at = from, n = 0; at < to; at += every, ++n)
            events.push_back ({ at, MidiMessage::pitchWheel (1, (n * 2731) % 16384) });

        return events;
    }

    /** Renders the case with both loops in blocks of the given sizes (cycled); returns the largest difference. */
    float largestDifference (const Case& c, const std::vector<int>& blockSizes, int totalSamples)
    {
        OfflineHost host;
        host.setParameter (ParameterIds::infLoop, c.looping ? 1.0f : 0.0f);
        host.setParameter (ParameterIds::mono, c.mono ? 1.0f : 0.0f);
        host.setParameter (ParameterIds::glide, c.glideMs);
        host.setParameter (ParameterIds::tune, 0.37f);
        host.setParameter (ParameterIds::attack, 3.0f);
        host.setParameter (ParameterIds::release, 20.0f);
        host.setParameter (ParameterIds::decay, c.decayMs);
        host.setParameter (ParameterIds::sustain, c.sustainPercent);

        // Both engines read these same parameters, so they see identical settings throughout.
        RawParameters params (host.processor.valueTreeState);
        const auto hostRate = 48000.0;
        const auto sample = makeSample (c.channels, 30000, 44100.0);
        const auto rootNoteOffset = 7;

        // Both engines are prepared at 48 kHz and play the 44.1 kHz source with a root offset of
        // 7.
        VoiceEngine fast (params), reference (params);
        fast.prepare (hostRate);
        reference.prepare (hostRate);

        juce::AudioBuffer<float> fastOut (2, totalSamples), referenceOut (2, totalSamples);
        fastOut.clear();
        referenceOut.clear();

        auto nextEvent = c.events.begin();
        auto done = 0;

        for (size_t b = 0; done < totalSamples; ++b)
        {
            // Block sizes repeat in order, and the last block is cut at totalSamples.
            const auto blockEnd = juce::jmin (totalSamples, done + blockSizes[b % blockSizes.size()]);
            // Envelopes update once per block, before any span or event in it.
            fast.updateVoiceEnvelopes();
            reference.updateVoiceEnvelopes();

            while (done < blockEnd)
            {
                // Events due at or before the current sample are applied first, at offset 0, since
                // the next span starts at them.
                const auto eventHere = nextEvent != c.events.end() && nextEvent->sample <= done;

                if (eventHere)
                {
                    fast.handleMidiEvent (nextEvent->message, 0);
                    reference.handleMidiEvent (nextEvent->message, 0);
                    ++nextEvent;
                    continue;
                }

                // A span ends at the next event or at the block's end, whichever comes first.
                const auto spanEnd = nextEvent != c.events.end() ? juce::jmin (blockEnd, nextEvent->sample) : blockEnd;
                fast.renderVoices (fastOut, done, spanEnd - done, sample, rootNoteOffset);
                renderReference (reference, params, hostRate, referenceOut, done, spanEnd - done, sample, rootNoteOffset);
                done = spanEnd;
            }
        }

        auto largest = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < totalSamples; ++i)
                largest = juce::jmax (largest, std::abs (fastOut.getSample (ch, i) - referenceOut.getSample (ch, i)));

        // Each voice must also end in the same active state in both engines.
        for (size_t v = 0; v < fast.voices.size(); ++v)
            EXPECT_EQ (fast.voices[v].active, reference.voices[v].active) << c.what << ", voice " << v;

        // Rules out a match between two silent outputs.
        EXPECT_GT (fastOut.getMagnitude (0, totalSamples), 0.1f) << c.what;
        return largest;
    }
}

TEST (VoiceRendering, TheSpecialisedLoopMatchesThePlainOne)
{
    // Releases at 9000 and 9100 of the 12000 samples, leaving time for the release to be heard.
    const auto releases = std::vector<TimedMidi> { { 9000, MidiMessage::noteOff (1, 40) },
                                                   { 9100, MidiMessage::allNotesOff (1) } };

    const Case cases[] = {
        { "steady stereo, looping, seventeen notes (one fades)", 2, true, false, 0.0f,
          chord (17) + releases, Comparison::bitExact },
        { "steady mono source, looping", 1, true, false, 0.0f, chord (16) + releases, Comparison::bitExact },
        { "steady stereo, playing past the end", 2, false, false, 0.0f, chord (4), Comparison::bitExact },
        { "steady mono source, mono mode replacing notes (fades)", 1, true, true, 0.0f,
          chord (1) + chord (1, 2000) + chord (1, 2100) + releases, Comparison::bitExact },
        { "bending stereo, looping", 2, true, false, 0.0f,
          chord (16) + wheelSweep (500, 8000, 700) + releases, Comparison::bounded },
        { "bending mono source, past the end", 1, false, false, 0.0f,
          chord (8) + wheelSweep (0, 12000, 333), Comparison::bounded },
        { "gliding mono mode, interrupted glides and a moving wheel", 2, true, true, 80.0f,
          chord (1) + chord (1, 1500) + std::vector<TimedMidi> { { 2300, MidiMessage::noteOn (1, 70, (juce::uint8) 90) } }
              + wheelSweep (3000, 6000, 900) + releases, Comparison::bounded },
        { "steady stereo, looping, resting at half sustain, one note stolen while resting", 2, true, false, 0.0f,
          chord (16) + chord (1, 4000) + releases, Comparison::bitExact, 5.0f, 50.0f },
        { "steady mono source, past the end, resting at zero sustain", 1, false, false, 0.0f,
          chord (6) + releases, Comparison::bitExact, 2.0f, 0.0f },
        { "steady mono source, mono mode replacing a resting note (fades)", 1, true, true, 0.0f,
          chord (1) + chord (1, 3000) + chord (1, 3050) + releases, Comparison::bitExact, 5.0f, 70.0f },
        { "bending mono source, looping, resting at sustain", 1, true, false, 0.0f,
          chord (16) + wheelSweep (500, 8000, 700) + releases, Comparison::bounded, 5.0f, 60.0f },
        { "gliding stereo, resting at sustain during the glide", 2, true, true, 120.0f,
          chord (1) + chord (1, 2500) + releases, Comparison::bounded, 5.0f, 60.0f },
    };

    // Blocks of 1, 64 and 512 samples, plus an uneven cycle that puts block edges at varied
    // points.
    const std::vector<std::pair<const char*, std::vector<int>>> blockings = {
        { "1", { 1 } }, { "64", { 64 } }, { "512", { 512 } }, { "uneven", { 1, 511, 37, 200, 3, 64 } }
    };

    for (const auto& c : cases)
    {
        for (const auto& [name, sizes] : blockings)
        {
            // 12000 samples is a quarter second at 48 kHz.
            const auto difference = largestDifference (c, sizes, 12000);

            if (c.comparison == Comparison::bitExact)
                EXPECT_EQ (difference, 0.0f) << c.what << ", blocks of " << name;
            else   // full-scale noise read by up to 16 voices: about -80 dB, read positions apart by 1e-4 frame
                EXPECT_LT (difference, 5.0e-4f) << c.what << ", blocks of " << name;
        }
    }
}
