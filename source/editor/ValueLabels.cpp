/*
 * Turns a parameter's real value into its slider label by choosing a format from the parameter ID.
 * The two synced parameters show a tempo division while their switch is on. Time parameters go
 * through formatTime, rates get Hz, drive gets dB, tone gets a signed percent, and everything else
 * a whole percent.
 */
#include "ValueLabels.h"

#include "ControlGeometry.h"
#include "processor/effects/TempoSync.h"

namespace ValueLabels
{
namespace
{
    juce::String whole (float value)
    {
        return juce::String (juce::roundToInt (value));
    }

    juce::String oneDecimal (float value)
    {
        return juce::String ((double) value, 1);
    }

    /** The division name while the parameter's sync switch is on, else nothing. */
    std::optional<juce::String> syncedDivisionName (const juce::AudioProcessorValueTreeState& state,
                                                    const char* parameterId, const char* syncId)
    {
        using ControlGeometry::normalisedValue;

        // A normalised sync value above one half counts as on.
        if (normalisedValue (state, syncId) <= 0.5f)
            return std::nullopt;

        // The parameter's normalised value picks its entry of tempoSyncDivisions through
        // divisionIndex.
        return juce::String (tempoSyncDivisions[(size_t) divisionIndex (normalisedValue (state, parameterId))].name);
    }

    bool isOneOf (const juce::String& id, std::initializer_list<const char*> ids)
    {
        for (auto* candidate : ids)
            if (id == candidate)
                return true;

        return false;
    }
}

juce::String formatTime (float ms)
{
    // For example, 1234 ms gives "1.2s" and 240 ms gives "240ms".
    if (ms >= 1000.0f)
        return oneDecimal (ms / 1000.0f) + "s";

    return whole (ms) + "ms";
}

juce::String getValueText (const juce::AudioProcessorValueTreeState& state,
                           const juce::String& parameterId, float value)
{
    // Checked before the unit groups below; with sync off, dlTime and wbRate fall through to ms
    // and Hz.
    if (parameterId == "dlTime")
        if (auto name = syncedDivisionName (state, "dlTime", "dlSync"))
            return *name;

    if (parameterId == "wbRate")
        if (auto name = syncedDivisionName (state, "wbRate", "wbSync"))
            return *name;

    if (isOneOf (parameterId, { "attack", "decay", "release", "glide", "dlTime", "wbShape" }))
        return formatTime (value);

    // One decimal below 10 Hz, whole numbers from 10 up: 0.4 gives "0.4hz" and 12.3 gives "12hz".
    if (isOneOf (parameterId, { "fdSpeed", "wbRate" }))
        return (value < 10.0f ? oneDecimal (value) : whole (value)) + "hz";

    if (parameterId == "stDrive")
        return whole (value) + "db";

    // Zero and positive values get a plus: 25 gives "+25%" and 0 gives "+0%".
    if (parameterId == "stTone")
        return (value >= 0.0f ? "+" : "") + whole (value) + "%";

    return whole (value) + "%";
}
}
