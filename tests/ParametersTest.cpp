/*
 * Checks the processor's parameter list against a table of expected ids, names, ranges and
 * defaults, then tests how those parameters behave: snapping through the normalised 0..1
 * conversion, the presetModified flag set by any change, the accepted bus layouts and other
 * host-facing properties, and recovery from NaN and infinite values. The first test compares table
 * row i with processor parameter i, so the table must stay in the processor's creation order. The
 * later tests walk the same table by id and skip switch rows wherever a range is needed.
 */
#include "helpers/OfflineHost.h"

#include <gtest/gtest.h>

namespace
{
    // One expected parameter; for switches only id, name and defaultValue are compared, and the
    // range columns hold sw.
    struct ParameterRow
    {
        const char* id;
        const char* name;
        bool isSwitch;
        // For float rows defaultValue is in the parameter's own units and is compared with get();
        // for switches it is compared with getDefaultValue(), which is normalised, so 1 means on.
        float start, end, interval, skew, defaultValue;
    };

    constexpr float sw = 0.0f;   // range columns unused for switches

    // Row i must match parameters[i], so a row inserted out of place makes every later row fail;
    // the row count must equal the 39 asserted below.
    const ParameterRow parameterTable[] = {
        { "attack",   "Attack",         false, 1, 4000, 0, 0.3f, 4 },
        { "decay",    "Decay",          false, 1, 4000, 0, 0.3f, 180 },
        { "sustain",  "Sustain",        false, 0, 100, 0, 1, 80 },
        { "release",  "Release",        false, 1, 8000, 0, 0.3f, 240 },
        { "glide",    "Glide",          false, 0, 2000, 0, 0.4f, 0 },
        { "tune",     "Tune",           false, -48, 48, 0.01f, 1, 0 },
        { "mono",     "Mono",           true, sw, sw, sw, sw, 0 },
        { "velOn",    "Velocity",       true, sw, sw, sw, sw, 0 },
        { "infLoop",  "Infinite Loop",  true, sw, sw, sw, sw, 0 },
        { "fdMode",   "Doubler Mode",   true, sw, sw, sw, sw, 1 },
        { "fdManual", "FD Manual",      false, 0, 100, 0, 1, 35 },
        { "fdWidth",  "FD Width",       false, 0, 100, 0, 1, 50 },
        { "fdSpeed",  "FD Speed",       false, 0.03f, 20, 0, 0.35f, 0.4f },
        { "fdRegen",  "FD Regen",       false, 0, 95, 0, 1, 40 },
        { "fdMix",    "FD Mix",         false, 0, 100, 0, 1, 50 },
        { "fdPower",  "FD Power",       true, sw, sw, sw, sw, 1 },
        { "dlTime",   "Delay Time",     false, 10, 2000, 0, 0.35f, 350 },
        { "dlFb",     "Delay Feedback", false, 0, 95, 0, 1, 40 },
        { "dlMix",    "Delay Mix",      false, 0, 100, 0, 1, 25 },
        { "dlPower",  "Delay Power",    true, sw, sw, sw, sw, 1 },
        { "dlSync",   "Delay Sync",     true, sw, sw, sw, sw, 0 },
        { "rvSize",   "Reverb Size",    false, 0, 100, 0, 1, 60 },
        { "rvDamp",   "Reverb Damp",    false, 0, 100, 0, 1, 50 },
        { "rvMix",    "Reverb Mix",     false, 0, 100, 0, 1, 20 },
        { "rvPower",  "Reverb Power",   true, sw, sw, sw, sw, 1 },
        { "wbRate",   "Wobble Rate",    false, 0.05f, 20, 0, 0.35f, 2 },
        { "wbDepth",  "Wobble Depth",   false, 0, 100, 0, 1, 50 },
        { "wbShape",  "Wobble Delay",   false, 0, 3000, 0, 0.4f, 0 },
        { "wbPower",  "Wobble Power",   true, sw, sw, sw, sw, 1 },
        { "wbSync",   "Wobble Sync",    true, sw, sw, sw, sw, 0 },
        { "stDrive",  "Sat Drive",      false, 0, 24, 0, 1, 6 },
        { "stTone",   "Sat Tone",       false, -100, 100, 0, 1, 0 },
        { "stMix",    "Sat Mix",        false, 0, 100, 0, 1, 100 },
        { "stPower",  "Sat Power",      true, sw, sw, sw, sw, 1 },
        { "mbOn",     "Smash",          true, sw, sw, sw, sw, 1 },
        { "allFx",    "All FX",         true, sw, sw, sw, sw, 1 },
        { "master",   "Preamp",         false, 0, 100, 0, 1, 35 },
        { "cutoff",   "Cutoff",         false, 0, 100, 0, 1, 100 },
        { "pbend",    "Pitch Bend",     false, -12, 12, 0.01f, 1, 0 },
    };
}

TEST (Parameters, AllThirtyNineInHostOrderWithTheirRangesAndDefaults)
{
    VellumbraAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Asserted before the loop so a different count stops the test rather than indexing past the
    // end of parameterTable.
    ASSERT_EQ (parameters.size(), 39);

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);
        // The cast to RangedAudioParameter gives access to getParameterID; if it yields null, the
        // ASSERT ends this row before anything dereferences it.
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), row.id);
        // A maximum length of 100 makes getName return the full name, so a long name such as
        // "Delay Feedback" is compared untruncated.
        EXPECT_EQ (withId->getName (100), row.name);
        EXPECT_EQ (withId->getVersionHint(), 1);

        if (row.isSwitch)
        {
            // A switch must be an AudioParameterBool; continue skips the range checks, whose
            // columns hold only sw.
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (withId), nullptr);
            EXPECT_EQ (withId->getDefaultValue(), row.defaultValue);
            continue;
        }

        auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*> (withId);
        ASSERT_NE (floatParameter, nullptr);
        const auto& range = floatParameter->range;
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);
        // On a fresh processor get() returns the default in real units; the tolerance absorbs the
        // normalise and denormalise round trip for values such as 0.4f.
        EXPECT_NEAR (floatParameter->get(), row.defaultValue, 1.0e-4f);
    }
}

TEST (Parameters, StepsAndLimitsSnapAsTheHostSeesThem)
{
    VellumbraAudioProcessor processor;
    auto& state = processor.valueTreeState;
    const auto snapped = [&state] (const char* id, float value)
    {
        auto* parameter = state.getParameter (id);
        // Converting to 0..1 and back clamps to the range and snaps to the interval: tune with
        // interval 0.01 turns 3.14159 into 3.14, pbend turns -1.237 into -1.24, and fdRegen and
        // dlFb, whose range ends at 95, turn 100 into 95.
        return parameter->convertFrom0to1 (parameter->convertTo0to1 (value));
    };

    EXPECT_FLOAT_EQ (snapped ("tune", 3.14159f), 3.14f);
    EXPECT_FLOAT_EQ (snapped ("pbend", -1.237f), -1.24f);
    EXPECT_FLOAT_EQ (snapped ("fdRegen", 100.0f), 95.0f);
    EXPECT_FLOAT_EQ (snapped ("dlFb", 100.0f), 95.0f);
}

TEST (Parameters, ANewProcessorIsUnmodifiedAndAnyChangeMarksIt)
{
    OfflineHost host;
    EXPECT_FALSE (host.processor.presetModified.load());

    for (const auto& row : parameterTable)
    {
        SCOPED_TRACE (row.id);
        // Cleared before each row so that every parameter has to raise the flag on its own.
        host.processor.presetModified = false;
        auto* parameter = host.processor.valueTreeState.getParameter (row.id);
        // Jumping to the far end of the normalised range guarantees a real change, even for a
        // switch whose value is already 0 or 1.
        parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
        EXPECT_TRUE (host.processor.presetModified.load());
    }
}

TEST (Processor, BusLayoutsAndHostFacingProperties)
{
    VellumbraAudioProcessor processor;
    using Set = juce::AudioChannelSet;

    struct Case { Set output; Set input; bool accepted; };
    // Only mono or stereo outputs are accepted, and the input bus never decides: disabled, stereo
    // and 5.1 inputs all pass when the output is valid.
    const Case cases[] = {
        { Set::stereo(),          Set::disabled(), true },
        { Set::mono(),            Set::disabled(), true },
        { Set::mono(),            Set::stereo(),   true },
        { Set::stereo(),          Set::create5point1(), true },
        { Set::create5point1(),   Set::disabled(), false },
        { Set::disabled(),        Set::disabled(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.output);
        layout.inputBuses.add (c.input);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.output.getDescription();
    }

    juce::AudioProcessor::BusesLayout noOutput;
    // A layout with no output bus at all is rejected.
    EXPECT_FALSE (processor.isBusesLayoutSupported (noOutput));

    EXPECT_EQ (processor.getName(), "Vellumbra");
    EXPECT_EQ (processor.getTailLengthSeconds(), 4.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");

    EXPECT_EQ (processor.getNumPrograms(), 1);
    // With a single program, asking for index 7 leaves the current program at 0; every program
    // name is empty.
    processor.setCurrentProgram (7);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getProgramName (5), "");
}

TEST (Parameters, ValuesThatAreNoNumbersNeitherCrashNorPoisonTheSound)
{
    // A host may hand over anything: JUCE's VST3 wrapper passes its value on
    // unchecked, and a value that is no number survives the range conversion.
    // Both roads are taken: the parameter's own setter and the raw value the
    // audio thread reads. The note is held while the bad value is in place
    // and after it is set back, with every effect on and the tempo syncs off,
    // so the delay lines, the ladder and the reverb all run through it.
    const float badValues[] { std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };

    const auto allFinite = [] (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    return false;

        return true;
    };

    // Only float parameters are fed bad values; switch rows are skipped.
    for (const auto& row : parameterTable)
    {
        if (row.isSwitch)
            continue;

        // A fresh host for each parameter, so a value poisoned through one row cannot affect the
        // result of the next.
        OfflineHost host;
        auto* parameter = host.processor.valueTreeState.getParameter (row.id);
        // The raw atomic is what the audio thread reads; storing into it bypasses the parameter's
        // own conversion and clamping.
        auto& raw = *host.processor.valueTreeState.getRawParameterValue (row.id);
        // Normalised, as setValueNotifyingHost expects; the raw value is restored below from
        // row.defaultValue, which is in real units.
        const auto defaultValue = parameter->getDefaultValue();

        for (const auto bad : badValues)
        {
            for (const auto onRawValue : { false, true })
            {
                SCOPED_TRACE (juce::String (row.id) + " = " + juce::String (bad) + (onRawValue ? " (raw)" : ""));
                // Each pass starts note 60 before the bad value goes in, so the voice and every
                // effect are already running when it lands.
                host.render (host.blockSize, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });

                if (onRawValue)
                    raw.store (bad);
                else
                    parameter->setValueNotifyingHost (bad);

                // Four blocks are rendered with the bad value in place; allFinite fails on the
                // first NaN or infinity in either channel.
                EXPECT_TRUE (allFinite (host.render (4 * host.blockSize)));

                // Both routes are restored, whichever one was poisoned, so the next pass starts
                // from the default.
                parameter->setValueNotifyingHost (defaultValue);
                raw.store (row.defaultValue);
                const auto after = host.render (8 * host.blockSize);
                EXPECT_TRUE (allFinite (after));
                // The second half of the eight blocks must still carry sound on each channel:
                // silence would pass allFinite, but not these checks.
                EXPECT_GT (after.getMagnitude (0, 4 * host.blockSize, 4 * host.blockSize), 1.0e-3f);
                EXPECT_GT (after.getMagnitude (1, 4 * host.blockSize, 4 * host.blockSize), 1.0e-3f);

                // Releases the note so the next pass starts from a fresh note-on.
                host.render (host.blockSize, { { 0, juce::MidiMessage::noteOff (1, 60) } });
            }
        }
    }
}
