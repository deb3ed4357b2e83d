/*
 * Maps design points to keyboard notes and draws, over the unpressed keyboard of the artwork, the
 * keys that differ from it. A point is tested against the black keys first, then falls to a white
 * key by a clamped column. Black-key sprites are cut from the full-surface layers and cached per
 * note, with one map for unheld and one for held sprites. drawKeyboard paints held and hovered
 * white keys straight from layer areas, then puts back every black key that is held, hovered or
 * touches a redrawn white key, so black keys end up on top.
 */
#include "Keyboard.h"

#include "Painting.h"

namespace Keyboard
{
int getNoteAt (juce::Point<int> p) noexcept
{
    // The area test comes first, so the column clamp below never turns a point outside the
    // keyboard into an edge key.
    if (! editorLayout.keyboardArea.contains (p))
        return -1;

    // A point inside a black key's bounds returns that key, whichever white column it also falls
    // in.
    for (int note = lowestKeyNote; note < lowestKeyNote + numKeys; ++note)
        if (isBlackKeyNote (note) && getKeyBounds (note).contains (p))
            return note;

    // Worked: p.x = 70 gives (70 - 26) / 20 = 2; the clamp keeps any x in the area within the 28
    // columns 0 to 27.
    const auto column = juce::jlimit (0, 27, (p.x - 26) / 20);
    // Each seven columns step one octave: column 9 gives lowestKeyNote + 12 +
    // whiteKeySemitones[2].
    return lowestKeyNote + 12 * (column / 7) + whiteKeySemitones[(size_t) (column % 7)];
}

//==============================================================================
KeySprites::KeySprites (juce::Image base, juce::Image held)
    : baseLayer (std::move (base)), heldLayer (std::move (held))
{
}

const juce::Image& KeySprites::get (int note, bool held)
{
    // Each note builds at most one sprite of each kind; references stay valid because std::map
    // entries do not move when others are inserted.
    auto& cache = held ? pressed : plain;

    if (auto found = cache.find (note); found != cache.end())
        return found->second;

    const auto key = getKeyBounds (note);
    const auto& source = held ? heldLayer : baseLayer;
    juce::Image sprite (juce::Image::ARGB, key.getWidth(), key.getHeight(), true);

    // Reads outside a layer give transparent black, so a key reaching past the layer's edge leaves
    // those sprite pixels transparent.
    const auto colourAt = [] (const juce::Image& image, int x, int y)
    {
        return image.getBounds().contains (x, y) ? image.getPixelAt (x, y) : juce::Colours::transparentBlack;
    };

    for (int dy = 0; dy < key.getHeight(); ++dy)
        for (int dx = 0; dx < key.getWidth(); ++dx)
        {
            // The outline is the dark part of the unpressed keyboard.
            const auto mask = colourAt (baseLayer, key.getX() + dx, key.getY() + dy);

            // The mask always comes from the base layer, even for a held sprite, so both sprites
            // of a key cover the same pixels.
            if (mask.getRed() + mask.getGreen() + mask.getBlue() < 321)
                sprite.setPixelAt (dx, dy, colourAt (source, key.getX() + dx, key.getY() + dy));
        }

    return cache.emplace (note, std::move (sprite)).first->second;
}

void KeySprites::drawKeyboard (juce::Graphics& g, const juce::MidiKeyboardState& state, int hoveredNote)
{
    // The mask 0xffff covers all sixteen MIDI channels, so a note held on any channel counts, not
    // only the mouse channel.
    const auto isHeld = [&state] (int note) { return state.isNoteOnForChannels (0xffff, note); };
    juce::Array<juce::Rectangle<int>> redrawnWhiteKeys;

    for (int note = lowestKeyNote; note < lowestKeyNote + numKeys; ++note)
    {
        if (isBlackKeyNote (note))
            continue;

        const auto key = getKeyBounds (note);

        // A held key is never drawn as hovered; a key that is neither held nor hovered is skipped
        // and not recorded.
        if (isHeld (note))
            Painting::drawSprite (g, heldLayer, key, false);
        else if (note == hoveredNote)
            Painting::drawSprite (g, baseLayer, key, true);
        else
            continue;

        // Only these rectangles can have painted over the black keys beside them.
        redrawnWhiteKeys.add (key);
    }

    for (int note = lowestKeyNote; note < lowestKeyNote + numKeys; ++note)
    {
        if (! isBlackKeyNote (note))
            continue;

        const auto key = getKeyBounds (note);
        const auto held = isHeld (note);
        const auto hovered = note == hoveredNote && ! held;
        const auto overlaps = std::any_of (redrawnWhiteKeys.begin(), redrawnWhiteKeys.end(),
                                           [&key] (const auto& white) { return white.intersects (key); });

        if (! (held || hovered || overlaps))
            continue;

        // The cut sprite rather than the layer rectangle is drawn, so only pixels inside the black
        // key's outline change.
        const auto& sprite = get (note, held);
        g.drawImageAt (hovered ? Painting::brightenImage (sprite) : sprite, key.getX(), key.getY());
    }
}
}
