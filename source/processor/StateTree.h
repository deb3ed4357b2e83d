#pragma once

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
