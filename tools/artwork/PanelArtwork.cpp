/*
 * Paints the panel's two full-surface layers into a PixelCanvas in design coordinates. drawChassis
 * paints the body, the four screws, the panels from the fixed table and the wordmark. drawControls
 * runs its private helpers in a fixed order, and each one paints over the ones before it. The
 * helpers take their positions from editorLayout, sliderSpecs, powerToggles and the keyboard
 * helpers, while the panels, keyboard surround and wordmark are fixed rectangles here.
 * ControlLooks only chooses face and ink colours, so the outlines come out the same in every look.
 */
#include "PanelArtwork.h"

#include "editor/EditorLayout.h"

namespace
{
    using Rect = juce::Rectangle<int>;

    // One chassis panel: its outer rectangle, including the 1-pixel border, and an optional header
    // title.
    struct Panel
    {
        Rect area;
        const char* title;   // nullptr: the panel is titled elsewhere
    };

    // Kept separate because drawSectionLabels also centres the OUTPUT caption on this rectangle.
    const Rect outputPanel { 597, 80, 84, 351 };

    // The chassis panels; all but the output panel carry their title in a header strip.
    const Panel panels[] = {
        { {  26,  80, 329, 170 }, "ENVELOPE" },
        { { 364,  80, 223, 170 }, "DOUBLER" },
        { {  26, 261, 129, 170 }, "DELAY" },
        { { 165, 261, 129, 170 }, "REVERB" },
        { { 307, 261, 133, 170 }, "WOBBLE" },
        { { 450, 261, 133, 170 }, "SATURATION" },
        { outputPanel, nullptr },
    };

    // Measured inside the panel's 1-pixel border; a 1-pixel accentDark rule follows directly below
    // it.
    constexpr int headerHeight = 17;
    const Rect keyboardSurround { 20, 441, 572, 64 };
    const Rect keyboardBed { 24, 445, 564, 56 };
    const Rect wordmarkArea { 26, 37, 200, 35 };

    /** The name printed over each slider, by parameter ID. */
    const char* sliderCaption (const juce::String& paramId)
    {
        // The lookup is a linear scan, and several IDs share the caption MIX. An unknown ID
        // asserts in debug builds and otherwise yields an empty caption.
        static const std::pair<const char*, const char*> captions[] = {
            { "attack", "ATTACK" }, { "decay", "DECAY" }, { "sustain", "SUSTAIN" }, { "release", "RELEASE" },
            { "fdManual", "MANUAL" }, { "fdWidth", "WIDTH" }, { "fdSpeed", "SPEED" }, { "fdRegen", "REGEN" },
            { "fdMix", "MIX" }, { "dlTime", "TIME" }, { "dlFb", "FEEDBACK" }, { "dlMix", "MIX" },
            { "rvSize", "SIZE" }, { "rvDamp", "DAMP" }, { "rvMix", "MIX" }, { "wbRate", "RATE" },
            { "wbDepth", "DEPTH" }, { "wbShape", "ONSET" }, { "stDrive", "DRIVE" }, { "stTone", "TONE" },
            { "stMix", "MIX" }, { "cutoff", "CUTOFF" }, { "master", "PREAMP" }, { "glide", "GLIDE" },
        };

        for (const auto& [id, caption] : captions)
            if (paramId == id)
                return caption;

        jassertfalse;
        return "";
    }

    /** The place of the tick a given number of quarters along a track. */
    int trackPoint (int from, int to, int quarter)
    {
        // Example: from 100 to 180 at quarter 1 gives 100 + 20 = 120; quarter 0 gives from and
        // quarter 4 gives to exactly.
        return from + juce::roundToInt ((float) (to - from) * (float) quarter / 4.0f);
    }

    /** A triangle of rows 1, 3, 5, 7 pixels wide, pointing up or down, centred on (cx, top..top+3). */
    void drawArrow (PixelCanvas& canvas, int cx, int top, bool up, juce::Colour colour)
    {
        for (int row = 0; row < 4; ++row)
        {
            // Pointing up, the rows have half widths 0 to 3, so the apex is on top; pointing down,
            // the order is reversed.
            const auto halfWidth = up ? row : 3 - row;
            canvas.fill ({ cx - halfWidth, top + row, 2 * halfWidth + 1, 1 }, colour);
        }
    }
}

PanelArtwork::PanelArtwork (const ArtworkFonts& f)
    : fonts (f)
{
}

//==============================================================================
void PanelArtwork::drawChassis (PixelCanvas& canvas) const
{
    // The body covers the whole design area, and a 1-pixel edge runs 4 pixels inside its border.
    canvas.fill ({ designWidth, designHeight }, Palette::chassis);
    canvas.frame ({ 4, 4, designWidth - 8, designHeight - 8 }, Palette::chassisEdge);

    // Each screw is a 6 x 6 square with its corners cut off, made by overlapping a 4 x 6 and a 6 x
    // 4 fill, and then crossed by a one-row slot three rows down.
    for (auto [x, y] : { std::pair { 9, 9 }, { 685, 9 }, { 9, 525 }, { 685, 525 } })
    {
        canvas.fill ({ x + 1, y, 4, 6 }, Palette::screw);
        canvas.fill ({ x, y + 1, 6, 4 }, Palette::screw);
        canvas.fill ({ x + 1, y + 3, 4, 1 }, Palette::screwSlot);
    }

    for (const auto& panel : panels)
    {
        canvas.fill (panel.area, Palette::panel);
        canvas.frame (panel.area, Palette::panelBorder);

        if (panel.title != nullptr)
        {
            // The header and the rule below it sit inside the border (reduced by 1), so the frame
            // drawn just before stays intact.
            canvas.fill (panel.area.reduced (1).withHeight (headerHeight), Palette::panelHeader);
            canvas.fill (panel.area.reduced (1).withY (panel.area.getY() + 1 + headerHeight).withHeight (1), Palette::accentDark);
        }
    }

    canvas.frame (keyboardSurround, Palette::panelBorder);

    // The wordmark's capitals are centred vertically in its area.
    const auto capTop = wordmarkArea.getCentreY() - PixelCanvas::capHeight (fonts.title) / 2;
    canvas.textLeft ("VELLUMBRA", fonts.title, Palette::accent, wordmarkArea.getX(), capTop);
}

//==============================================================================
void PanelArtwork::drawControls (PixelCanvas& canvas, const ControlLooks& looks) const
{
    drawScreens (canvas);
    drawSliders (canvas);
    drawValuePlates (canvas);
    drawSectionLabels (canvas);
    drawVoiceSwitches (canvas, looks);
    drawEffectSwitches (canvas, looks);
    drawPresetControls (canvas, looks);
    drawTuneButtons (canvas, looks);
    drawMeters (canvas);
    drawKeyboard (canvas, looks.keysHeld);
}

void PanelArtwork::drawSectionLabels (PixelCanvas& canvas) const
{
    const auto capHeight = PixelCanvas::capHeight (fonts.label);
    // The capitals are centred in the header strip. Example: with a cap height of 7 the offset is
    // (17 - 7) / 2 = 5, so the caps start at the panel's y + 6.
    const auto headerCapTop = [capHeight] (const Rect& area)
    {
        return area.getY() + 1 + (headerHeight - capHeight) / 2;
    };

    for (const auto& panel : panels)
        if (panel.title != nullptr)
            canvas.textLeft (panel.title, fonts.label, Palette::accent, panel.area.getX() + 6, headerCapTop (panel.area));

    canvas.textCentred ("OUTPUT", fonts.label, Palette::accent, outputPanel.getCentreX(), outputPanel.getY() + 4);

    for (const auto& spec : sliderSpecs)
    {
        const auto caption = sliderCaption (spec.paramId);

        // A horizontal slider's caption is centred on its plate's x, 15 rows above the track. A
        // vertical slider's caption is centred on the track column, 23 rows above rangeStart.
        if (spec.horizontal)
            canvas.textCentred (caption, fonts.label, Palette::labelText, spec.labelX, spec.position - 15);
        else
            canvas.textCentred (caption, fonts.label, Palette::labelText, spec.position, spec.rangeStart - 23);
    }

    const auto& tuneButtons = editorLayout.tuneButtonsSpriteArea;
    // The caption is centred over the span from the left edge of the down button to the right edge
    // of the up button.
    canvas.textCentred ("TUNE", fonts.label, Palette::labelText,
                        (editorLayout.tuneDownButtonArea.getX() + editorLayout.tuneUpButtonArea.getRight()) / 2,
                        tuneButtons.getY() - 11);

    const auto& left = editorLayout.leftMeterArea;
    const auto& right = editorLayout.rightMeterArea;
    // OUT is centred over both meters together; L and R sit 5 rows below their own meters.
    canvas.textCentred ("OUT", fonts.label, Palette::labelText, (left.getX() + right.getRight()) / 2, left.getY() - 13);
    canvas.textCentred ("L", fonts.label, Palette::labelText, left.getCentreX(), left.getBottom() + 5);
    canvas.textCentred ("R", fonts.label, Palette::labelText, right.getCentreX(), right.getBottom() + 5);
}

void PanelArtwork::drawSliders (PixelCanvas& canvas) const
{
    for (const auto& spec : sliderSpecs)
    {
        // The groove edge runs from 6 before rangeStart to 6 after rangeEnd, because the width is
        // length + 13 inclusive of both ends. The inner groove is one pixel shorter at each end.
        const auto length = spec.rangeEnd - spec.rangeStart;

        if (spec.horizontal)
        {
            const auto y = spec.position;
            canvas.fill ({ spec.rangeStart - 6, y - 2, length + 13, 5 }, Palette::grooveEdge);
            canvas.fill ({ spec.rangeStart - 5, y - 1, length + 11, 3 }, Palette::groove);

            for (int quarter = 0; quarter <= 4; ++quarter)
            {
                // Five ticks are drawn at the quarters, 2 pixels long, on both sides of the track,
                // with a one-pixel gap outside the groove edge.
                const auto x = trackPoint (spec.rangeStart, spec.rangeEnd, quarter);
                canvas.fill ({ x, y - 5, 1, 2 }, Palette::tick);
                canvas.fill ({ x, y + 4, 1, 2 }, Palette::tick);
            }
        }
        else
        {
            const auto x = spec.position;
            canvas.fill ({ x - 2, spec.rangeStart - 6, 5, length + 13 }, Palette::grooveEdge);
            canvas.fill ({ x - 1, spec.rangeStart - 5, 3, length + 11 }, Palette::groove);

            for (int quarter = 0; quarter <= 4; ++quarter)
            {
                // On vertical tracks the quarters are counted from rangeEnd toward rangeStart, so
                // quarter 0 lies at rangeEnd.
                const auto y = trackPoint (spec.rangeEnd, spec.rangeStart, quarter);
                canvas.fill ({ x - 5, y, 2, 1 }, Palette::tick);
                canvas.fill ({ x + 4, y, 2, 1 }, Palette::tick);
            }
        }
    }
}

void PanelArtwork::drawValuePlates (PixelCanvas& canvas) const
{
    for (const auto& spec : sliderSpecs)
    {
        // A negative labelX marks a slider that has no value plate.
        if (spec.labelX < 0)
            continue;

        // The plate is 38 x 11, centred on labelX, and its top is one row above labelY.
        const Rect plate { spec.labelX - 19, spec.labelY - 1, 38, 11 };
        canvas.fill (plate, Palette::plate);
        canvas.frame (plate, Palette::plateEdge);
    }
}

void PanelArtwork::drawThumbSprites (PixelCanvas& canvas) const
{
    const auto& vertical = editorLayout.verticalThumbSprite;
    // Each thumb gets an edge, a body inset by 1, and a shade row just above its bottom edge. It
    // then gets an accent grip line: on the vertical thumb a row 5 down, on the horizontal thumb a
    // column 7 in.
    canvas.fill (vertical, Palette::thumbEdge);
    canvas.fill (vertical.reduced (1), Palette::thumbBody);
    canvas.fill (vertical.reduced (1).withY (vertical.getBottom() - 2).withHeight (1), Palette::thumbShade);
    canvas.fill ({ vertical.getX() + 1, vertical.getY() + 5, vertical.getWidth() - 2, 1 }, Palette::accentDim);

    const auto& horizontal = editorLayout.horizontalThumbSprite;
    canvas.fill (horizontal, Palette::thumbEdge);
    canvas.fill (horizontal.reduced (1), Palette::thumbBody);
    canvas.fill (horizontal.reduced (1).withY (horizontal.getBottom() - 2).withHeight (1), Palette::thumbShade);
    canvas.fill ({ horizontal.getX() + 7, horizontal.getY() + 1, 1, horizontal.getHeight() - 2 }, Palette::accentDim);
}

//==============================================================================
void PanelArtwork::drawButton (PixelCanvas& canvas, Rect area, const juce::String& text, bool lit) const
{
    // The edge is identical lit or unlit; only the face inside it changes, which keeps sprites cut
    // from different looks aligned.
    canvas.fill (area, Palette::buttonEdge);
    canvas.fill (area.reduced (1), lit ? Palette::accent : Palette::buttonFace);

    // With empty text no lettering is drawn, so callers can draw arrows or bars on the face
    // instead.
    if (text.isNotEmpty())
        canvas.textCentred (text, fonts.label, lit ? Palette::litText : Palette::buttonText,
                            area.getCentreX(), area.getCentreY() - PixelCanvas::capHeight (fonts.label) / 2);
}

void PanelArtwork::drawTwoWaySwitch (PixelCanvas& canvas, Rect left, Rect right,
                                     const juce::String& leftText, const juce::String& rightText,
                                     bool leftLit, bool rightLit) const
{
    // The two halves overlap; the divider is the right half's first column.
    const auto outer = left.getUnion (right);
    // The whole union is painted edge colour first; the two faces then leave the outer ring and
    // the divider column showing. Example: left x 100 width 40 and right x 139 width 40 give faces
    // over columns 101 to 138 and 140 to 177, with the divider at 139.
    canvas.fill (outer, Palette::buttonEdge);

    const Rect leftFace  { left.getX() + 1, outer.getY() + 1, right.getX() - left.getX() - 1, outer.getHeight() - 2 };
    const Rect rightFace { right.getX() + 1, outer.getY() + 1, outer.getRight() - right.getX() - 2, outer.getHeight() - 2 };
    const auto capTop = outer.getCentreY() - PixelCanvas::capHeight (fonts.label) / 2;

    canvas.fill (leftFace, leftLit ? Palette::accent : Palette::buttonFace);
    canvas.fill (rightFace, rightLit ? Palette::accent : Palette::buttonFace);
    canvas.textCentred (leftText, fonts.label, leftLit ? Palette::litText : Palette::buttonText, leftFace.getCentreX(), capTop);
    canvas.textCentred (rightText, fonts.label, rightLit ? Palette::litText : Palette::buttonText, rightFace.getCentreX(), capTop);
}

void PanelArtwork::drawPowerToggle (PixelCanvas& canvas, Rect area, bool lit) const
{
    canvas.fill (area, Palette::buttonEdge);
    canvas.fill (area.reduced (1), Palette::buttonFace);

    // The LED is inset 3 within the button. When lit, a lighter centre inset a further 2 is added.
    const auto led = area.reduced (3);
    canvas.fill (led, lit ? Palette::accent : Palette::ledOff);

    if (lit)
        canvas.fill (led.reduced (2), Palette::accentLight);
}

void PanelArtwork::drawVoiceSwitches (PixelCanvas& canvas, const ControlLooks& looks) const
{
    const auto& velocity = editorLayout.velocityButtonArea;
    // Three columns narrower than its area, so that it stays clear of the mono switch.
    drawButton (canvas, velocity.withTrimmedRight (3), "VELOCITY", looks.velocityLit);

    // Mono and poly form one two-way switch, each half lit on its own flag.
    drawTwoWaySwitch (canvas, editorLayout.monoButtonArea, editorLayout.polyButtonArea,
                      "MONO", "POLY", looks.monoLit, looks.polyLit);
}

void PanelArtwork::drawEffectSwitches (PixelCanvas& canvas, const ControlLooks& looks) const
{
    drawTwoWaySwitch (canvas, editorLayout.flangeButtonArea, editorLayout.doubleButtonArea,
                      "FLANGE", "DOUBLE", looks.flangeLit, looks.doubleLit);

    // One column narrower than their areas: the power switch follows at once.
    drawButton (canvas, editorLayout.delaySyncArea.withTrimmedRight (1), "SYNC", looks.syncLit);
    drawButton (canvas, editorLayout.wobbleSyncArea.withTrimmedRight (1), "SYNC", looks.syncLit);

    // Every power toggle follows the single powerLit flag, just as both SYNC buttons share
    // syncLit.
    for (const auto& toggle : powerToggles)
        drawPowerToggle (canvas, toggle.area, looks.powerLit);

    drawButton (canvas, editorLayout.allFxButtonArea, "ALL FX", looks.allFxLit);
    drawButton (canvas, editorLayout.smashButtonArea, "SMASH", looks.smashLit);
}

void PanelArtwork::drawPresetControls (PixelCanvas& canvas, const ControlLooks& looks) const
{
    const auto pressed = looks.pushButtonsPressed;
    const auto& presets = editorLayout.presetsButtonArea;
    // The button is drawn without text, because its word and arrow are laid out below as a pair.
    drawButton (canvas, presets, {}, pressed);

    const auto ink = pressed ? Palette::litText : Palette::buttonText;
    const auto capHeight = PixelCanvas::capHeight (fonts.label);
    // The word and the down arrow beneath it, 3 rows below the caps, are centred together as one
    // block on the button.
    const auto textTop = presets.getCentreY() - (capHeight + 6) / 2;
    canvas.textCentred ("PRESETS", fonts.label, ink, presets.getCentreX(), textTop);
    drawArrow (canvas, presets.getCentreX(), textTop + capHeight + 3, false, ink);

    // The two step buttons share the row where they meet.
    for (auto [area, up] : { std::pair { editorLayout.previousPresetButtonArea, true },
                             { editorLayout.nextPresetButtonArea, false } })
    {
        drawButton (canvas, area, {}, pressed);
        // The arrow's 4 rows run from two above the centre to one below it, so it sits centred
        // vertically.
        drawArrow (canvas, area.getCentreX(), area.getCentreY() - 2, up, ink);
    }
}

void PanelArtwork::drawTuneButtons (PixelCanvas& canvas, const ControlLooks& looks) const
{
    const auto pressed = looks.tuneButtonsPressed;
    const auto ink = pressed ? Palette::litText : Palette::buttonText;

    for (auto [area, plus] : { std::pair { editorLayout.tuneDownButtonArea, false },
                               { editorLayout.tuneUpButtonArea, true } })
    {
        drawButton (canvas, area, {}, pressed);

        // An 8 x 2 bar (and an upright one for plus) on the button's centre.
        const auto cx = area.getX() + area.getWidth() / 2;
        const auto cy = area.getY() + area.getHeight() / 2;
        canvas.fill ({ cx - 4, cy - 1, 8, 2 }, ink);

        if (plus)
            canvas.fill ({ cx - 1, cy - 4, 2, 8 }, ink);
    }
}

void PanelArtwork::drawScreens (PixelCanvas& canvas) const
{
    const auto& name = editorLayout.nameDisplayArea;
    canvas.fill (name, Palette::screen);
    canvas.frame (name, Palette::accentDim);

    const auto& envelope = editorLayout.envelopeArea;
    // The envelope's frame sits one pixel outside its area, so the black screen keeps its full
    // size.
    canvas.frame (envelope.expanded (1), Palette::accentDim);
    canvas.fill (envelope, juce::Colours::black);
}

void PanelArtwork::drawMeters (PixelCanvas& canvas) const
{
    const auto& left = editorLayout.leftMeterArea;
    const auto& right = editorLayout.rightMeterArea;

    for (const auto& meter : { left, right })
    {
        // Each meter gets a one-pixel groove-edge ring around its groove.
        canvas.fill (meter.expanded (1), Palette::grooveEdge);
        canvas.fill (meter, Palette::groove);
    }

    // The meters show -40 to 0 dB, linear in dB: a tick every 10 dB.
    for (int step = 0; step <= 4; ++step)
    {
        // Step 0 is at the bottom edge and step 4 is at the top. Both sides use the left meter's
        // rows: ticks go 5 pixels left of the left meter and 2 pixels right of the right meter.
        const auto y = left.getBottom() - juce::roundToInt ((float) left.getHeight() * (float) step / 4.0f);
        canvas.fill ({ left.getX() - 5, y, 3, 1 }, Palette::tick);
        canvas.fill ({ right.getRight() + 2, y, 3, 1 }, Palette::tick);
    }
}

void PanelArtwork::drawKeyboard (PixelCanvas& canvas, bool held) const
{
    // White keys are drawn first so that the black keys, drawn in the second pass, paint over
    // them.
    canvas.fill (keyboardBed, Palette::keyBed);

    for (int note = lowestKeyNote; note < lowestKeyNote + numKeys; ++note)
    {
        if (isBlackKeyNote (note))
            continue;

        const auto key = getKeyBounds (note);
        canvas.fill (key, held ? Palette::heldWhite : Palette::whiteKey);
        // The bottom 3 rows of each white key form its lip.
        canvas.fill (key.withTop (key.getBottom() - 3), held ? Palette::heldWhiteLip : Palette::whiteKeyLip);

        // A small mark goes on every twelfth note counted from lowestKeyNote, and only in the
        // unheld look.
        if (! held && (note - lowestKeyNote) % 12 == 0)
            canvas.fill ({ key.getCentreX() - 1, key.getBottom() - 9, 3, 2 }, Palette::keyMark);
    }

    for (int note = lowestKeyNote; note < lowestKeyNote + numKeys; ++note)
    {
        if (! isBlackKeyNote (note))
            continue;

        const auto key = getKeyBounds (note);
        canvas.fill (key, held ? Palette::heldBlack : Palette::blackKey);
        canvas.fill (key.withTop (key.getBottom() - 4), held ? Palette::heldBlackLip : Palette::blackKeyLip);
    }
}
