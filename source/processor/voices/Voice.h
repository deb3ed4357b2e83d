#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/** One voice: where it reads the sample, at what pitch, how loud. */
struct Voice
{
    double position = 0.0;      // read position in frames of the sample

    // Sounding pitch as a MIDI note; glides towards targetNote. Double
    // precision, because a long glide takes steps far below a float's
    // resolution near the target and would stop short of it.
    double currentNote = 60.0;
    double targetNote = 60.0;

    int note = -1;              // the MIDI note that started the voice; -1 marks a fade-out copy
    juce::ADSR envelope;
    bool active = false;
    float fadeGain = 1.0f;
    float fadeStep = 0.0f;      // taken from fadeGain per output sample; 0 = not fading
    float velocityGain = 1.0f;

    // The envelope is in its release. A released envelope keeps the rate it
    // was given at its note-off: new settings would re-time the release from
    // the sustain level instead of the level the note had.
    bool released = false;

    // For choosing which voice to take when all are busy: the gain of the
    // last rendered sample (1 until the voice has rendered one) and the order
    // in which the notes started.
    float level = 1.0f;
    std::uint32_t startOrder = 0;

    // Pitch ratio of the last rendered sample, so that a steady pitch costs no
    // power of two per sample. Not part of the voice's musical state.
    float lastSemitones = std::numeric_limits<float>::quiet_NaN();
    double lastPitchRatio = 1.0;

    bool isSounding() const noexcept    { return active && note >= 0; }
};
