#pragma once

#include <array>

/** A note length that a synced delay time or wobble rate can follow. */
struct TempoSyncDivision
{
    const char* name;   // the text the editor shows
    double beats;       // length in quarter notes
};

/** The divisions offered while "dlSync" or "wbSync" is on, shortest first. */
inline constexpr std::array<TempoSyncDivision, 13> tempoSyncDivisions
{{
    { "1/32",  0.125 },
    { "1/16T", 1.0 / 6.0 },
    { "1/16",  0.25 },
    { "1/8T",  1.0 / 3.0 },
    { "1/16.", 0.375 },
    { "1/8",   0.5 },
    { "1/4T",  2.0 / 3.0 },
    { "1/8.",  0.75 },
    { "1/4",   1.0 },
    { "1/2T",  4.0 / 3.0 },
    { "1/4.",  1.5 },
    { "1/2",   2.0 },
    { "1/1",   4.0 }
}};

/**
    The division a synced parameter picks: its normalised (host-side, skewed)
    value of 0 to 1 cut into thirteen equal steps. The delay, the wobble and
    the editor's value labels all use this one rule.
*/
int divisionIndex (float normalisedValue) noexcept;

/** The length of a division in milliseconds at a tempo in beats per minute. */
double divisionMilliseconds (int index, double bpm) noexcept;

/** How many times a second a division repeats at a tempo in beats per minute. */
double divisionRateHz (int index, double bpm) noexcept;
