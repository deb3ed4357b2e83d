#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The drawing steps the editor's paint is made of that need nothing of the
    editor: sprites cut from the full-surface layers, the hover highlight, the
    level meters, the tune text and the logo's frame sequence.
*/
namespace Painting
{
    /** Draws an area of a full-surface layer at the same design position,
        brightened when highlighted. */
    void drawSprite (juce::Graphics& g, const juce::Image& layer, juce::Rectangle<int> area, bool highlight);

    /** The hover highlight: a private copy in which every visible pixel whose
        red + green + blue is at least 90 moves a quarter of the way to white.
        Dark outlines and transparent pixels stay as they are. */
    juce::Image brightenImage (juce::Image image);

    /** The lit height of a meter of the given height for a linear level:
        -40 dB to 0 dB, linear in dB, from the bottom up. */
    int meterHeight (float level, int areaHeight) noexcept;

    void drawLevelMeter (juce::Graphics& g, juce::Rectangle<int> area, float level);

    /** "tune +1 st +25 ct" for 1.25 semitones; the cents only when not 0. */
    juce::String tuneDisplayText (float tuneSemitones);

    /** The logo frame (0 to 59) shown at a timer tick: the first row of ten
        frames twelve times, then frames 10 to 59 and back, two ticks each. */
    int logoFrameIndex (int animationTick) noexcept;

    /** A text for laying out on one line: long texts are cut to their first
        few hundred characters, which is more than the display ever shows. */
    juce::String limitForLayout (const juce::String& text);

    inline constexpr int maxLaidOutCharacters = 256;

    /**
        Copies source into destination, whose size may differ. Enlargements
        replicate pixels (nearest neighbour, every pixel a whole block at
        whole-number zooms); reductions are smoothed, since dropping rows and
        columns would break the lettering. Both images are RGB. The result
        does not depend on what destination held before.
    */
    void scaleInto (const juce::Image& source, juce::Image& destination);

    namespace Colours
    {
        inline const juce::Colour accent         { 0xff04cf90 };
        inline const juce::Colour accentLight    { 0xff9cffdc };
        inline const juce::Colour tooltipFill    { 0xdd101014 };
        inline const juce::Colour labelText      { 0xff030303 };
        inline const juce::Colour labelLightCopy { 0xffafafaf };
        inline const juce::Colour effectsVeil    { 0x8cdbdbdb };
    }
}
