/*
 * Maps between pointer positions and parameter values from the shared layout tables and the
 * envelope's computed points. The thumb and hit-area functions place a slider from its current
 * normalised value, and sliderValueAt and handleValuesAt turn a pointer back into values.
 * getControlAt tests a point against the envelope screen, then the sliders, then a fixed list of
 * buttons, returning the first match.
 */
#include "ControlGeometry.h"

#include "EnvelopeDisplay.h"

namespace ControlGeometry
{
juce::Point<int> toDesignPoint (juce::Point<int> pixel, float scale) noexcept
{
    // At a zoom of 1.5, pixel (301, 150) gives (200.67, 100) and so the design point (201, 100).
    return { juce::roundToInt ((float) pixel.x / scale), juce::roundToInt ((float) pixel.y / scale) };
}

float normalisedValue (const juce::AudioProcessorValueTreeState& state, const char* parameterId)
{
    if (auto* parameter = state.getParameter (parameterId))
        return parameter->getValue();

    return 0.0f;
}

juce::Rectangle<int> getThumbBounds (const SliderSpec& spec, float v) noexcept
{
    const auto length = (float) (spec.rangeEnd - spec.rangeStart);

    // The 14-wide thumb is centred on the value's point along the track. For glide at v = 1 this
    // is (166 - 7, 214 - 5) = (159, 209).
    if (spec.horizontal)
        return { juce::roundToInt ((float) spec.rangeStart + length * v) - 7, spec.position - 5, 14, 11 };

    // Vertical tracks put value 1 at the top, so y counts back from rangeEnd. For attack at v = 0
    // the thumb's top is 216 - 5 = 211.
    return { spec.position - 5, juce::roundToInt ((float) spec.rangeEnd - length * v) - 5, 11, 11 };
}

juce::Rectangle<int> getSliderHitArea (const SliderSpec& spec, float v) noexcept
{
    const auto length = spec.rangeEnd - spec.rangeStart;
    // The track is widened by half a thumb beyond each end, so a press on a thumb at either end
    // still falls inside the track.
    const auto track = spec.horizontal ? juce::Rectangle<int> (spec.rangeStart - 7, spec.position - 5, length + 14, 11)
                                       : juce::Rectangle<int> (spec.position - 5, spec.rangeStart - 6, 11, length + 12);
    return track.getUnion (getThumbBounds (spec, v).expanded (2));
}

float sliderValueAt (const SliderSpec& spec, juce::Point<int> p) noexcept
{
    const auto length = (float) (spec.rangeEnd - spec.rangeStart);
    // The inverse of the thumb position. For attack, y = 127 gives (216 - 127) / 89 = 1, and a y
    // below 216 gives a negative value, clamped to 0.
    const auto v = spec.horizontal ? (float) (p.x - spec.rangeStart) / length
                                   : (float) (spec.rangeEnd - p.y) / length;
    return juce::jlimit (0.0f, 1.0f, v);
}

int getControlAt (juce::Point<int> p, const juce::AudioProcessorValueTreeState& state, bool presetModified)
{
    const auto& layout = editorLayout;

    // Inside the envelope screen only the screen's own controls count.
    if (layout.envelopeArea.contains (p))
    {
        // Handles are tested in attack-to-release order within 4 units on each axis, in
        // coordinates local to the screen. The first match wins, giving a ControlId of
        // attackHandle plus the index.
        const auto points = EnvelopeDisplay::computePoints (normalisedValue (state, "attack"), normalisedValue (state, "decay"),
                                                            normalisedValue (state, "sustain"), normalisedValue (state, "release"));
        const auto local = p - layout.envelopeArea.getPosition();

        for (int i = 0; i < 4; ++i)
        {
            const auto handle = points.handle (i);

            if (std::abs (local.x - handle.x) <= 4 && std::abs (local.y - handle.y) <= 4)
                return attackHandle + i;
        }

        // Any other point of the envelope screen hits nothing, so the sliders and buttons below
        // are never tested there.
        return layout.infiniteLoopArea.contains (p) ? infiniteLoopToggle : noControl;
    }

    // Each slider's hit area is taken at its current value, because the thumb reaches past the
    // track.
    for (size_t i = 0; i < sliderSpecs.size(); ++i)
        if (getSliderHitArea (sliderSpecs[i], normalisedValue (state, sliderSpecs[i].paramId)).contains (p))
            return (int) i;

    // Tested in this order, and the first rectangle holding the point wins. An empty rectangle
    // contains no point, so the save icon cannot be hit while the preset is unmodified.
    const std::pair<juce::Rectangle<int>, int> buttons[] = {
        { layout.monoButtonArea, monoButton },
        { layout.polyButtonArea, polyButton },
        { layout.flangeButtonArea, flangeButton },
        { layout.doubleButtonArea, doubleButton },
        { layout.velocityButtonArea, velocityToggle },
        { layout.delaySyncArea, delaySyncToggle },
        { layout.wobbleSyncArea, wobbleSyncToggle },
        { powerToggles[0].area, fdPowerToggle },
        { powerToggles[1].area, dlPowerToggle },
        { powerToggles[2].area, rvPowerToggle },
        { powerToggles[3].area, wbPowerToggle },
        { powerToggles[4].area, stPowerToggle },
        { layout.presetsButtonArea, presetsButton },
        { layout.previousPresetButtonArea, previousPresetButton },
        { layout.nextPresetButtonArea, nextPresetButton },
        { presetModified ? layout.saveIndicatorArea : juce::Rectangle<int>(), saveIndicator },
        { layout.tuneDownButtonArea, tuneDownButton },
        { layout.tuneUpButtonArea, tuneUpButton },
        { layout.allFxButtonArea, allFxToggle },
        { layout.smashButtonArea, smashToggle },
        { layout.keyboardArea, keyboard },
        { layout.logoArea, logo },
    };

    for (const auto& [area, control] : buttons)
        if (area.contains (p))
            return control;

    return noControl;
}

std::pair<float, std::optional<float>> handleValuesAt (int handle, juce::Point<int> p, float attack, float decay) noexcept
{
    // The screen's own layout, undone: each handle sits a scaled value past
    // the point before it, and neither the sustain nor the release moves the
    // points the decay and release handles are measured from.
    const auto points = EnvelopeDisplay::computePoints (attack, decay, 0.0f, 0.0f);
    const auto lx = (float) (p.x - editorLayout.envelopeArea.getX());
    const auto ly = (float) (p.y - editorLayout.envelopeArea.getY());
    // Gives 1 at ly = 4 and 0 at ly = height - 6.
    const auto sustainAt = 1.0f - (ly - 4.0f) / (float) (EnvelopeDisplay::height - 10);

    switch (handle)
    {
        // For the attack handle, lx = 37 gives (37 - 7) / 30 = 1.
        case 0:  return { (lx - 7.0f) / 30.0f, std::nullopt };
        case 1:  return { (lx - (float) points.x1 - 4.0f) / 32.0f, sustainAt };
        case 2:  return { sustainAt, std::nullopt };
        // Any handle other than 0 to 2 is treated as the release handle.
        default: return { (lx - (float) points.x3 - 4.0f) / 32.0f, std::nullopt };
    }
}

float steppedTune (float currentSemitones, bool up, bool fine) noexcept
{
    // A fine step up from 47.995 gives 48.005, which the clamp brings back to 48.
    const auto step = (fine ? 0.01f : 1.0f) * (up ? 1.0f : -1.0f);
    return juce::jlimit (-48.0f, 48.0f, currentSemitones + step);
}
}
