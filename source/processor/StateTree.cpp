#include "StateTree.h"

namespace StateTree
{
    float snapGuiScale (float scale) noexcept
    {
        auto candidate = 1.0f;

        for (const auto step : guiScaleSteps)
            if (std::abs (candidate - scale) > std::abs (step - scale))
                candidate = step;

        return candidate;
    }

    void removeSampleProperties (juce::ValueTree& tree)
    {
        for (const auto* key : { &Keys::sampleData, &Keys::sampleDataEnc, &Keys::sampleDataName, &Keys::sampleRel })
            tree.removeProperty (*key, nullptr);
    }

    void stripLoadOnlyProperties (juce::ValueTree& tree)
    {
        removeSampleProperties (tree);
        tree.removeProperty (Keys::presetFile, nullptr);
    }

    std::optional<float> readParameterValue (const juce::ValueTree& entry)
    {
        const auto value = (float) entry.getProperty (Keys::value);

        if (std::isnan (value))
            return {};

        return value;
    }

    void removeUnusableParameterValues (juce::ValueTree& tree)
    {
        for (auto entry : tree)
            if (entry.hasProperty (Keys::value) && ! readParameterValue (entry).has_value())
                entry.removeProperty (Keys::value, nullptr);
    }
}
