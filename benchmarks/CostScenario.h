#pragma once

#include "processor/VellumbraAudioProcessor.h"

#include <memory>

/**
    The work on which the instrument's running cost is judged, the same for the
    timed benchmarks and for the exact instruction counts (tools/count-instructions.sh):
    48 kHz in 512-sample blocks, with the built-in sample.

    - heldLooped:      16 held notes on the "Infinite Loop", every effect off;
    - pitchWheel:      the same with the pitch wheel moving in every block;
    - gliding:         the same in mono mode with a 300 ms glide towards a new note every 100 ms
                       (one voice gliding, fade-out copies appearing);
    - allEffects:      16 held looped notes with the six effects and Smash on (the defaults);
    - idle:            no note, the default effects on, after the tails of a loud note have died away.
*/
class CostScenario
{
public:
    enum class Kind { heldLooped, pitchWheel, gliding, allEffects, idle };

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    static constexpr int heldNotes = 16;

    explicit CostScenario (Kind kind);

    /** Renders one block of the scenario. */
    void renderBlock();

    /** Renders whole blocks covering the given number of seconds. */
    void renderSeconds (double seconds);

    /** The voices that sound in the scenario (for costs per voice and sample). */
    int soundingVoices() const noexcept     { return kind == Kind::idle ? 0 : kind == Kind::gliding ? 1 : heldNotes; }

    static const char* nameOf (Kind kind) noexcept;

    const Kind kind;
    VellumbraAudioProcessor processor;

private:
    void setParameter (const char* id, float realValue);

    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    int blockCount = 0;
};
