#pragma once

#include "ArtworkStyle.h"
#include "PixelCanvas.h"

/** Which controls a layer shows lit (switched on) or pressed (held down). */
struct ControlLooks
{
    bool monoLit = false, polyLit = false;
    bool flangeLit = false, doubleLit = false;
    bool velocityLit = false, syncLit = false, powerLit = false;
    bool allFxLit = false, smashLit = false;
    bool pushButtonsPressed = false, tuneButtonsPressed = false;
    bool keysHeld = false;
};

/**
    The full-surface layers of the panel, in design coordinates.

    The chassis is what a skin replaces: the dark body, the screws and the
    panels. The controls are everything the editor draws over it and cuts its
    sprites from: tracks, switches, buttons, screens, meters, the keyboard and
    all the lettering. A control's frame is the same in every look; only its
    face changes, so sprites cut from different layers always fit together.
*/
class PanelArtwork
{
public:
    explicit PanelArtwork (const ArtworkFonts& fonts);

    void drawChassis (PixelCanvas& canvas) const;
    void drawControls (PixelCanvas& canvas, const ControlLooks& looks) const;

    /** The two slider thumbs, at the places the editor cuts them from. */
    void drawThumbSprites (PixelCanvas& canvas) const;

private:
    void drawSectionLabels (PixelCanvas&) const;
    void drawSliders (PixelCanvas&) const;
    void drawValuePlates (PixelCanvas&) const;
    void drawVoiceSwitches (PixelCanvas&, const ControlLooks&) const;
    void drawEffectSwitches (PixelCanvas&, const ControlLooks&) const;
    void drawPresetControls (PixelCanvas&, const ControlLooks&) const;
    void drawTuneButtons (PixelCanvas&, const ControlLooks&) const;
    void drawScreens (PixelCanvas&) const;
    void drawMeters (PixelCanvas&) const;
    void drawKeyboard (PixelCanvas&, bool held) const;

    void drawButton (PixelCanvas&, juce::Rectangle<int> area, const juce::String& text, bool lit) const;
    void drawTwoWaySwitch (PixelCanvas&, juce::Rectangle<int> left, juce::Rectangle<int> right,
                           const juce::String& leftText, const juce::String& rightText,
                           bool leftLit, bool rightLit) const;
    void drawPowerToggle (PixelCanvas&, juce::Rectangle<int> area, bool lit) const;

    const ArtworkFonts& fonts;
};
