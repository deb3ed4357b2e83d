#include "Painting.h"

namespace Painting
{
void drawSprite (juce::Graphics& g, const juce::Image& layer, juce::Rectangle<int> area, bool highlight)
{
    if (! layer.isValid())
        return;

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
        return (juce::uint8) juce::jlimit (0, 255, 255 - juce::roundToInt ((float) (255 - channel) * 0.75f));
    };

    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
        {
            const auto colour = data.getPixelColour (x, y);

            if (colour.getAlpha() != 0 && colour.getRed() + colour.getGreen() + colour.getBlue() >= 90)
                data.setPixelColour (x, y, juce::Colour (lift (colour.getRed()), lift (colour.getGreen()),
                                                         lift (colour.getBlue()), colour.getAlpha()));
        }

    return image;
}

int meterHeight (float level, int areaHeight) noexcept
{
    const auto dB = level > 0.0f ? juce::jmax (-40.0f, 20.0f * std::log10 (level)) : -40.0f;
    const auto fraction = juce::jlimit (0.0f, 1.0f, (dB + 40.0f) / 40.0f);
    return juce::roundToInt ((float) areaHeight * fraction);
}

void drawLevelMeter (juce::Graphics& g, juce::Rectangle<int> area, float level)
{
    const auto height = meterHeight (level, area.getHeight());

    if (height > 0)
    {
        g.setColour (Colours::accent);
        g.fillRect (area.withTop (area.getBottom() - height));
    }
}

juce::String tuneDisplayText (float tuneSemitones)
{
    const auto t = juce::roundToInt (tuneSemitones * 100.0f);
    const auto semitones = t / 100, cents = t % 100;

    auto text = "tune " + juce::String (semitones >= 0 ? "+" : "") + juce::String (semitones) + " st";

    if (cents != 0)
        text << " " << (cents > 0 ? "+" : "") << cents << " ct";

    return text;
}

int logoFrameIndex (int animationTick) noexcept
{
    const auto f = (animationTick / 2) % 220;
    return f < 120 ? f % 10 : (f < 170 ? f - 110 : 229 - f);
}

juce::String limitForLayout (const juce::String& text)
{
    if (text.length() <= maxLaidOutCharacters)
        return text;

    return text.substring (0, maxLaidOutCharacters);
}

juce::Image scaleLayer (const juce::Image& layer, juce::Rectangle<int> designArea, float scale)
{
    const auto width = juce::roundToInt ((float) designArea.getWidth() * scale);
    const auto height = juce::roundToInt ((float) designArea.getHeight() * scale);

    if (! layer.isValid() || layer.getBounds() == juce::Rectangle<int> (width, height))
        return layer;

    juce::Image scaled (layer.hasAlphaChannel() ? juce::Image::ARGB : juce::Image::RGB, width, height, true);

    if (scale < 1.0f)
    {
        juce::Graphics g (scaled);
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.drawImage (layer, scaled.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        return scaled;
    }

    // Nearest neighbour by hand: JUCE's transformed drawing samples the last
    // column and row of an enlarged image from beyond its edge.
    const auto source = layer.convertedToFormat (scaled.getFormat());
    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (scaled, juce::Image::BitmapData::writeOnly);
    std::vector<int> sourceX ((size_t) width);

    for (int x = 0; x < width; ++x)
        sourceX[(size_t) x] = juce::jmin (from.width - 1, (int) (((double) x + 0.5) * from.width / width));

    for (int y = 0; y < height; ++y)
    {
        const auto* sourceLine = from.getLinePointer (juce::jmin (from.height - 1, (int) (((double) y + 0.5) * from.height / height)));
        auto* line = to.getLinePointer (y);

        for (int x = 0; x < width; ++x)
            std::memcpy (line + x * to.pixelStride, sourceLine + sourceX[(size_t) x] * from.pixelStride, (size_t) to.pixelStride);
    }

    return scaled;
}
}
