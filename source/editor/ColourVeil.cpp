/*
 * Builds, once per colour, three 256-entry tables of what the renderer makes of each byte value in
 * each place of an RGB pixel. The constructor has juce::Graphics fill a ramp whose pixel i holds i
 * in every byte, then reads the result back. apply rewrites RGB bytes through those tables and
 * leaves other formats to the renderer.
 */
#include "ColourVeil.h"

#include <cstring>

ColourVeil::ColourVeil (juce::Colour c)  : colour (c)
{
    // A row of 256 pixels, pixel i having every byte i, filled by the renderer.
    juce::Image ramp (juce::Image::RGB, 256, 1, false);

    {
        const juce::Image::BitmapData data (ramp, juce::Image::BitmapData::writeOnly);

        for (int i = 0; i < 256; ++i)
            std::fill_n (data.getPixelPointer (i, 0), data.pixelStride, (juce::uint8) i);
    }

    {
        juce::Graphics g (ramp);
        g.setColour (colour);
        g.fillRect (ramp.getBounds());
    }

    const juce::Image::BitmapData data (ramp, juce::Image::BitmapData::readOnly);

    // results[place][i] is byte place of pixel i after the fill, so results[1][200] is what a
    // middle byte of 200 becomes.
    for (int i = 0; i < 256; ++i)
        for (size_t place = 0; place < results.size(); ++place)
            results[place][(size_t) i] = data.getPixelPointer (i, 0)[place];
}

void ColourVeil::apply (juce::Image& image, juce::Rectangle<int> area) const
{
    area = area.getIntersection (image.getBounds());

    if (area.isEmpty())
        return;

    // The tables only cover three-byte RGB pixels, so other formats are filled by the renderer
    // itself.
    if (image.getFormat() != juce::Image::RGB)
    {
        juce::Graphics g (image);
        g.setColour (colour);
        g.fillRect (area);
        return;
    }

    const juce::Image::BitmapData data (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                        juce::Image::BitmapData::readWrite);
    const auto& [first, second, third] = results;
    const auto stride = data.pixelStride;
    const auto width = data.width;

    for (int y = 0; y < data.height; ++y)
    {
        auto* line = data.getLinePointer (y);
        int x = 0;

        // Four packed pixels at a time through a local copy, which the
        // compiler knows no table lookup can change.
        if (stride == 3)
        {
            // Twelve bytes are four pixels. A width of 10 runs this loop for x = 0 and 4 and
            // leaves pixels 8 and 9 to the loop below.
            for (; x + 4 <= width; x += 4)
            {
                juce::uint8 pixels[12];
                std::memcpy (pixels, line + 3 * x, sizeof (pixels));

                for (int i = 0; i < 12; i += 3)
                {
                    pixels[i]     = first[pixels[i]];
                    pixels[i + 1] = second[pixels[i + 1]];
                    pixels[i + 2] = third[pixels[i + 2]];
                }

                std::memcpy (line + 3 * x, pixels, sizeof (pixels));
            }
        }

        // Finishes the row's last pixels, or the whole row when the stride is not 3. Only the
        // first three bytes of a pixel change.
        for (auto* pixel = line + stride * x; x < width; ++x, pixel += stride)
        {
            pixel[0] = first[pixel[0]];
            pixel[1] = second[pixel[1]];
            pixel[2] = third[pixel[2]];
        }
    }
}
