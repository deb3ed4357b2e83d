/*
 * Checks that ColourVeil::apply changes an image exactly as JUCE's software renderer does when it
 * fills the same area with the same colour. A test image with every value of each channel is made
 * twice: one copy is veiled, the other filled through juce::Graphics, and the two are compared
 * pixel by pixel. The colours run from fully transparent through nearly transparent and half alpha
 * to opaque, and the areas cover the whole image, an inner part, areas partly or wholly outside it
 * and one of zero width.
 */
#include "editor/ColourVeil.h"
#include "editor/Painting.h"

#include <gtest/gtest.h>

namespace
{
    /** An RGB image in which each channel runs through all its values, in a different order per channel. */
    juce::Image everyChannelValue()
    {
        // Width 256 lets red take every value from 0 to 255; the green and blue formulas wrap
        // through the uint8 casts, so each also runs through all values in another order.
        juce::Image image (juce::Image::RGB, 256, 40, false);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) x, (juce::uint8) (255 - x + y * 7), (juce::uint8) (x * 13 + y)));

        return image;
    }
}

TEST (ColourVeil, GivesThePixelsOfAFillThroughTheRenderer)
{
    const juce::Colour colours[] = { Painting::Colours::effectsVeil, juce::Colour (0x01ff0000), juce::Colour (0x80204060),
                                     juce::Colour (0xfe0000ff), juce::Colours::white, juce::Colours::transparentBlack };

    const juce::Rectangle<int> areas[] = { { 0, 0, 256, 40 }, { 17, 3, 100, 20 }, { 200, 30, 100, 100 },
                                           { 3, 1, 7, 5 }, { -10, -10, 30, 30 }, { 300, 0, 10, 10 }, { 5, 5, 0, 10 } };

    for (const auto colour : colours)
        for (const auto area : areas)
        {
            SCOPED_TRACE (colour.toDisplayString (true) + " over " + area.toString());

            auto veiled = everyChannelValue();
            ColourVeil (colour).apply (veiled, area);

            auto filled = everyChannelValue();
            {
                juce::Graphics g (filled);
                g.setColour (colour);
                g.fillRect (area);
            }

            // Counting every mismatch gives one failure per case instead of thousands, and a trace
            // that names the colour and area.
            int differing = 0;

            for (int y = 0; y < filled.getHeight(); ++y)
                for (int x = 0; x < filled.getWidth(); ++x)
                    differing += veiled.getPixelAt (x, y) != filled.getPixelAt (x, y) ? 1 : 0;

            EXPECT_EQ (differing, 0);
        }
}
