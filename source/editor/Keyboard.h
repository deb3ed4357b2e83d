#pragma once

#include "EditorLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>

/**
    The drawn four-octave keyboard (notes 36 to 83): which key lies under a
    point, and the keys that must be drawn over the unpressed keyboard of the
    artwork, that is the held and hovered ones.
*/
namespace Keyboard
{
    /** The note of the key under a design point, -1 outside the keyboard. */
    int getNoteAt (juce::Point<int> p) noexcept;

    /** What the mouse plays: always on MIDI channel 1, at one velocity. */
    inline constexpr int mouseChannel = 1;
    inline constexpr float mouseVelocity = 0.9f;

    /**
        Black keys cut out of the full-surface layers along their outline, so
        that a redrawn black key never paints over the white keys beside it.
        Each sprite is built on first use and kept: its layers never change.
    */
    class KeySprites
    {
    public:
        /** baseLayer gives the unheld look and the outline of every key,
            heldLayer the held look. */
        KeySprites (juce::Image baseLayer, juce::Image heldLayer);

        const juce::Image& get (int note, bool held);

        /** Draws the keys that differ from the unpressed keyboard into a
            graphics context in design units: the held ones, and the hovered
            key (-1 for none) brightened, with the black keys that lie over
            any redrawn white key put back on top. */
        void drawKeyboard (juce::Graphics& g, const juce::MidiKeyboardState& state, int hoveredNote);

    private:
        juce::Image baseLayer, heldLayer;
        std::map<int, juce::Image> plain, pressed;
    };
}
