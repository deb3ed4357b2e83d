#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    A pixel font sized by its em rather than by JUCE 7's font height.

    JUCE 7 measures a font's height as ascent plus descent, which for these
    fonts is larger than their em, so a font asked for "8 units" draws its
    pixels 14 % too large and between screen pixels. The factor is found once
    from the typeface's own metrics: a half-width character of a square pixel
    font is exactly half an em wide. The artwork tool sizes its lettering the
    same way.
*/
inline juce::Font makePixelFont (juce::Typeface::Ptr typeface, float emSize)
{
    const auto probeHeight = 100.0f;
    const auto probe = juce::Font (typeface).withHeight (probeHeight);
    const auto halfEm = probe.getStringWidthFloat ("0");

    if (halfEm <= 0.0f)
        return probe.withHeight (emSize);

    return probe.withHeight (probeHeight * emSize / (2.0f * halfEm));
}
