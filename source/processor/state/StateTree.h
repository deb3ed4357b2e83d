#pragma once

// state/: the instrument's stored form. It owns the state tree's keys and
// layout, the embedded sample's encoding, and the checks that make outside
// XML and base-64 text safe to parse. It may call sample/ to read an embedded
// sample's audio, and nothing else of the instrument; the processor's state
// and preset calls use it.

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <optional>

/**
    The tree everything the instrument keeps is stored in: the "PARAMS" tree of
    the parameter values with a few root properties added. A state block and a
    preset file are two ways of writing it down.
*/
namespace StateTree
{
    namespace Keys
    {
        inline const juce::Identifier presetName     { "presetName" };
        inline const juce::Identifier samplePath     { "samplePath" };
        inline const juce::Identifier guiScale       { "guiScale" };
        inline const juce::Identifier presetFile     { "presetFile" };
        inline const juce::Identifier skin           { "skin" };
        inline const juce::Identifier sampleDataEnc  { "sampleDataEnc" };
        inline const juce::Identifier sampleDataName { "sampleDataName" };
        inline const juce::Identifier sampleData     { "sampleData" };
        inline const juce::Identifier sampleRel      { "sampleRel" };

        // The embedded sample's root offset, with a tag of the embedded text
        // it was written for. Older versions neither write nor read it.
        inline const juce::Identifier sampleRootOffset { "sampleRootOffset" };

        // A parameter entry: one child per parameter.
        inline const juce::Identifier id             { "id" };
        inline const juce::Identifier value          { "value" };
    }

    /** The zoom factors the editor offers; a restored zoom snaps to one of them. */
    inline constexpr std::array<float, 4> guiScaleSteps { 0.5f, 1.0f, 2.0f, 3.0f };

    /**
        The step nearest to scale. Ties keep the step found first, with 1.0
        counting as found first, and a value that is not a number gives 1.0.
    */
    float snapGuiScale (float scale) noexcept;

    /**
        The text of "sampleRootOffset": the offset and a tag of the embedded
        sample text it belongs to. An older version keeps root properties it
        does not know in its live tree and writes them again beside whatever
        sample it embeds later; the tag keeps such a stale offset from being
        applied to another sample.
    */
    juce::String makeRootOffsetText (int rootNoteOffset, const juce::String& embeddedText);

    /**
        The root offset the tree stores for this embedded text, or nothing when
        it stores none, one for other text, or one out of range (a tree without
        one plays its sample as a loaded file, an octave above note 60).
    */
    std::optional<int> readRootOffset (const juce::ValueTree& tree, const juce::String& embeddedText);

    /** The sample keys, which the writer of a sample replaces as a group. */
    void removeSampleProperties (juce::ValueTree& tree);

    /**
        Removes the keys that are only read on loading (the sample keys and
        "presetFile"), so that they never enter the live tree.
    */
    void stripLoadOnlyProperties (juce::ValueTree& tree);

    /**
        Removes every parameter entry's value that does not read as a number, so
        that the parameter takes its default instead of carrying a NaN into the
        audio code.
    */
    void removeUnusableParameterValues (juce::ValueTree& tree);

    /** The parameter value an entry holds, or nothing when it holds none that is usable. */
    std::optional<float> readParameterValue (const juce::ValueTree& entry);
}
