// The editor's paint: the whole surface in one fixed order, from the
// parameter values, the mouse state and the processor's meters and names.

#include "VellumbraEditor.h"

#include "ControlGeometry.h"
#include "EnvelopeDisplay.h"
#include "Painting.h"
#include "ValueLabels.h"

namespace
{
    // The design canvas at the origin, used to detect a background that needs no stretching and as
    // the outline shown while a file is dragged over.
    const juce::Rectangle<int> designArea { designWidth, designHeight };

    /**
        The area a text is drawn into, moved down by less than a unit so that
        the text's baseline falls on a whole design unit: a pixel font then
        covers whole pixels at every zoom instead of blurring across two rows.
    */
    juce::Rectangle<float> onWholeBaseline (juce::Rectangle<float> area, const juce::Font& font, bool centredVertically)
    {
        // Example: area y 10, height 16, font height 9 and ascent 7.3 give top 13.5 and baseline
        // 20.8; ceil gives 21, so the area moves down 0.2. The 0.001 lets a baseline that float
        // error puts just above a whole unit move up by that sliver instead of down by almost a
        // whole unit.
        const auto top = centredVertically ? area.getY() + (area.getHeight() - font.getHeight()) / 2.0f : area.getY();
        const auto baseline = top + font.getAscent();
        return area.translated (0.0f, std::ceil (baseline - 0.001f) - baseline);
    }
}

// On means the value from ControlGeometry::normalisedValue is above 0.5, so exactly 0.5 reads as
// off.
bool VellumbraEditor::isOn (const char* parameterId) const
{
    return ControlGeometry::normalisedValue (audioProcessor.valueTreeState, parameterId) > 0.5f;
}

juce::String VellumbraEditor::readPresetName() const
{
    return audioProcessor.presetName;
}

void VellumbraEditor::updateSurface()
{
    // The cached surface is rebuilt only when none exists yet or the background is no longer the
    // image it was last built from.
    if (surfaceSource == backgroundImage && designSurface.isValid())
        return;

    // The background with the base layer over it, in one opaque picture:
    // drawing it is a plain copy, where the two layers would be a copy and a
    // blend of every pixel.
    designSurface = juce::Image (juce::Image::RGB, designWidth, designHeight, true);
    juce::Graphics g (designSurface);
    // Low quality is nearest-neighbour in JUCE, so a stretched background keeps hard pixel edges.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    // A background of exactly design size is copied as it is; any other size is stretched over the
    // whole design area.
    if (backgroundImage.getBounds() == designArea)
        g.drawImageAt (backgroundImage, 0, 0);
    else
        g.drawImage (backgroundImage, designArea.toFloat(), juce::RectanglePlacement::stretchToFit);

    g.drawImageAt (baseImage, 0, 0);
    // Stored so that the next call can tell whether the background has changed.
    surfaceSource = backgroundImage;
}

//==============================================================================
void VellumbraEditor::paint (juce::Graphics& g)
{
    // Everything but the name and the tooltip is drawn at design size into
    // one frame, which is then enlarged by pixel replication: the artwork and
    // the label font are pixel art on the design grid, so this gives the very
    // pixels that drawing each step through the zoom would, at the cost of
    // one paint at 100 % and one copy. Below 100 % the frame is smoothed
    // instead, which keeps the lettering readable. Only the rows of the
    // frame that changed since the last paint are enlarged again.
    updateSurface();

    // Allocated once and never cleared: paintControls begins each frame by copying the opaque,
    // design-size surface over all of it.
    if (! designFrame.isValid())
        designFrame = juce::Image (juce::Image::RGB, designWidth, designHeight, false);

    paintDesignFrame (designFrame);

    const auto width = getWidth(), height = getHeight();

    // At 100 % the frame is drawn unchanged; a component of zero size also skips the enlarger
    // rather than asking it for an empty image.
    if (scale == 1.0f || width <= 0 || height <= 0)
        g.drawImageAt (designFrame, 0, 0);
    else
        g.drawImageAt (frameEnlarger.update (designFrame, width, height), 0, 0);

    // The name font's outlines do not lie on the design grid: it and the
    // tooltip's rounded box are drawn at the window's own resolution.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    // The transform is added after the frame is drawn, so the enlarged frame is not scaled a
    // second time, while the tooltip and the name, given in design units, are.
    if (scale != 1.0f)
        g.addTransform (juce::AffineTransform::scale (scale));

    // The version tooltip appears only while the logo is hovered, and the name is drawn after it.
    if (hoveredControl == logo)
        drawTooltip (g);

    drawNameDisplay (g);
}

void VellumbraEditor::paintDesignFrame (juce::Image& frame)
{
    {
        juce::Graphics g (frame);
        paintControls (g);
    }

    // With all effects off, each effects panel is veiled; the save icon and the drag outline are
    // drawn afterwards and so stay unveiled.
    if (! isOn ("allFx"))
        for (const auto& area : editorLayout.fxPanelAreas)
            effectsVeil.apply (frame, area);

    juce::Graphics g (frame);
    drawSaveIcon (g);

    // drawRect puts its 3-unit lines inside the rectangle, so the outline runs along the frame's
    // edge.
    if (fileDragHover)
    {
        g.setColour (Painting::Colours::accent);
        g.drawRect (designArea.toFloat(), 3.0f);
    }
}

void VellumbraEditor::paintControls (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // The opaque surface covers the whole frame, wiping out everything left from the previous
    // paint.
    g.drawImageAt (designSurface, 0, 0);

    // The logo lies between the background and the base layer: the base is
    // put back over it alone.
    const auto& area = editorLayout.logoArea;
    // The logo sheet holds 10 frames per row: frame 23 is column 3, row 2, cut from x = 3 x width
    // and y = 2 x height.
    const auto frame = Painting::logoFrameIndex (animationTick);
    g.drawImageAt (logoSheet.getClippedImage ({ (frame % 10) * area.getWidth(), (frame / 10) * area.getHeight(),
                                                area.getWidth(), area.getHeight() }),
                   area.getX(), area.getY());
    Painting::drawSprite (g, baseImage, area, false);

    // These are drawn in this order, so each later step covers earlier ones where they overlap;
    // the keyboard marks a note only while it is the hovered control and gets -1 otherwise.
    drawSlidersAndLabels (g);
    drawSwitchesAndButtons (g);
    drawEnvelopeDisplay (g);
    keySprites.drawKeyboard (g, audioProcessor.keyboardState, hoveredControl == keyboard ? keyboardNote : -1);
    drawLevelMeters (g);
}

void VellumbraEditor::drawTooltip (juce::Graphics& g)
{
    const juce::String text ("v" JucePlugin_VersionString);
    g.setFont (labelFont);

    // The box is at least 54 wide, otherwise the text width plus 8 on each side, and its right
    // edge stays at 680: a text 30 wide gives 46, so 54 is used and the box spans 626 to 680.
    const auto boxWidth = (float) juce::jmax (54, labelFont.getStringWidth (text) + 16);
    const juce::Rectangle<float> box (680.0f - boxWidth, 429.0f, boxWidth, 16.0f);

    g.setColour (Painting::Colours::tooltipFill);
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (Painting::Colours::accentLight);
    g.drawRoundedRectangle (box, 3.0f, 1.0f);
    g.drawText (text, onWholeBaseline (box, labelFont, true), juce::Justification::centred, false);
}

void VellumbraEditor::drawSlidersAndLabels (juce::Graphics& g)
{
    g.setFont (labelFont);

    // Each slider's index doubles as its control id, so hoveredControl and draggedSlider are
    // compared with i directly.
    for (size_t i = 0; i < sliderSpecs.size(); ++i)
    {
        const auto& spec = sliderSpecs[i];
        auto* parameter = getParameter (spec.paramId);
        // A missing parameter puts the thumb at 0 and, further down, skips the label.
        const auto value = parameter != nullptr ? parameter->getValue() : 0.0f;

        const auto thumb = ControlGeometry::getThumbBounds (spec, value);
        const auto lit = hoveredControl == (int) i || draggedSlider == (int) i;
        const auto& sprite = spec.horizontal ? horizontalThumb : verticalThumb;
        g.drawImageAt (lit ? Painting::brightenImage (sprite) : sprite, thumb.getX(), thumb.getY());

        // A negative labelX marks a slider that has no value label; its thumb is still drawn.
        if (spec.labelX < 0 || parameter == nullptr)
            continue;

        // The label shows the parameter's real value, converted back from the normalised value
        // that places the thumb.
        const auto text = ValueLabels::getValueText (audioProcessor.valueTreeState, spec.paramId,
                                                     parameter->convertFrom0to1 (value));
        // The box is 80 wide and centred on labelX: labelX 100 gives 60 to 140.
        const auto box = onWholeBaseline ({ (float) spec.labelX - 40.0f, (float) spec.labelY, 80.0f, 10.0f }, labelFont, false);

        // The same text is drawn twice: first one unit down and right in the light colour, then in
        // place on top of it.
        g.setColour (Painting::Colours::labelLightCopy);
        g.drawText (text, box.translated (1.0f, 1.0f), juce::Justification::centredTop, false);
        g.setColour (Painting::Colours::labelText);
        g.drawText (text, box, juce::Justification::centredTop, false);
    }
}

void VellumbraEditor::drawSwitchesAndButtons (juce::Graphics& g)
{
    const auto& layout = editorLayout;
    using Painting::drawSprite;

    // With mono on, the mono button shows inverseImage and poly shows baseImage; with it off, mono
    // shows baseImage and poly shows baseBgImage. The flange and double pair below follows the
    // same mapping, with flange taking mono's place and selected when fdMode is off.
    const auto mono = isOn ("mono");
    drawSprite (g, mono ? inverseImage : baseImage, layout.monoButtonArea, hoveredControl == monoButton);
    drawSprite (g, mono ? baseImage : baseBgImage, layout.polyButtonArea, hoveredControl == polyButton);

    const auto doubler = isOn ("fdMode");
    drawSprite (g, doubler ? baseImage : inverseImage, layout.flangeButtonArea, hoveredControl == flangeButton);
    drawSprite (g, doubler ? baseBgImage : baseImage, layout.doubleButtonArea, hoveredControl == doubleButton);

    drawSyncToggle (g, layout.delaySyncArea, "dlSync", delaySyncToggle);
    drawSyncToggle (g, layout.wobbleSyncArea, "wbSync", wobbleSyncToggle);

    const auto velocityHovered = hoveredControl == velocityToggle;

    // When on, the velocity sprite is drawn, brightened if hovered; when off, only a hover redraws
    // the base layer there, lit, and otherwise the surface shows through.
    if (isOn ("velOn"))
        g.drawImageAt (velocityHovered ? Painting::brightenImage (velocityActiveImage) : velocityActiveImage,
                       layout.velocityButtonArea.getX(), layout.velocityButtonArea.getY());
    else if (velocityHovered)
        drawSprite (g, baseImage, layout.velocityButtonArea, true);

    // Power toggle ids run on from fdPowerToggle in the same order as powerToggles; a toggle that
    // is on shows baseBgImage.
    for (size_t i = 0; i < powerToggles.size(); ++i)
        drawSprite (g, isOn (powerToggles[i].paramId) ? baseBgImage : baseImage, powerToggles[i].area,
                    hoveredControl == fdPowerToggle + (int) i);

    const std::pair<juce::Rectangle<int>, int> pushButtons[] = {
        { layout.presetsButtonArea, presetsButton },
        { layout.previousPresetButtonArea, previousPresetButton },
        { layout.nextPresetButtonArea, nextPresetButton },
    };

    for (const auto& [area, control] : pushButtons)
    {
        // A pressed button shows inverseImage and ignores hover.
        if (pressedButton == pushButtonIndex (control))
            drawSprite (g, inverseImage, area, false);
        else
            drawSprite (g, baseImage, area, hoveredControl == control);
    }

    drawTuneButton (g, layout.tuneDownButtonArea, tuneDownButton);
    drawTuneButton (g, layout.tuneUpButtonArea, tuneUpButton);

    // The source rectangles cut each button out of fxButtonsActiveImage: all effects at (8, 7),
    // smash at (8, 31), both 52 x 20.
    drawFxButton (g, layout.allFxButtonArea, { 8, 7, 52, 20 }, "allFx", allFxToggle);
    drawFxButton (g, layout.smashButtonArea, { 8, 31, 52, 20 }, "mbOn", smashToggle);
}

void VellumbraEditor::drawFxButton (juce::Graphics& g, juce::Rectangle<int> area, juce::Rectangle<int> sourceArea,
                                    const char* parameterId, int control)
{
    const auto hovered = hoveredControl == control;

    // When off and not hovered, nothing is drawn, so the surface's base layer stays in view.
    if (isOn (parameterId))
    {
        const auto sprite = fxButtonsActiveImage.getClippedImage (sourceArea);
        g.drawImageAt (hovered ? Painting::brightenImage (sprite) : sprite, area.getX(), area.getY());
    }
    else if (hovered)
    {
        Painting::drawSprite (g, baseImage, area, true);
    }
}

void VellumbraEditor::drawTuneButton (juce::Graphics& g, juce::Rectangle<int> area, int control)
{
    const auto& sprites = editorLayout.tuneButtonsSpriteArea;

    if (pressedButton == pushButtonIndex (control))
        g.drawImageAt (tuneButtonsDownImage.getClippedImage (area - sprites.getPosition()), area.getX(), area.getY());
    else if (hoveredControl == control)
        Painting::drawSprite (g, baseImage, area, true);
}

void VellumbraEditor::drawSyncToggle (juce::Graphics& g, juce::Rectangle<int> area, const char* parameterId, int control)
{
    const auto hovered = hoveredControl == control;

    if (isOn (parameterId))
        g.drawImageAt (hovered ? Painting::brightenImage (syncActiveImage) : syncActiveImage, area.getX(), area.getY());
    else if (hovered)
        Painting::drawSprite (g, baseImage, area, true);
}

void VellumbraEditor::drawEnvelopeDisplay (juce::Graphics& g)
{
    const auto& state = audioProcessor.valueTreeState;
    const auto value = [&state] (const char* id) { return ControlGeometry::normalisedValue (state, id); };

    const auto points = EnvelopeDisplay::computePoints (value ("attack"), value ("decay"), value ("sustain"), value ("release"));
    // Handle control ids from attackHandle to releaseHandle map to 0 to 3; any other hovered
    // control gives -1.
    const auto hoveredHandle = hoveredControl >= attackHandle && hoveredControl <= releaseHandle ? hoveredControl - attackHandle : -1;

    std::optional<EnvelopeDisplay::TuningReadout> readout;
    const auto pitch = audioProcessor.detectedPitchHz.load();

    // A pitch of 0 or below means none was detected, and the readout is left out.
    if (pitch > 0.0f)
        readout = EnvelopeDisplay::computeTuningReadout (pitch, audioProcessor.rootNoteOffset.load(), tuneSemitones());

    const auto& area = editorLayout.envelopeArea;
    // The screen image is built again from scratch on every paint.
    g.drawImageAt (EnvelopeDisplay::drawImage (points, hoveredHandle, draggedHandle, readout), area.getX(), area.getY());

    const auto& glyph = isOn ("infLoop") ? infinityOnImage : infinityOffImage;
    g.drawImageAt (hoveredControl == infiniteLoopToggle ? Painting::brightenImage (glyph) : glyph,
                   editorLayout.infiniteLoopArea.getX(), editorLayout.infiniteLoopArea.getY());
}

void VellumbraEditor::drawLevelMeters (juce::Graphics& g)
{
    Painting::drawLevelMeter (g, editorLayout.leftMeterArea, meterLeft);
    Painting::drawLevelMeter (g, editorLayout.rightMeterArea, meterRight);
}

void VellumbraEditor::drawSaveIcon (juce::Graphics& g)
{
    // The icon is drawn only while the preset has unsaved changes.
    if (! audioProcessor.presetModified.load())
        return;

    const auto body = hoveredControl == saveIndicator ? Painting::Colours::accentLight : Painting::Colours::accent;
    const auto detail = Painting::Colours::labelText;
    const auto origin = editorLayout.saveIndicatorArea.getPosition();

    // Rectangles in design units relative to the indicator area's top-left, filled in list order
    // so that later ones cover earlier ones.
    const std::pair<juce::Colour, juce::Rectangle<int>> parts[] = {
        { body,   { 2, 1, 11, 12 } },
        { detail, { 5, 1, 5, 4 } },  { detail, { 4, 7, 7, 5 } },
        { body,   { 6, 2, 2, 2 } },  { body,   { 5, 8, 5, 3 } },
        { detail, { 2, 1, 1, 1 } },  { detail, { 12, 1, 1, 1 } },
    };

    for (const auto& [colour, rectangle] : parts)
    {
        g.setColour (colour);
        g.fillRect (rectangle + origin);
    }
}

void VellumbraEditor::drawNameDisplay (juce::Graphics& g)
{
    g.setFont (nameFont);
    g.setColour (Painting::Colours::accent);

    const auto modified = audioProcessor.presetModified.load();
    // While tuneDisplayTicks is above 0 the tuning text replaces the preset name; otherwise the
    // name gets an asterisk when the preset is modified.
    const auto text = tuneDisplayTicks > 0 ? Painting::tuneDisplayText (tuneSemitones())
                                           : Painting::limitForLayout (readPresetName()) + (modified ? "*" : "");

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (nameFont, text, 0.0f, 0.0f);
    // The measured width includes whitespace, so trailing spaces count toward overflow.
    const auto width = glyphs.getBoundingBox (0, -1, true).getWidth();

    const auto& area = editorLayout.nameDisplayArea;
    // The visible strip is the area less 6 on each side, and 20 more on the right when the preset
    // is modified.
    const auto visible = area.reduced (6, 0).withTrimmedRight (modified ? 20 : 0);
    // How far the text can scroll, kept in a member: text 200 wide in a strip 150 wide gives 50,
    // and text that fits gives 0.
    nameScrollMax = juce::jmax (0.0f, width - (float) visible.getWidth());

    // Overflowing text is clipped to the strip and left-aligned, shifted left by the rounded
    // scroll offset; the box is 8 wider than the text so drawText does not cut it short.
    if (nameScrollMax > 0.0f)
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (visible);
        const juce::Rectangle<float> box ((float) (visible.getX() - juce::roundToInt (nameScrollOffset)), (float) area.getY(),
                                          (float) (juce::roundToInt (width) + 8), (float) area.getHeight());
        g.drawText (text, onWholeBaseline (box, nameFont, true), juce::Justification::centredLeft, false);
    }
    else
    {
        // Text that fits is centred in the whole area, less 26 on the right when the preset is
        // modified.
        const auto box = area.withTrimmedRight (modified ? 26 : 0).toFloat();
        g.drawText (text, onWholeBaseline (box, nameFont, true), juce::Justification::centred, false);
    }
}
