#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A mouse event at a pixel of a component, as the main mouse would deliver it. */
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> pixel, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), pixel, mods,
             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, pixel, now, 1, false };
}

/** What a component paints, at its own size, as an RGB picture. */
inline juce::Image rgbSnapshotOf (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::RGB);
}
