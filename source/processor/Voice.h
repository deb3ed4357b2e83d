#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** One of the sixteen voices: where it reads the sample, at what pitch, how loud. */
struct Voice
{
    double position = 0.0;      // read position in frames of the sample
    float currentNote = 60.0f;  // sounding pitch as a MIDI note; glides towards targetNote
    float targetNote = 60.0f;
    int note = -1;              // the MIDI note that started the voice; -1 marks a fade-out copy
    juce::ADSR envelope;
    bool active = false;
    float fadeGain = 1.0f;
    float fadeStep = 0.0f;      // taken from fadeGain per output sample; 0 = not fading
    float velocityGain = 1.0f;

    // Pitch ratio of the last rendered sample, so that a steady pitch costs no
    // power of two per sample. Not part of the voice's musical state.
    float lastSemitones = std::numeric_limits<float>::quiet_NaN();
    double lastPitchRatio = 1.0;

    bool isSounding() const noexcept    { return active && note >= 0; }
};
