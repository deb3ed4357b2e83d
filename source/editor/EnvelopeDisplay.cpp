/*
 * Converts envelope settings and a detected pitch into a small pixel image. computePoints turns
 * the four normalised envelope values into screen coordinates, and computeTuningReadout turns a
 * pitch into a cents offset and a bar index through readoutForCents. drawImage then writes both
 * into a fresh width x height RGB image, one pixel at a time, through PixelWriter. PixelWriter
 * holds the image's BitmapData while it exists and drops any write outside the screen, so handle
 * squares and readout parts at the edge are clipped rather than rejected.
 */
#include "EnvelopeDisplay.h"

namespace EnvelopeDisplay
{
namespace
{
    /** Writes pixels of the screen image, skipping any outside it. */
    class PixelWriter
    {
    public:
        explicit PixelWriter (juce::Image& image)
            : data (image, juce::Image::BitmapData::readWrite)
        {
        }

        void set (int x, int y, juce::Colour colour)
        {
            // The bounds are the screen's width and height, which are also the size of the image
            // that drawImage creates.
            if (x >= 0 && y >= 0 && x < width && y < height)
                data.setPixelColour (x, y, colour);
        }

        /** Bresenham's line over all octants, both ends included. */
        void line (int x0, int y0, int x1, int y1, juce::Colour colour)
        {
            const auto dx = std::abs (x1 - x0), sx = x0 < x1 ? 1 : -1;
            const auto dy = std::abs (y1 - y0), sy = y0 < y1 ? 1 : -1;
            // err tracks how far each axis has progressed relative to the other; each step moves
            // x, y or both, so steep and shallow lines alike get one pixel per step.
            auto err = dx - dy;

            for (;;)
            {
                set (x0, y0, colour);

                if (x0 == x1 && y0 == y1)
                    return;

                const auto e2 = 2 * err;

                if (e2 >= -dy) { err -= dy; x0 += sx; }
                if (e2 <= dx)  { err += dx; y0 += sy; }
            }
        }

        /** A 3-pixel-wide sign in rows 17 to 21, each row given as three flags. */
        void glyph (int x, const char* const rows[5], juce::Colour colour)
        {
            // Only cells marked X are set; any other character leaves that pixel untouched.
            for (int row = 0; row < 5; ++row)
                for (int column = 0; column < 3; ++column)
                    if (rows[row][column] == 'X')
                        set (x + column, 17 + row, colour);
        }

    private:
        juce::Image::BitmapData data;
    };

    const char* const sharpRows[5]  { "X-X", "XXX", "X-X", "XXX", "X-X" };
    const char* const flatRows[5]   { "X--", "X--", "XX-", "X-X", "XX-" };
    const char* const inTuneRows[5] { "---", "-X-", "X-X", "-X-", "---" };

    void drawReadout (PixelWriter& pixels, const TuningReadout& readout)
    {
        for (int i = 0; i <= 8; ++i)
        {
            const auto colour = i != readout.selectedBar ? unlitColour
                                                         : (readout.inTune ? lineColour : offTuneColour);

            // Bar i runs from row |i - 4| + 6 down to row 14, so the middle bar spans rows 6 to 14
            // and the outer bars rows 10 to 14; bars are 3 wide and 4 apart, starting at x = width
            // - 42 = 93.
            for (int y = std::abs (i - 4) + 6; y <= 14; ++y)
                for (int x = width - 42 + 4 * i; x <= width - 40 + 4 * i; ++x)
                    pixels.set (x, y, colour);
        }

        // 93 equals width - 42, so this marker sits over the selected bar's three columns.
        const auto markerX = 93 + 4 * readout.selectedBar;
        pixels.set (markerX, 2, lineColour);
        pixels.set (markerX + 1, 2, lineColour);
        pixels.set (markerX + 2, 2, lineColour);
        pixels.set (markerX + 1, 3, lineColour);

        // Only the sign that matches the readout is lit: flat below -5 cents, the middle sign
        // within 5, sharp above 5; exactly -5 or 5 counts as in tune.
        pixels.glyph (width - 38, flatRows, readout.cents < -5.0f ? offTuneColour : unlitColour);
        pixels.glyph (width - 26, inTuneRows, readout.inTune ? lineColour : unlitColour);
        pixels.glyph (width - 14, sharpRows, readout.cents > 5.0f ? offTuneColour : unlitColour);
    }
}

//==============================================================================
juce::Point<int> Points::handle (int index) const noexcept
{
    switch (index)
    {
        case 0:  return { x1, y1 };
        case 1:  return { x2, y2 };
        case 2:  return { x3, y3() };
        // Any index other than 0 to 2 returns the release handle.
        default: return { x4, y4() };
    }
}

Points computePoints (float attack, float decay, float sustain, float release) noexcept
{
    Points p;
    p.x0 = 3;
    p.y0 = height - 4;
    // Example: attack 0.5 gives x1 = 22, decay 0.25 gives x2 = 22 + 8 + 4 = 34, sustain 0.5 gives
    // y2 = 32 + 4 = 36 (65 x 0.5 = 32.5 truncates), x3 = 54, and release 0 gives x4 = 58.
    p.x1 = 7 + (int) (30.0f * attack);
    p.y1 = 4;
    p.x2 = p.x1 + (int) (32.0f * decay) + 4;
    p.y2 = (int) ((float) (height - 10) * (1.0f - sustain)) + 4;
    p.x3 = p.x2 + 20;
    // x4 is capped at width - 4 = 131.
    p.x4 = juce::jmin (p.x3 + (int) (32.0f * release) + 4, width - 4);
    return p;
}

TuningReadout readoutForCents (float cents) noexcept
{
    TuningReadout readout;
    readout.cents = cents;
    readout.inTune = std::abs (cents) <= 5.0f;
    // Each bar covers 12.5 cents: +30 cents gives 2.4, which rounds to 2, so bar 6; -50 and +50
    // reach bars 0 and 8, and the clamp holds anything beyond them.
    readout.selectedBar = juce::jlimit (0, 8, juce::roundToInt (cents / 12.5f) + 4);
    return readout;
}

TuningReadout computeTuningReadout (float detectedPitchHz, int rootNoteOffset, float tuneSemitones) noexcept
{
    // The pitch is shifted by the root offset and tuning, then turned into a note number: 445 Hz
    // with no shift gives n ≈ 69.196, so about +19.6 cents, bar 6, out of tune and sharp.
    const auto f = detectedPitchHz * std::pow (2.0f, ((float) rootNoteOffset + tuneSemitones) / 12.0f);
    const auto n = 69.0f + 12.0f * std::log2 (f / 440.0f);
    return readoutForCents ((n - (float) juce::roundToInt (n)) * 100.0f);
}

juce::Image drawImage (const Points& points, int hoveredHandle, int draggedHandle,
                       std::optional<TuningReadout> readout)
{
    // The image is created cleared, so every pixel that is not written keeps its cleared value.
    juce::Image image (juce::Image::RGB, width, height, true);

    {
        PixelWriter pixels (image);
        pixels.line (points.x0, points.y0, points.x1, points.y1, lineColour);
        pixels.line (points.x1, points.y1, points.x2, points.y2, lineColour);
        pixels.line (points.x2, points.y2, points.x3, points.y3(), lineColour);
        pixels.line (points.x3, points.y3(), points.x4, points.y4(), lineColour);

        for (int i = 0; i < 4; ++i)
        {
            const auto half = (i == hoveredHandle || i == draggedHandle) ? 2 : 1;
            const auto centre = points.handle (i);

            for (int dy = -half; dy <= half; ++dy)
                for (int dx = -half; dx <= half; ++dx)
                    pixels.set (centre.x + dx, centre.y + dy, lineColour);
        }

        if (readout.has_value())
            drawReadout (pixels, *readout);
    }

    return image;
}
}
