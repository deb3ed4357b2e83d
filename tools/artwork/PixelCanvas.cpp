/*
 * Wraps a juce::Image and writes to it only through clear and setPixelAt, clipped to the image
 * bounds, so nothing drawn here is blended. Text goes through renderInk, where JUCE draws it
 * antialiased into a scratch image. That image is thresholded at half alpha into a mask trimmed to
 * its ink, and stamp then writes the mask in a single colour. capTop lets callers place text by
 * the top of its capitals rather than by the font's box.
 */
#include "PixelCanvas.h"

PixelCanvas::PixelCanvas (juce::Image::PixelFormat format, int width, int height)
    : image (format, width, height, true)
{
}

void PixelCanvas::fill (juce::Rectangle<int> area, juce::Colour colour)
{
    // Parts of the area outside the image are dropped; clear replaces the pixels rather than
    // blending over them.
    image.clear (area.getIntersection (image.getBounds()), colour);
}

void PixelCanvas::frame (juce::Rectangle<int> area, juce::Colour colour)
{
    // The four 1-pixel edges are drawn as fills, so each corner is written twice.
    fill (area.withHeight (1), colour);
    fill (area.withTop (area.getBottom() - 1), colour);
    fill (area.withWidth (1), colour);
    fill (area.withLeft (area.getRight() - 1), colour);
}

void PixelCanvas::setPixel (int x, int y, juce::Colour colour)
{
    if (image.getBounds().contains (x, y))
        image.setPixelAt (x, y, colour);
}

//==============================================================================
PixelCanvas::Ink PixelCanvas::renderInk (const juce::String& text, const juce::Font& font)
{
    const auto margin = 4;
    // The scratch image is the text's width plus an extra "H", with a 4-pixel margin on every
    // side, which gives room for ink outside the advance width.
    const auto width  = (int) std::ceil (font.getStringWidthFloat (text + "H")) + 2 * margin;
    const auto height = (int) std::ceil (font.getHeight()) + 2 * margin;
    const auto baseline = margin + juce::roundToInt (font.getAscent());

    const auto drawAt = [&] (const juce::String& s)
    {
        juce::Image rendered (juce::Image::ARGB, width, height, true);
        juce::Graphics g (rendered);
        g.setFont (font);
        g.setColour (juce::Colours::white);
        g.drawSingleLineText (s, margin, baseline);
        return rendered;
    };

    const auto inkBounds = [] (const juce::Image& rendered)
    {
        juce::Rectangle<int> bounds;

        for (int y = 0; y < rendered.getHeight(); ++y)
            for (int x = 0; x < rendered.getWidth(); ++x)
                if (rendered.getPixelAt (x, y).getAlpha() >= 128)
                    bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                              : bounds.getUnion ({ x, y, 1, 1 });

        return bounds;
    };

    const auto rendered = drawAt (text);
    const auto ink = inkBounds (rendered);
    // "H" is drawn at the same baseline, so its ink top gives the cap line in scratch coordinates.
    // Example: H ink starting at row 6 and text ink at row 3 gives capTop 3, and stamping at
    // capTopY - 3 puts the caps at capTopY.
    const auto capTopInImage = inkBounds (drawAt ("H")).getY();

    Ink result;
    // At least 1 x 1, so text without ink, such as spaces, yields an empty transparent mask.
    result.mask = juce::Image (juce::Image::ARGB, juce::jmax (1, ink.getWidth()), juce::jmax (1, ink.getHeight()), true);
    result.capTop = capTopInImage - ink.getY();

    for (int y = 0; y < ink.getHeight(); ++y)
        for (int x = 0; x < ink.getWidth(); ++x)
            if (rendered.getPixelAt (ink.getX() + x, ink.getY() + y).getAlpha() >= 128)
                result.mask.setPixelAt (x, y, juce::Colours::white);

    return result;
}

void PixelCanvas::stamp (const juce::Image& mask, juce::Colour colour, int x, int y)
{
    for (int my = 0; my < mask.getHeight(); ++my)
        for (int mx = 0; mx < mask.getWidth(); ++mx)
            if (mask.getPixelAt (mx, my).getAlpha() != 0)
                setPixel (x + mx, y + my, colour);
}

void PixelCanvas::textCentred (const juce::String& text, const juce::Font& font, juce::Colour colour,
                               int centreX, int capTopY)
{
    const auto ink = renderInk (text, font);
    // Centring uses the mask width, which is the ink's, not the font's advance.
    stamp (ink.mask, colour, centreX - ink.mask.getWidth() / 2, capTopY - ink.capTop);
}

void PixelCanvas::textLeft (const juce::String& text, const juce::Font& font, juce::Colour colour,
                            int x, int capTopY)
{
    const auto ink = renderInk (text, font);
    stamp (ink.mask, colour, x, capTopY - ink.capTop);
}

int PixelCanvas::capHeight (const juce::Font& font)
{
    // The height of a trimmed "H", thresholded the same way as drawn text.
    return renderInk ("H", font).mask.getHeight();
}

//==============================================================================
void PixelCanvas::paste (const juce::Image& source, int x, int y)
{
    for (int sy = 0; sy < source.getHeight(); ++sy)
        for (int sx = 0; sx < source.getWidth(); ++sx)
        {
            const auto colour = source.getPixelAt (sx, sy);

            // Only fully opaque pixels are copied; any partly transparent pixel is skipped.
            if (colour.getAlpha() == 255)
                setPixel (x + sx, y + sy, colour);
        }
}

juce::Image PixelCanvas::crop (juce::Rectangle<int> area, juce::Image::PixelFormat format) const
{
    // The copy is made pixel by pixel into a cleared image of the requested format.
    juce::Image result (format, area.getWidth(), area.getHeight(), true);

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            result.setPixelAt (x, y, image.getPixelAt (area.getX() + x, area.getY() + y));

    return result;
}
