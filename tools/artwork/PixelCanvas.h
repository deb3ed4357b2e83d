#pragma once

#include "editor/PixelFont.h"

#include <juce_graphics/juce_graphics.h>

/**
    An image drawn with hard pixel edges only: every pixel it sets is either
    left alone or replaced outright, never blended, so the pictures stay crisp
    when the editor enlarges them and a layer's alpha is only ever 0 or 255.
*/
class PixelCanvas
{
public:
    /** ARGB canvases start fully transparent, RGB ones black. */
    PixelCanvas (juce::Image::PixelFormat format, int width, int height);

    const juce::Image& getImage() const noexcept    { return image; }

    void fill (juce::Rectangle<int> area, juce::Colour colour);
    void frame (juce::Rectangle<int> area, juce::Colour colour);
    void setPixel (int x, int y, juce::Colour colour);

    /** Text whose capital letters start at capTopY, centred on centreX by its ink. */
    void textCentred (const juce::String& text, const juce::Font& font, juce::Colour colour, int centreX, int capTopY);

    /** Text whose ink starts at x and whose capital letters start at capTopY. */
    void textLeft (const juce::String& text, const juce::Font& font, juce::Colour colour, int x, int capTopY);

    /** The height of the font's capital letters in pixels. */
    static int capHeight (const juce::Font& font);

    /** Every opaque pixel of source, placed with its top-left at (x, y). */
    void paste (const juce::Image& source, int x, int y);

    /** A copy of one area, in the given pixel format. */
    juce::Image crop (juce::Rectangle<int> area, juce::Image::PixelFormat format) const;

private:
    /** The text's ink as an ARGB image whose alpha is 0 or 255, with the
        distance from the image's top to the top of the capitals. */
    struct Ink
    {
        juce::Image mask;
        int capTop = 0;
    };

    static Ink renderInk (const juce::String& text, const juce::Font& font);
    void stamp (const juce::Image& mask, juce::Colour colour, int x, int y);

    juce::Image image;
};
