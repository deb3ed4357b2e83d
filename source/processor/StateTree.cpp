/*
 * Helpers for the saved-state tree: snap a GUI scale to its nearest step, write and check a
 * root-note offset tied to the embedded sample text, strip sample and load-only properties, and
 * drop unusable parameter values.
 */
#include "StateTree.h"

namespace StateTree
{
    // Starts from 1.0 and replaces it only with a strictly closer step, so a tie keeps the earlier
    // candidate and a NaN scale returns 1.0.
    float snapGuiScale (float scale) noexcept
    {
        auto candidate = 1.0f;

        for (const auto step : guiScaleSteps)
            if (std::abs (candidate - scale) > std::abs (step - scale))
                candidate = step;

        return candidate;
    }

    namespace
    {
        juce::String tagOf (const juce::String& embeddedText)
        {
            return juce::String::toHexString ((juce::int64) embeddedText.hashCode64());
        }
    }

    // The offset is tied to a hash of the embedded text. readRootOffset rejects it when the text
    // differs, so an offset saved with another sample is ignored.
    juce::String makeRootOffsetText (int rootNoteOffset, const juce::String& embeddedText)
    {
        return juce::String (rootNoteOffset) + ":" + tagOf (embeddedText);
    }

    std::optional<int> readRootOffset (const juce::ValueTree& tree, const juce::String& embeddedText)
    {
        constexpr int largestOffset = 48;
        const auto text = tree.getProperty (Keys::sampleRootOffset).toString();
        const auto offsetText = text.upToFirstOccurrenceOf (":", false, false);
        const auto digits = offsetText.startsWithChar ('-') ? offsetText.substring (1) : offsetText;

        // Accepts only an optional minus sign and one to three digits before the colon, so
        // "-12:tag" passes but "+3" and "1e2" do not. A missing colon leaves the tag text empty,
        // which cannot equal a hex hash.
        if (digits.isEmpty() || digits.length() > 3 || ! digits.containsOnly ("0123456789")
             || text.fromFirstOccurrenceOf (":", false, false) != tagOf (embeddedText))
            return {};

        const auto offset = offsetText.getIntValue();

        if (std::abs (offset) > largestOffset)
            return {};

        return offset;
    }

    void removeSampleProperties (juce::ValueTree& tree)
    {
        for (const auto* key : { &Keys::sampleData, &Keys::sampleDataEnc, &Keys::sampleDataName, &Keys::sampleRel,
                                 &Keys::sampleRootOffset })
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

        // Only NaN is rejected; infinite values pass through to be handled at read time.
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
