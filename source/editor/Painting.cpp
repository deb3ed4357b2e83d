/*
 * Drawing helpers for the editor: cutting and brightening sprites from layers, the level meter,
 * the tune readout, the logo animation frame, a text length limit, and scaling a design frame to
 * window size. scaleInto always replicates pixels nearest-neighbour first; only when either side
 * shrinks does it draw a smoothed resample over the result.
 */
#include "Painting.h"

#include <cstring>
#include <type_traits>

namespace Painting
{
void drawSprite (juce::Graphics& g, const juce::Image& layer, juce::Rectangle<int> area, bool highlight)
{
    if (! layer.isValid())
        return;

    // The clipped image shares the layer's pixels; brightenImage copies before writing, so the
    // layer stays unchanged.
    auto sprite = layer.getClippedImage (area);

    if (highlight)
        sprite = brightenImage (sprite);

    g.drawImageAt (sprite, area.getX(), area.getY());
}

juce::Image brightenImage (juce::Image image)
{
    if (! image.isValid())
        return image;

    image = image.createCopy();
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    const auto lift = [] (juce::uint8 channel)
    {
        // Each channel moves a quarter of the way towards 255: 55 gives 255 - round (200 * 0.75) =
        // 105.
        return (juce::uint8) juce::jlimit (0, 255, 255 - juce::roundToInt ((float) (255 - channel) * 0.75f));
    };

    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
        {
            const auto colour = data.getPixelColour (x, y);

            // Fully transparent pixels and dark ones, with a channel sum below 90, are left as
            // they are.
            if (colour.getAlpha() != 0 && colour.getRed() + colour.getGreen() + colour.getBlue() >= 90)
                data.setPixelColour (x, y, juce::Colour (lift (colour.getRed()), lift (colour.getGreen()),
                                                         lift (colour.getBlue()), colour.getAlpha()));
        }

    return image;
}

int meterHeight (float level, int areaHeight) noexcept
{
    // Zero or negative levels count as -40 dB, and quieter signals are floored there.
    const auto dB = level > 0.0f ? juce::jmax (-40.0f, 20.0f * std::log10 (level)) : -40.0f;
    // -40 dB to 0 dB map linearly to 0..1: a level of 0.1 is -20 dB, half the height; levels above
    // 1 are capped at full height.
    const auto fraction = juce::jlimit (0.0f, 1.0f, (dB + 40.0f) / 40.0f);
    return juce::roundToInt ((float) areaHeight * fraction);
}

void drawLevelMeter (juce::Graphics& g, juce::Rectangle<int> area, float level)
{
    const auto height = meterHeight (level, area.getHeight());

    if (height > 0)
    {
        g.setColour (Colours::accent);
        // The bar grows up from the bottom of the area.
        g.fillRect (area.withTop (area.getBottom() - height));
    }
}

juce::String tuneDisplayText (float tuneSemitones)
{
    // Worked: 1.25 gives t = 125, 1 st and 25 ct, so "tune +1 st +25 ct"; -1.25 gives "tune -1 st
    // -25 ct".
    const auto t = juce::roundToInt (tuneSemitones * 100.0f);
    const auto semitones = t / 100, cents = t % 100;

    auto text = "tune " + juce::String (semitones >= 0 ? "+" : "") + juce::String (semitones) + " st";

    if (cents != 0)
        text << " " << (cents > 0 ? "+" : "") << cents << " ct";

    return text;
}

int logoFrameIndex (int animationTick) noexcept
{
    // A 220-step cycle advancing every two ticks: steps 0 to 119 loop frames 0 to 9 twelve times,
    // 120 to 169 run frames 10 to 59, and 170 to 219 run back from 59 to 10.
    const auto f = (animationTick / 2) % 220;
    return f < 120 ? f % 10 : (f < 170 ? f - 110 : 229 - f);
}

juce::String limitForLayout (const juce::String& text)
{
    if (text.length() <= maxLaidOutCharacters)
        return text;

    return text.substring (0, maxLaidOutCharacters);
}

namespace
{
    /** Nearest neighbour: each destination pixel shows the source pixel under its centre. */
    void replicatePixels (const juce::Image& source, juce::Image& destination)
    {
        const auto width = destination.getWidth(), height = destination.getHeight();

        jassert (source.getFormat() == destination.getFormat());
        const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (destination, juce::Image::BitmapData::writeOnly);
        const auto stride = to.pixelStride;

        std::vector<int> sourceOffsets ((size_t) width);

        // Worked: width 4 enlarged to 8, x = 3 takes column (int) (3.5 * 4 / 8) = 1; the jmin
        // keeps the column below from.width.
        for (int x = 0; x < width; ++x)
            sourceOffsets[(size_t) x] = stride * juce::jmin (from.width - 1, (int) (((double) x + 0.5) * from.width / width));

        // -1 never equals a source row, so the first destination row is always copied from the
        // source.
        int previousSourceY = -1;

        for (int y = 0; y < height; ++y)
        {
            const auto sourceY = juce::jmin (from.height - 1, (int) (((double) y + 0.5) * from.height / height));
            auto* line = to.getLinePointer (y);

            // Rows that repeat the last source row are copies of the row above.
            if (sourceY == previousSourceY)
            {
                std::memcpy (line, to.getLinePointer (y - 1), (size_t) (stride * width));
                continue;
            }

            const auto* sourceLine = from.getLinePointer (sourceY);

            // A pixel size the compiler knows turns each copy into a move or two.
            const auto copyRow = [&] (auto pixelSize)
            {
                for (int x = 0; x < width; ++x)
                {
                    std::memcpy (line, sourceLine + sourceOffsets[(size_t) x], (size_t) pixelSize);
                    line += pixelSize;
                }
            };

            // Strides 3 and 4 take the fixed-size path; any other stride copies with its size
            // known only at run time.
            if (stride == 3)
                copyRow (std::integral_constant<int, 3>());
            else if (stride == 4)
                copyRow (std::integral_constant<int, 4>());
            else
                for (int x = 0; x < width; ++x, line += stride)
                    std::memcpy (line, sourceLine + sourceOffsets[(size_t) x], (size_t) stride);

            previousSourceY = sourceY;
        }
    }
}

void scaleInto (const juce::Image& source, juce::Image& destination)
{
    // Every pixel is replicated first, so an enlargement is complete with this alone.
    replicatePixels (source, destination);

    // The smoothing fades out along the right and bottom edges: it goes over
    // the replicated pixels, so those edges never show what the destination
    // held before.
    if (destination.getWidth() < source.getWidth() || destination.getHeight() < source.getHeight())
    {
        juce::Graphics g (destination);
        // The smoothed draw stretches the whole source over the whole destination.
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.drawImage (source, destination.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }
}
}
