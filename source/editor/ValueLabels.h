#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    The short texts under the sliders: a number glued to a lower-case unit
    ("240ms", "1.2s", "0.4hz", "6db", "+25%", "50%"), or the note division
    while a synced time or rate is shown.
*/
namespace ValueLabels
{
    /** The label of a parameter at its real value (ms, Hz, dB or percent).
        The two synced parameters read their sync switch and their own
        normalised value from state. */
    juce::String getValueText (const juce::AudioProcessorValueTreeState& state,
                               const juce::String& parameterId, float value);

    /** Milliseconds below one second ("999ms"), seconds with one decimal above ("1.2s"). */
    juce::String formatTime (float ms);
}
