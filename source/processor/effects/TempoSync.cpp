/*
 * Maps a normalised value to one of thirteen divisions and converts a division to milliseconds or
 * Hz.
 */
#include "TempoSync.h"

#include <juce_core/juce_core.h>

int divisionIndex (float normalisedValue) noexcept
{
    const auto last = (int) tempoSyncDivisions.size() - 1;

    // The negated comparison also sends NaN to 0.
    if (! (normalisedValue > 0.0f))   // no number included
        return 0;

    if (normalisedValue >= 1.0f)
        return last;

    // Example: 0.5 × 13 = 6.5 truncates to 6.
    return juce::jlimit (0, last, (int) (normalisedValue * (float) tempoSyncDivisions.size()));
}

double divisionMilliseconds (int index, double bpm) noexcept
{
    return tempoSyncDivisions[(size_t) index].beats * 60000.0 / bpm;
}

double divisionRateHz (int index, double bpm) noexcept
{
    return bpm / (tempoSyncDivisions[(size_t) index].beats * 60.0);
}
