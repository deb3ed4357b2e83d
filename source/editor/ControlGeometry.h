#pragma once

#include "EditorLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

/**
    Where the controls are at the parameters' current values: the slider
    thumbs and their hit areas, the envelope handles, and the one hit test
    that turns a design point into a ControlId. Painting and the mouse use
    the same rectangles, so what is drawn is what is hit.
*/
namespace ControlGeometry
{
    /** A pixel position of the editor as a design point: each coordinate
        divided by the zoom and rounded to the nearest unit, halves to even. */
    juce::Point<int> toDesignPoint (juce::Point<int> pixel, float scale) noexcept;

    /** The normalised value of a parameter, 0 when there is no such parameter. */
    float normalisedValue (const juce::AudioProcessorValueTreeState& state, const char* parameterId);

    /** The thumb of a slider whose normalised value is v. */
    juce::Rectangle<int> getThumbBounds (const SliderSpec& spec, float v) noexcept;

    /** What a press hits: the track and the thumb grown by 2 on every side. */
    juce::Rectangle<int> getSliderHitArea (const SliderSpec& spec, float v) noexcept;

    /** The value a pointer at p sets on a slider: its absolute position
        along the track, clamped to 0..1. */
    float sliderValueAt (const SliderSpec& spec, juce::Point<int> p) noexcept;

    /** The control under a design point. The save icon counts only while the
        preset is modified. */
    int getControlAt (juce::Point<int> p, const juce::AudioProcessorValueTreeState& state, bool presetModified);

    /** The new values of a dragged envelope handle (0 to 3) for a pointer at
        p, before clamping: the inverse of the handle positions. The second
        value is set only for the decay handle, which also moves the sustain. */
    std::pair<float, std::optional<float>> handleValuesAt (int handle, juce::Point<int> p, float attack, float decay) noexcept;

    /** The tune after one press of a tune button, in semitones: a semitone,
        or a cent with Shift, clamped to -48..48. */
    float steppedTune (float currentSemitones, bool up, bool fine) noexcept;
}
