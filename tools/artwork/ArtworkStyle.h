#pragma once

#include "editor/Painting.h"

#include <juce_graphics/juce_graphics.h>

/**
    The instrument's look: a dark panel, one green accent, and mid-grey value
    plates for the editor's dark label text.

    Two thresholds of the editor shape these colours: its hover highlight
    lifts only pixels whose red + green + blue is at least 90, so every face a
    hover should show is above that; and the drawn keyboard takes a black key's
    pixels from wherever red + green + blue is below 321, so black keys stay
    below it and white keys above. The accent is the editor's own, which it
    also draws with.
*/
namespace Palette
{
    inline const juce::Colour accent       = Painting::Colours::accent;
    inline const juce::Colour accentLight  = Painting::Colours::accentLight;
    inline const juce::Colour accentDim    { 0xff0b6a4c };
    inline const juce::Colour accentDark   { 0xff083a2b };

    inline const juce::Colour chassis      { 0xff0f1215 };
    inline const juce::Colour chassisEdge  { 0xff22282e };
    inline const juce::Colour screw        { 0xff3b434a };
    inline const juce::Colour screwSlot    { 0xff15191c };
    inline const juce::Colour panel        { 0xff171b1f };
    inline const juce::Colour panelHeader  { 0xff1f252a };
    inline const juce::Colour panelBorder  { 0xff2e363d };

    inline const juce::Colour labelText    { 0xffb3c0b9 };
    // Mid-grey: the editor letters its value labels in near-black with a
    // light copy one unit down and right, which reads as a highlight only on
    // a plate darker than that copy.
    inline const juce::Colour plate        { 0xff737b77 };
    inline const juce::Colour plateEdge    { 0xff3d4441 };

    inline const juce::Colour groove       { 0xff060809 };
    inline const juce::Colour grooveEdge   { 0xff343d44 };
    inline const juce::Colour tick         { 0xff55616a };

    inline const juce::Colour buttonFace   { 0xff262c32 };
    inline const juce::Colour buttonEdge   { 0xff48525a };
    inline const juce::Colour buttonText   { 0xffa3b0a9 };
    inline const juce::Colour litText      { 0xff04130d };
    inline const juce::Colour ledOff       { 0xff1b4335 };

    inline const juce::Colour screen       { 0xff030907 };

    // Thumbs and white keys are kept well below white: the hover highlight
    // moves each channel a quarter of the way to white, which shows only on
    // a body that has room to brighten.
    inline const juce::Colour thumbBody    { 0xff8e9893 };
    inline const juce::Colour thumbShade   { 0xff6c7570 };
    inline const juce::Colour thumbEdge    { 0xff0a0c0e };

    inline const juce::Colour keyBed       { 0xff08090b };
    inline const juce::Colour whiteKey     { 0xffaab3ae };
    inline const juce::Colour whiteKeyLip  { 0xff8d9691 };
    inline const juce::Colour keyMark      { 0xff707b75 };
    inline const juce::Colour blackKey     { 0xff2b3036 };
    inline const juce::Colour blackKeyLip  { 0xff414850 };
    inline const juce::Colour heldWhite    = accent;
    inline const juce::Colour heldWhiteLip { 0xff03a070 };
    inline const juce::Colour heldBlack    { 0xff067652 };
    inline const juce::Colour heldBlackLip { 0xff08956a };

    // The switched-off infinity glyph, dim but readable on the black screen.
    inline const juce::Colour glyphOff     { 0xff5d6863 };
}

/** The pixel fonts the pictures are lettered in. */
struct ArtworkFonts
{
    juce::Font label;   // 4 x 8 pixel cells: control names, button texts
    juce::Font name;    // 8 x 16 pixel cells: the logo
    juce::Font title;   // the same font doubled: the name on the panel
};
