#pragma once

#include "Painting.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

/**
    The envelope screen: the shape of the amplitude envelope as a polyline
    with four draggable handles, and the tuning readout of the loaded sample
    in its top-right corner. It is drawn pixel by pixel, without paths or
    anti-aliasing, so that it stays crisp at every zoom.
*/
namespace EnvelopeDisplay
{
    inline constexpr int width = 135, height = 75;

    /** The polyline's five points in pixels of the screen (relative to its
        top-left): start, attack peak, end of decay, end of sustain, end of
        release. The last four are the handles. */
    struct Points
    {
        int x0, y0, x1, y1, x2, y2, x3, x4;

        int y3() const noexcept   { return y2; }
        int y4() const noexcept   { return y0; }

        /** Handle 0 to 3: attack, decay, sustain, release. */
        juce::Point<int> handle (int index) const noexcept;
    };

    /** From the normalised (0 to 1) attack, decay, sustain and release. */
    Points computePoints (float attack, float decay, float sustain, float release) noexcept;

    /** What the tuning readout shows for a sample's detected pitch. */
    struct TuningReadout
    {
        float cents = 0.0f;      // -50 to 50 from the nearest semitone
        bool inTune = false;     // within 5 cents
        int selectedBar = 4;     // 0 to 8, the middle bar 4 for 0 cents
    };

    TuningReadout computeTuningReadout (float detectedPitchHz, int rootNoteOffset, float tuneSemitones) noexcept;

    /** The readout for a given cents offset (exposed for the edge cases of the bars). */
    TuningReadout readoutForCents (float cents) noexcept;

    /**
        The screen's pixels: polyline and handles and, when there is a
        detected pitch, the tuning readout. The hovered and the dragged handle
        (0 to 3, -1 for none) are drawn 5 x 5, the others 3 x 3.
    */
    juce::Image drawImage (const Points& points, int hoveredHandle, int draggedHandle,
                           std::optional<TuningReadout> readout);

    inline const juce::Colour lineColour   = Painting::Colours::accent;
    inline const juce::Colour offTuneColour { 0xffff9e2c };
    inline const juce::Colour unlitColour  { 0xff3a3a3a };
}
