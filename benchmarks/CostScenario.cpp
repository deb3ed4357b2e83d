/*
 * Sets up one fixed workload for a VellumbraAudioProcessor and renders it block by block. The
 * constructor sets the rate and parameters before prepareToPlay, then either settles into silence
 * (idle) or starts held notes. renderBlock adds that scenario's MIDI for the block, processes it
 * and clears the MIDI. blockCount paces the pitch wheel and the glide notes.
 */
#include "CostScenario.h"

CostScenario::CostScenario (Kind scenarioKind)
    : kind (scenarioKind)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);

    // allEffects and idle keep the default effect settings; every other scenario switches all
    // effects off.
    if (kind != Kind::allEffects && kind != Kind::idle)
        setParameter ("allFx", 0.0f);

    setParameter ("infLoop", 1.0f);
    setParameter ("sustain", 100.0f);

    if (kind == Kind::gliding)
    {
        setParameter ("mono", 1.0f);
        setParameter ("glide", 300.0f);
    }

    processor.prepareToPlay (sampleRate, blockSize);

    if (kind == Kind::idle)
    {
        // A loud note, released, then silence until every tail has died away
        // (the reverb's, at the default size, is the longest).
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
        renderBlock();
        renderSeconds (0.5);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        renderSeconds (150.0);
        return;
    }

    // Gliding starts a single note; the others hold notes 36 to 51.
    for (int i = 0; i < (kind == Kind::gliding ? 1 : heldNotes); ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + i, (juce::uint8) 100), 0);

    renderBlock();
}

void CostScenario::setParameter (const char* id, float realValue)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

void CostScenario::renderBlock()
{
    if (kind == Kind::pitchWheel)
    {
        // A triangle over about a second, from the bottom of the wheel to the top and back.
        const auto step = blockCount % 192;
        // Step 48 gives 8191 and step 96 gives 16383. The wheel rises over 96 blocks, which is
        // 1.024 s.
        const auto value = (step < 96 ? step : 192 - step) * 16383 / 96;
        midi.addEvent (juce::MidiMessage::pitchWheel (1, value), 0);
    }
    else if (kind == Kind::gliding && blockCount % 9 == 0)
    {
        // Every 9 blocks (4608 samples, 96 ms) a new note from 48 to 59 starts at sample 100.
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + (blockCount / 9) % 12, (juce::uint8) 100), 100);
    }

    processor.processBlock (buffer, midi);
    // Clearing here makes each event sound in only one block.
    midi.clear();
    ++blockCount;
}

void CostScenario::renderSeconds (double seconds)
{
    // Ceil rounds partial blocks up: 150 s gives 7200000 / 512 = 14062.5, so 14063 blocks.
    const auto blocks = (int) std::ceil (seconds * sampleRate / blockSize);

    for (int i = 0; i < blocks; ++i)
        renderBlock();
}

const char* CostScenario::nameOf (Kind kind) noexcept
{
    switch (kind)
    {
        case Kind::heldLooped:  return "heldLooped";
        case Kind::pitchWheel:  return "pitchWheel";
        case Kind::gliding:     return "gliding";
        case Kind::allEffects:  return "allEffects";
        case Kind::idle:        return "idle";
    }

    return "";
}
