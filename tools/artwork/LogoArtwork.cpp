/*
 * Builds the logo sprite sheet by rendering the name once, trimming it to its ink, and then
 * drawing each of the 60 frames into its cell of a 10 x 6 grid as a sine wave above that name. The
 * phase moves a tenth of a turn per frame, so frame 10 matches frame 0 and the first row loops
 * without a seam. From frame 10 on, the amplitude swells along a half sine and a lit band sweeps
 * across the name. Both return to rest by frame 59, so the forward-and-back play meets the loop
 * cleanly.
 */
#include "LogoArtwork.h"

#include "PixelCanvas.h"

namespace
{
    constexpr int frameWidth = 88, frameHeight = 40;
    constexpr int columns = 10, rows = 6;
    constexpr int loopFrames = 10;      // the first row
    constexpr int waveCentreY = 10;
    constexpr int waveLeft = 6, waveRight = 81;
    constexpr float restingAmplitude = 2.5f, swellAmplitude = 4.0f;

    /** A sine across the frame, drawn as one unbroken line of pixels. */
    void drawWave (PixelCanvas& canvas, juce::Point<int> origin, float amplitude, float phase)
    {
        const auto yAt = [&] (int x)
        {
            // The wave has a period of 25 pixels. Phase is subtracted, so as phase grows the
            // crests move right; at x = 31 the angle is twoPi minus phase.
            const auto angle = juce::MathConstants<float>::twoPi * (float) (x - waveLeft) / 25.0f - phase;
            // The sine is subtracted from row 10 because image rows grow downward, so positive
            // values rise above the centre.
            return waveCentreY - juce::roundToInt (amplitude * std::sin (angle));
        };

        auto previous = yAt (waveLeft);

        for (int x = waveLeft; x <= waveRight; ++x)
        {
            const auto y = yAt (x);
            // Each column fills from its own y toward the previous one, stopping one short of it,
            // so steep slopes leave no gaps. Example: previous 8, y 11 gives top 9 and bottom 11,
            // a run that touches row 8 diagonally; equal values fill a single pixel.
            const auto top = juce::jmin (y, previous + (y > previous ? 1 : 0));
            const auto bottom = juce::jmax (y, previous - (y < previous ? 1 : 0));
            canvas.fill ({ origin.x + x, origin.y + top, 1, bottom - top + 1 }, Palette::accent);
            previous = y;
        }
    }

    /** The name in the accent colour, lit light where the sweep passes over it. */
    void drawName (PixelCanvas& canvas, const juce::Image& nameInk, juce::Point<int> origin, float sweepX)
    {
        // The ink is centred horizontally, and its bottom row sits 4 pixels above the frame's
        // bottom edge.
        const auto left = (frameWidth - nameInk.getWidth()) / 2;
        const auto top = frameHeight - 4 - nameInk.getHeight();

        for (int y = 0; y < nameInk.getHeight(); ++y)
            for (int x = 0; x < nameInk.getWidth(); ++x)
                if (nameInk.getPixelAt (x, y).getAlpha() != 0)
                {
                    // Columns whose frame x lies within 4 of the sweep are lit, which is up to 7
                    // columns. The resting sweepX of -100 lights nothing.
                    const auto lit = std::abs ((float) (left + x) - sweepX) < 4.0f;
                    canvas.setPixel (origin.x + left + x, origin.y + top + y, lit ? Palette::accentLight : Palette::accent);
                }
    }
}

juce::Image drawLogoSheet (const ArtworkFonts& fonts)
{
    PixelCanvas nameCanvas (juce::Image::ARGB, frameWidth, frameHeight);
    // The name is drawn white on a transparent canvas only so that its alpha marks the ink;
    // drawName replaces the colour later.
    nameCanvas.textLeft ("Vellumbra", fonts.name, juce::Colours::white, 0, 0);

    // Trim the lettering to its ink so that it can be centred.
    juce::Rectangle<int> ink;
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x)
            if (nameCanvas.getImage().getPixelAt (x, y).getAlpha() != 0)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

    const auto nameInk = nameCanvas.crop (ink, juce::Image::ARGB);

    // The sheet is 880 x 240, and frame n sits at column n % 10, row n / 10.
    PixelCanvas sheet (juce::Image::ARGB, frameWidth * columns, frameHeight * rows);

    for (int frame = 0; frame < columns * rows; ++frame)
    {
        const juce::Point<int> origin { (frame % columns) * frameWidth, (frame / columns) * frameHeight };
        // Frame 10 gives exactly twoPi, the same wave as frame 0, which is what closes the loop.
        const auto phase = juce::MathConstants<float>::twoPi * (float) frame / (float) loopFrames;

        auto amplitude = restingAmplitude;
        auto sweepX = -100.0f;

        if (frame >= loopFrames)
        {
            // t runs from 0 at frame 10 to 1 at frame 59 over 49 steps, so the swell is zero at
            // both ends.
            const auto t = (float) (frame - loopFrames) / (float) (columns * rows - loopFrames - 1);
            amplitude += swellAmplitude * std::sin (juce::MathConstants<float>::pi * t);
            // The sweep moves from -8 to 96, starting and ending outside the 88-pixel frame, so
            // the name is unlit at frames 10 and 59.
            sweepX = -8.0f + t * (float) (frameWidth + 16);
        }

        drawWave (sheet, origin, amplitude, phase);
        drawName (sheet, nameInk, origin, sweepX);
    }

    return sheet.getImage();
}
