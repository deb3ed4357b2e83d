#include "editor/ValueLabels.h"
#include "processor/VellumbraAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
    struct LabelCase
    {
        const char* parameterId;    // nullptr: formatTime alone
        float value;
        const char* expected;
        bool syncOn = false;        // the sync switch of "dlTime" or "wbRate"
        float normalised = -1.0f;   // the synced parameter's own normalised value; -1 leaves it alone
    };

    void setNormalised (VellumbraAudioProcessor& processor, const char* id, float normalised)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (normalised);
    }
}

TEST (ValueLabels, TextsForEveryFormatAndSyncState)
{
    const LabelCase cases[] = {
        { "attack", 4.0f, "4ms" },
        { "decay", 180.0f, "180ms" },
        { "release", 240.0f, "240ms" },
        { "glide", 0.0f, "0ms" },
        { nullptr, 999.4f, "999ms" },
        { nullptr, 999.5f, "1000ms" },     // still below a second; the half rounds to the even 1000
        { nullptr, 1000.0f, "1.0s" },
        { nullptr, 1234.0f, "1.2s" },
        { nullptr, 8000.0f, "8.0s" },
        { "wbShape", 0.0f, "0ms" },
        { "wbShape", 3000.0f, "3.0s" },
        { "dlTime", 350.0f, "350ms" },
        { "dlTime", 350.0f, "1/4T", true, 0.5f },
        { "fdSpeed", 0.4f, "0.4hz" },
        { "fdSpeed", 9.96f, "10.0hz" },    // below 10, so one decimal
        { "fdSpeed", 10.0f, "10hz" },
        { "fdSpeed", 20.0f, "20hz" },
        { "wbRate", 2.0f, "2.0hz" },
        { "wbRate", 2.0f, "1/4T", true, 0.5f },
        { "wbRate", 2.0f, "1/1", true, 1.0f },    // index 13 clamps to the last division
        { "wbRate", 2.0f, "1/32", true, 0.0f },
        { "stDrive", 6.0f, "6db" },
        { "stTone", 0.0f, "+0%" },
        { "stTone", 25.4f, "+25%" },
        { "stTone", -25.6f, "-26%" },
        { "stTone", -0.3f, "0%" },         // negative, so no sign, though it rounds to 0
        { "sustain", 80.0f, "80%" },
        { "sustain", 2.5f, "2%" },
        { "sustain", 3.5f, "4%" },
    };

    VellumbraAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameterId != nullptr ? c.parameterId : "formatTime") + " " + juce::String (c.value)
                      + (c.syncOn ? " synced at " + juce::String (c.normalised) : juce::String()));

        if (c.parameterId == nullptr)
        {
            EXPECT_EQ (ValueLabels::formatTime (c.value), c.expected);
            continue;
        }

        // A synced parameter's own switch alone decides: the other one is
        // always set the other way, so that a crossed wiring shows.
        const auto id = juce::String (c.parameterId);
        const auto delayOwn = id == "dlTime", wobbleOwn = id == "wbRate";
        setNormalised (processor, "dlSync", (delayOwn ? c.syncOn : (wobbleOwn ? ! c.syncOn : true)) ? 1.0f : 0.0f);
        setNormalised (processor, "wbSync", (wobbleOwn ? c.syncOn : (delayOwn ? ! c.syncOn : true)) ? 1.0f : 0.0f);

        if (c.syncOn)
            setNormalised (processor, c.parameterId, c.normalised);

        EXPECT_EQ (ValueLabels::getValueText (processor.valueTreeState, c.parameterId, c.value), c.expected);
    }
}
