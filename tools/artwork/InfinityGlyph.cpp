/*
 * Draws an infinity sign in one colour on a 32 x 18 RGB canvas: it samples a lemniscate at 720
 * points and sets every pixel whose centre lies within one unit of any sample.
 */
#include "InfinityGlyph.h"

#include "PixelCanvas.h"

juce::Image drawInfinityGlyph (juce::Colour colour)
{
    constexpr int width = 32, height = 18;
    PixelCanvas canvas (juce::Image::RGB, width, height);

    // A lemniscate, sampled finely; every pixel whose centre lies near the
    // curve is set, which gives an even two-pixel stroke with hard edges.
    const auto centreX = (float) width / 2.0f, centreY = (float) height / 2.0f;
    // The curve spans x from 16 - 12.5 = 3.5 to 28.5. Its vertical offset peaks near 0.354 x 12.5
    // x 1.7 ≈ 7.5, so y spans about 1.5 to 16.5, inside the 18 rows.
    const auto halfWidth = 12.5f, heightScale = 1.7f;
    std::vector<juce::Point<float>> curve;

    for (int i = 0; i < 720; ++i)
    {
        const auto t = juce::MathConstants<float>::twoPi * (float) i / 720.0f;
        const auto d = 1.0f + std::sin (t) * std::sin (t);
        curve.push_back ({ centreX + halfWidth * std::cos (t) / d,
                           centreY + heightScale * halfWidth * std::sin (t) * std::cos (t) / d });
    }

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const juce::Point<float> pixelCentre { (float) x + 0.5f, (float) y + 0.5f };

            // The search stops at the first sample in reach, since the pixel is already set.
            for (const auto& point : curve)
                if (pixelCentre.getDistanceFrom (point) <= 1.0f)
                {
                    canvas.setPixel (x, y, colour);
                    break;
                }
        }

    return canvas.getImage();
}
