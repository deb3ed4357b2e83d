#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    Maps the instrument's controls onto the reverb's (JUCE's) parameters.
    "Reverb Mix" raises the wet level to at most 0.35 while it lowers the dry
    level to 0.75, so the mix at 0 leaves the signal untouched.
*/
struct ReverbSettings
{
    static juce::Reverb::Parameters fromParameters (float sizePercent, float dampPercent, float mixPercent) noexcept;
};
