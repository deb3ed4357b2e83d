/*
 * Renders the editor and compares its pixels with pictures built from the embedded artwork. Pure
 * helpers are tested first: Painting's text, meter, logo-frame and brightening functions, and
 * EnvelopeDisplay's points, drawing and tuning readout. The EditorPaint fixture then changes
 * parameters, processor fields or the editor's state through the test access class, and takes RGB
 * snapshots. composed stacks a layer or sprite over a background area to build each expected look,
 * and samePixels compares exactly and reports the first difference. The last tests check that the
 * base layer fills every control's area, and that zoom changes only pixel size, not the picture.
 */
#include "editor/ControlGeometry.h"
#include "editor/EnvelopeDisplay.h"
#include "editor/Painting.h"
#include "helpers/EditorProbes.h"
#include "helpers/EditorTestAccess.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

using Access = VellumbraEditorTestAccess;

namespace
{
    // ImageCache keeps decoded images, so asking for the same layer again does not decode it anew.
    juce::Image layer (const void* data, int size)   { return juce::ImageCache::getFromMemory (data, size); }

    // Full-surface layers at design size, read at the same coordinates as the editor. In the tests
    // below, the base layer gives normal and hovered looks, the inverse layer gives pressed and
    // held ones, and the BG variant gives the thumbs and some switch halves.
    juce::Image baseLayer()     { return layer (BinaryData::vst_design_base_png, BinaryData::vst_design_base_pngSize); }
    juce::Image baseBgLayer()   { return layer (BinaryData::vst_design_base_BG_png, BinaryData::vst_design_base_BG_pngSize); }
    juce::Image inverseLayer()  { return layer (BinaryData::vst_design_inverse_button_states_png,
                                                BinaryData::vst_design_inverse_button_states_pngSize); }

    // Compares the exact ARGB values of a size.x by size.y block, row by row. On the first
    // mismatch it writes the offset inside the block and both colours into where and returns
    // false; a zero size returns true.
    bool samePixels (const juce::Image& a, juce::Point<int> atA, const juce::Image& b, juce::Point<int> atB, juce::Point<int> size,
                     juce::String& where)
    {
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                if (a.getPixelAt (atA.x + x, atA.y + y).getARGB() != b.getPixelAt (atB.x + x, atB.y + y).getARGB())
                {
                    where = juce::String (x) + ", " + juce::String (y) + ": "
                          + a.getPixelAt (atA.x + x, atA.y + y).toDisplayString (true) + " against "
                          + b.getPixelAt (atB.x + x, atB.y + y).toDisplayString (true);
                    return false;
                }

        return true;
    }

    /** What an area looks like with a sprite (brightened or not) drawn over a picture. */
    juce::Image composed (const juce::Image& picture, juce::Point<int> pictureAt, const juce::Image& sprite, bool brightened)
    {
        // An opaque RGB canvas the sprite's size, cleared first. The picture's matching area is
        // drawn, then the sprite over it, so transparent sprite pixels show the picture. The
        // result starts at (0, 0), so callers compare it at offset {}.
        juce::Image result (juce::Image::RGB, sprite.getWidth(), sprite.getHeight(), true);
        juce::Graphics g (result);
        g.drawImageAt (picture.getClippedImage (sprite.getBounds() + pictureAt), 0, 0);
        g.drawImageAt (brightened ? Painting::brightenImage (sprite) : sprite, 0, 0);
        return result;
    }

    /** An area of a full-surface layer drawn over the same area of a picture. */
    juce::Image composed (const juce::Image& picture, const juce::Image& layer, juce::Rectangle<int> area, bool brightened)
    {
        // The layer cut to area is treated as a sprite lying at area's position in the picture.
        return composed (picture, area.getPosition(), layer.getClippedImage (area), brightened);
    }

    void setNormalised (VellumbraAudioProcessor& processor, const char* id, float value)
    {
        processor.valueTreeState.getParameter (id)->setValueNotifyingHost (value);
    }

    // A fixture with a live editor over a fresh processor; no listeners are needed, since only
    // pixels are read.
    class EditorPaint  : public ::testing::Test
    {
    protected:
        juce::Image snapshot()   { return rgbSnapshotOf (*editor); }

        // Scales the design point by guiScale; with no modifiers, a move is a plain hover.
        juce::MouseEvent at (juce::Point<int> design, juce::ModifierKeys mods = {}) const
        {
            return mouseEventAt (*editor, design.toFloat() * processor.guiScale.load(), mods);
        }

        void hover (juce::Point<int> design)   { editor->mouseMove (at (design)); }

        VellumbraAudioProcessor processor;
        std::unique_ptr<VellumbraEditor> editor { std::make_unique<VellumbraEditor> (processor) };
    };
}

//==============================================================================
TEST (Painting, HelpersGiveTheTuneTextsMeterHeightsAndLogoFrames)
{
    // Semitones and cents each carry their own sign, and the cents part is dropped when it is
    // zero: -0.5 gives "+0 st -50 ct".
    const std::pair<float, const char*> tunes[] = {
        { 0.0f, "tune +0 st" }, { 12.0f, "tune +12 st" }, { 1.25f, "tune +1 st +25 ct" },
        { -1.25f, "tune -1 st -25 ct" }, { -0.5f, "tune +0 st -50 ct" }, { -48.0f, "tune -48 st" },
    };

    for (const auto& [tune, text] : tunes)
        EXPECT_EQ (Painting::tuneDisplayText (tune), text);

    // Heights are out of 96 rows and clamp at 0 and 96. The listed points fit a height linear in
    // decibels, from -40 dB (0.01, empty) to 0 dB (1.0, full), with 0.1 at -20 dB giving half, 48.
    const std::pair<float, int> meters[] = { { -1.0f, 0 }, { 0.0f, 0 }, { 0.01f, 0 }, { 0.1f, 48 }, { 1.0f, 96 }, { 4.0f, 96 } };

    for (const auto& [level, height] : meters)
        EXPECT_EQ (Painting::meterHeight (level, 96), height) << level;

    // The frame rises from 0 to 59 and comes back down: it gives 59 at ticks 338 and 340 and is 0
    // again at 440.
    const std::pair<int, int> frames[] = { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 240, 10 }, { 338, 59 }, { 340, 59 }, { 438, 10 }, { 440, 0 } };

    for (const auto& [tick, frame] : frames)
        EXPECT_EQ (Painting::logoFrameIndex (tick), frame) << tick;

    // 1 << 20 repetitions of "ab" make 2,097,152 characters, cut to exactly maxLaidOutCharacters.
    EXPECT_EQ (Painting::limitForLayout (juce::String::repeatedString ("ab", 1 << 20)).length(), Painting::maxLaidOutCharacters);
}

TEST (Painting, BrighteningLiftsLitPixelsAQuarterOfTheWayAndLeavesDarkOnesAlone)
{
    // An ARGB image cleared to transparent, so pixel 3 stays at alpha 0.
    juce::Image image (juce::Image::ARGB, 4, 1, true);
    image.setPixelAt (0, 0, juce::Colour (0xff64c828));
    image.setPixelAt (1, 0, juce::Colour (0xff1e1e1d));      // r + g + b 89: dark
    image.setPixelAt (2, 0, juce::Colour (0xff1e1e1e));      // 90: lit
    const auto copy = image.createCopy();

    const auto bright = Painting::brightenImage (image);
    // Each channel moves a quarter of the way to 255 and rounds: red 100 + 155 / 4 = 138.75 gives
    // 139 (0x8b), and blue 40 + 215 / 4 = 93.75 gives 94 (0x5e).
    EXPECT_EQ (bright.getPixelAt (0, 0), juce::Colour (0xff8bd65e));
    // Below the threshold the pixel is unchanged.
    EXPECT_EQ (bright.getPixelAt (1, 0), juce::Colour (0xff1e1e1d));
    // 30 + 225 / 4 = 86.25 gives 86 (0x56) in each channel.
    EXPECT_EQ (bright.getPixelAt (2, 0), juce::Colour (0xff565656));
    EXPECT_EQ (bright.getPixelAt (3, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (0, 0), copy.getPixelAt (0, 0));    // the source is not touched
}

//==============================================================================
TEST (EnvelopeScreen, PointsFollowTheNormalisedValues)
{
    // The attack and release handles stay at y 4 and y 71. The decay and sustain handles share y2,
    // which is 4 at sustain 1, 69 at sustain 0 and 36 at 0.5. With all times at 0, the handles are
    // 4, 20 and 4 units apart in x.
    const struct { float a, d, s, r; int x1, x2, y2, x3, x4; } cases[] = {
        { 0.0f, 0.0f, 1.0f, 0.0f, 7, 11, 4, 31, 35 },
        { 1.0f, 1.0f, 0.0f, 1.0f, 37, 73, 69, 93, 129 },
        { 0.0f, 0.0f, 0.5f, 0.0f, 7, 11, 36, 31, 35 },
    };

    for (const auto& c : cases)
    {
        // handle (0) to handle (3) are attack, decay, sustain and release.
        const auto p = EnvelopeDisplay::computePoints (c.a, c.d, c.s, c.r);
        EXPECT_EQ (p.handle (0), juce::Point<int> (c.x1, 4));
        EXPECT_EQ (p.handle (1), juce::Point<int> (c.x2, c.y2));
        EXPECT_EQ (p.handle (2), juce::Point<int> (c.x3, c.y2));
        EXPECT_EQ (p.handle (3), juce::Point<int> (c.x4, 71));
    }
}

TEST (EnvelopeScreen, PolylineAndHandlesAreDrawnPixelByPixel)
{
    const auto points = EnvelopeDisplay::computePoints (0.0f, 0.0f, 1.0f, 0.0f);
    // Pixels are compared with the exact line colour, so only fully green pixels count.
    const auto green = EnvelopeDisplay::lineColour;

    const auto countGreen = [&green] (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y) == green ? 1 : 0;

        return n;
    };

    // -1 in both handle arguments means no hovered and no dragged handle; nullopt draws no tuning
    // readout.
    const auto plain = EnvelopeDisplay::drawImage (points, -1, -1, std::nullopt);
    // The line runs from its start at (3, 71) to the release handle at (35, 71).
    EXPECT_EQ (plain.getPixelAt (3, 71), green);          // both ends of the line
    EXPECT_EQ (plain.getPixelAt (35, 71), green);
    EXPECT_EQ (plain.getPixelAt (20, 4), green);          // along the sustain segment
    // Inside the shape, below the sustain line, stays black.
    EXPECT_EQ (plain.getPixelAt (20, 40), juce::Colours::black);

    // The sustain handle alone at (31, 4): 3 x 3, or 5 x 5 hovered or dragged.
    const juce::Rectangle<int> aroundSustain { 29, 2, 5, 5 };
    // 9 pixels from the 3 x 3 handle plus one pixel of the line on each side, within the 5 x 5 box
    // around (31, 4).
    EXPECT_EQ (countGreen (plain, aroundSustain), 9 + 2);     // and one pixel of each line beside it
    // Index 2 in either handle argument enlarges the sustain handle to fill the box.
    EXPECT_EQ (countGreen (EnvelopeDisplay::drawImage (points, 2, -1, std::nullopt), aroundSustain), 25);
    EXPECT_EQ (countGreen (EnvelopeDisplay::drawImage (points, -1, 2, std::nullopt), aroundSustain), 25);
    // Hovering the decay handle at (11, 4) leaves the sustain box unchanged.
    EXPECT_EQ (countGreen (EnvelopeDisplay::drawImage (points, 1, -1, std::nullopt), aroundSustain), 11);
}

TEST (EnvelopeScreen, TuningReadoutBarsAndSigns)
{
    const auto green = EnvelopeDisplay::lineColour, orange = EnvelopeDisplay::offTuneColour, grey = EnvelopeDisplay::unlitColour;

    // Bars are 12.5 cents apart: bar 0 at -50, bar 4 at 0, bar 8 at +50. Within 5 cents is in tune
    // and green; beyond that the bar turns orange and the flat or sharp sign lights. 6.25 cents is
    // exactly half a bar, which rounds to bar 4.
    const struct { float cents; int bar; juce::Colour barColour, flat, inTune, sharp; } cases[] = {
        { 0.0f, 4, green, grey, green, grey },
        { 5.0f, 4, green, grey, green, grey },
        { 5.01f, 4, orange, grey, grey, orange },
        { 6.25f, 4, orange, grey, grey, orange },      // 0.5 rounds to 0: the middle bar, out of tune
        { -50.0f, 0, orange, orange, grey, grey },
        { 50.0f, 8, orange, grey, grey, orange },
    };

    // An all-zero envelope; only the readout is examined.
    const auto points = EnvelopeDisplay::computePoints (0.0f, 0.0f, 0.0f, 0.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cents);
        const auto readout = EnvelopeDisplay::readoutForCents (c.cents);
        EXPECT_EQ (readout.selectedBar, c.bar);

        const auto image = EnvelopeDisplay::drawImage (points, -1, -1, readout);

        for (int i = 0; i <= 8; ++i)
        {
            // Bar i is drawn at x 94 + 4 i on row 14, and only the selected bar is coloured.
            EXPECT_EQ (image.getPixelAt (94 + 4 * i, 14), i == c.bar ? c.barColour : grey) << "bar " << i;
            // The row checked above bar i is |i - 4| + 5, from 5 at the middle bar to 9 at the
            // ends; it must stay black.
            EXPECT_EQ (image.getPixelAt (94 + 4 * i, std::abs (i - 4) + 5), juce::Colours::black) << "above bar " << i;
        }

        // The marker's point on row 3, over the selected bar, is green in every case.
        EXPECT_EQ (image.getPixelAt (94 + 4 * c.bar, 3), green);       // the marker's point
        // The flat, in-tune and sharp signs are each grey unless they apply.
        EXPECT_EQ (image.getPixelAt (97, 17), c.flat);
        EXPECT_EQ (image.getPixelAt (110, 18), c.inTune);
        EXPECT_EQ (image.getPixelAt (121, 17), c.sharp);
    }

    // 440 Hz untransposed is in tune; a tune of half a semitone moves it by 50 cents.
    EXPECT_NEAR (EnvelopeDisplay::computeTuningReadout (440.0f, 0, 0.0f).cents, 0.0f, 1.0e-3f);
    // Half a semitone of tune puts the pitch 50 cents off, with either sign.
    EXPECT_NEAR (std::abs (EnvelopeDisplay::computeTuningReadout (440.0f, 0, 0.5f).cents), 50.0f, 1.0e-2f);
    // A 12-semitone offset and a tune of -3 are whole steps, so they leave the cents of 452 Hz
    // unchanged.
    EXPECT_NEAR (EnvelopeDisplay::computeTuningReadout (452.0f, 12, -3.0f).cents,
                 EnvelopeDisplay::computeTuningReadout (452.0f, 0, 0.0f).cents, 1.0e-2f);
}

//==============================================================================
TEST_F (EditorPaint, ThumbsSitAtTheirValuesAndBrightenUnderTheMouse)
{
    // Slider 1 (decay) is vertical and slider 23 (glide) is horizontal.
    const auto& decay = sliderSpecs[1];
    const auto& glide = sliderSpecs[23];
    const auto thumbLayer = baseBgLayer();
    juce::String where;

    for (const auto value : { 0.0f, 1.0f })
    {
        setNormalised (processor, "decay", value);
        setNormalised (processor, "glide", value);
        // One snapshot per value holds both thumbs.
        const auto picture = snapshot();

        const auto vertical = ControlGeometry::getThumbBounds (decay, value);
        // Value 0 centres the vertical thumb on rangeEnd, and value 1 centres it on rangeStart.
        EXPECT_EQ (vertical.getCentreY(), value == 0.0f ? decay.rangeEnd : decay.rangeStart);
        // The thumb's 11 x 11 pixels must equal the vertical thumb sprite in the BG layer.
        EXPECT_TRUE (samePixels (picture, vertical.getPosition(), thumbLayer, editorLayout.verticalThumbSprite.getPosition(),
                                 { 11, 11 }, where)) << value << ": " << where;

        const auto horizontal = ControlGeometry::getThumbBounds (glide, value);
        // The horizontal thumb's value point is 7 units in from its left edge, and its sprite is
        // 14 x 11.
        EXPECT_EQ (horizontal.getX() + 7, value == 0.0f ? glide.rangeStart : glide.rangeEnd);
        EXPECT_TRUE (samePixels (picture, horizontal.getPosition(), thumbLayer, editorLayout.horizontalThumbSprite.getPosition(),
                                 { 14, 11 }, where)) << value << ": " << where;
    }

    // Hovered: the brightened sprite, which differs visibly from the plain one.
    const auto thumb = ControlGeometry::getThumbBounds (decay, 1.0f);
    // Hovering the thumb draws the brightened sprite in its place.
    hover (thumb.getCentre());
    const auto lit = Painting::brightenImage (thumbLayer.getClippedImage (editorLayout.verticalThumbSprite));
    EXPECT_TRUE (samePixels (snapshot(), thumb.getPosition(), lit, {}, { 11, 11 }, where)) << where;

    // The plain body pixel, in the sprite's centre column two rows below its top. Brightening must
    // raise its red by at least 20.
    const auto body = thumbLayer.getPixelAt (editorLayout.verticalThumbSprite.getCentreX(), editorLayout.verticalThumbSprite.getY() + 2);
    const auto litBody = lit.getPixelAt (5, 2);
    EXPECT_GE (litBody.getRed() - body.getRed(), 20) << "the highlight must show on the thumb's body";
}

TEST_F (EditorPaint, SwitchesShowTheirLitAndUnlitLooksFromTheirLayers)
{
    const auto base = baseLayer(), baseBg = baseBgLayer(), inverse = inverseLayer();
    const auto& layout = editorLayout;

    // Each row names the layer that the area must show at that value, drawn over the background
    // picture loaded below.
    const struct { const char* id; float value; juce::Rectangle<int> area; juce::Image source; } cases[] = {
        // The left halves without the two columns that the right halves, drawn later, share with them.
        { "mono", 1.0f, layout.monoButtonArea.withTrimmedRight (2), inverse },   { "mono", 1.0f, layout.polyButtonArea, base },
        { "mono", 0.0f, layout.monoButtonArea.withTrimmedRight (2), base },      { "mono", 0.0f, layout.polyButtonArea, baseBg },
        { "fdMode", 1.0f, layout.flangeButtonArea.withTrimmedRight (2), base },  { "fdMode", 1.0f, layout.doubleButtonArea, baseBg },
        { "fdMode", 0.0f, layout.flangeButtonArea.withTrimmedRight (2), inverse }, { "fdMode", 0.0f, layout.doubleButtonArea, base },
        { "fdPower", 1.0f, powerToggles[0].area, baseBg },  { "rvPower", 0.0f, powerToggles[2].area, base },
    };

    // Everything is compared with the background the layers are drawn over.
    const auto background = layer (BinaryData::vst_design_png, BinaryData::vst_design_pngSize);
    juce::String where;

    for (const auto& c : cases)
    {
        setNormalised (processor, c.id, c.value);
        // The expected look is the layer's area over the same area of the background, not
        // brightened since nothing is hovered.
        const auto expected = composed (background, c.source, c.area, false);
        EXPECT_TRUE (samePixels (snapshot(), c.area.getPosition(), expected, {}, { c.area.getWidth(), c.area.getHeight() }, where))
            << c.id << " " << c.value << " at " << c.area.toString() << ": " << where;
    }

    // The small pictures of the lit sync, velocity, All FX and Smash buttons.
    const struct { const char* id; juce::Rectangle<int> area; juce::Image picture; juce::Point<int> from; } lit[] = {
        { "dlSync", layout.delaySyncArea, layer (BinaryData::sync_button_active_png, BinaryData::sync_button_active_pngSize), {} },
        { "wbSync", layout.wobbleSyncArea, layer (BinaryData::sync_button_active_png, BinaryData::sync_button_active_pngSize), {} },
        { "velOn", layout.velocityButtonArea, layer (BinaryData::velocity_active_png, BinaryData::velocity_active_pngSize), {} },
        { "allFx", layout.allFxButtonArea, layer (BinaryData::allfx_smash_btns_active_png, BinaryData::allfx_smash_btns_active_pngSize), { 8, 7 } },
        { "mbOn", layout.smashButtonArea, layer (BinaryData::allfx_smash_btns_active_png, BinaryData::allfx_smash_btns_active_pngSize), { 8, 31 } },
    };

    // For each button: take an unlit snapshot, switch the button on, and expect the small active
    // picture, cut at the area's size from c.from, over the unlit look.
    for (const auto& c : lit)
    {
        // Each switch alone; All FX stays on for the others, whose panels it would veil.
        for (const auto* id : { "dlSync", "wbSync", "velOn", "mbOn" })
            setNormalised (processor, id, 0.0f);

        // When All FX itself is tested it starts off, so switching it on changes it.
        setNormalised (processor, "allFx", juce::String (c.id) == "allFx" ? 0.0f : 1.0f);
        const auto unlit = snapshot();
        setNormalised (processor, c.id, 1.0f);
        const auto picture = snapshot();
        const auto size = juce::Point<int> (c.area.getWidth(), c.area.getHeight());

        // c.from is where the button's look lies inside its small picture: (8, 7) and (8, 31) in
        // the picture All FX and Smash share, and {} in the single-button pictures.
        const auto expected = composed (unlit, c.area.getPosition(), c.picture.getClippedImage (c.area.withPosition (c.from)), false);
        EXPECT_TRUE (samePixels (picture, c.area.getPosition(), expected, {}, size, where)) << c.id << ": " << where;
        // Fails if the active picture looks the same as the unlit one.
        EXPECT_FALSE (samePixels (picture, c.area.getPosition(), unlit, c.area.getPosition(), size, where))
            << c.id << " looks the same lit and unlit";
    }
}

TEST_F (EditorPaint, HoveredAndPressedButtons)
{
    const auto& area = editorLayout.nextPresetButtonArea;
    // The plain look before any hover.
    const auto background = snapshot();
    juce::String where;

    hover (area.getCentre());
    const auto hovered = snapshot();
    // Hovered: the base layer's area, brightened, over the plain snapshot.
    EXPECT_TRUE (samePixels (hovered, area.getPosition(), composed (background, baseLayer(), area, true), {},
                             { area.getWidth(), area.getHeight() }, where)) << where;

    // Pressed: the inverse layer's look, never highlighted.
    editor->mouseDown (at (area.getCentre(), juce::ModifierKeys::leftButtonModifier));
    // Pressed: the inverse layer, unbrightened, even though the mouse is still over the button.
    EXPECT_TRUE (samePixels (snapshot(), area.getPosition(), composed (background, inverseLayer(), area, false), {},
                             { area.getWidth(), area.getHeight() }, where)) << where;
    // Released away from the button, so it does not act.
    editor->mouseUp (at ({ 0, 0 }));
}

TEST_F (EditorPaint, MetersRiseWithTheLevelInDecibels)
{
    const auto& area = editorLayout.leftMeterArea;
    // The accent colour that the meters, the name text and the save icon use in these tests.
    const auto accent = juce::Colour (0xff04cf90);

    for (const auto& [level, rows] : { std::pair { 0.01f, 0 }, { 0.1f, 48 }, { 1.0f, 96 } })
    {
        // Sets the level the left meter shows directly, through the test access.
        Access::meterLevel (*editor, true) = level;
        const auto picture = snapshot();
        int lit = 0;

        // Lit rows are counted down the meter's first column.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            lit += picture.getPixelAt (area.getX(), y) == accent ? 1 : 0;

        // The counts match meterHeight with 96 rows, as checked above.
        EXPECT_EQ (lit, rows) << level;
        // The row just above the meter is never lit, so the bar stays inside its area.
        EXPECT_NE (picture.getPixelAt (area.getX(), area.getY() - 1), accent);
    }
}

TEST_F (EditorPaint, TheVeilCoversExactlyTheSixEffectAreasWhileAllFxIsOff)
{
    setNormalised (processor, "allFx", 1.0f);
    // Snapshots with All FX on and off.
    const auto on = snapshot();
    setNormalised (processor, "allFx", 0.0f);
    const auto off = snapshot();

    const auto& areas = editorLayout.fxPanelAreas;
    // True for points in any of the effect panel areas.
    const auto veiled = [&areas] (int x, int y)
    {
        return std::any_of (areas.begin(), areas.end(), [x, y] (const auto& a) { return a.contains (x, y); });
    };

    int unchangedInside = 0, changedOutside = 0;

    // Every design pixel is checked. Inside a panel each pixel must change. Outside the panels and
    // the All FX button, whose own look changes, no pixel may change.
    for (int y = 0; y < designHeight; ++y)
        for (int x = 0; x < designWidth; ++x)
        {
            const auto changed = on.getPixelAt (x, y) != off.getPixelAt (x, y);

            if (veiled (x, y))
                unchangedInside += changed ? 0 : 1;
            else if (! editorLayout.allFxButtonArea.contains (x, y))
                changedOutside += changed ? 1 : 0;
        }

    EXPECT_EQ (unchangedInside, 0);
    EXPECT_EQ (changedOutside, 0);
}

TEST_F (EditorPaint, SaveIconOnlyWhileModifiedAndLighterUnderTheMouse)
{
    // A pixel inside the save icon's body.
    const juce::Point<int> body { 560 + 3, 47 + 6 };
    // Unmodified, the icon is not drawn there.
    const auto plain = snapshot().getPixelAt (body.x, body.y);
    EXPECT_NE (plain, juce::Colour (0xff04cf90));

    processor.presetModified = true;
    // Modified, the body takes the accent colour.
    EXPECT_EQ (snapshot().getPixelAt (body.x, body.y), juce::Colour (0xff04cf90));
    EXPECT_EQ (snapshot().getPixelAt (560 + 2, 47 + 1), juce::Colour (0xff030303));    // a cut corner

    hover (body);
    // Hovered, the body turns to the lighter colour.
    EXPECT_EQ (snapshot().getPixelAt (body.x, body.y), juce::Colour (0xff9cffdc));
}

namespace
{
    /** The columns where the name display's text shows its colour. */
    juce::Range<int> nameInk (const juce::Image& picture, int endX = 581)
    {
        // Searches from one column inside the name area up to endX, skipping two rows at the top
        // and bottom, for accent pixels. It returns the columns from the first to one past the
        // last, or (-1, 0) when there are none.
        const auto& area = editorLayout.nameDisplayArea;
        int first = -1, last = -1;

        for (int x = area.getX() + 1; x < endX; ++x)
            for (int y = area.getY() + 2; y < area.getBottom() - 2; ++y)
                if (picture.getPixelAt (x, y) == juce::Colour (0xff04cf90))
                {
                    if (first < 0)
                        first = x;

                    last = x;
                }

        return { first, last + 1 };
    }
}

TEST_F (EditorPaint, TheNameIsCentredWhenItFitsAndScrolledWhenItDoesNot)
{
    // A short name fits the area.
    processor.presetName = "Lead - Glass";
    const auto centred = nameInk (snapshot());
    // Comparing start + end with twice the centre, within 8, checks the centring without computing
    // the text width.
    EXPECT_NEAR (centred.getStart() + centred.getEnd(), 2 * editorLayout.nameDisplayArea.getCentreX(), 8);
    // No scrolling is needed, so the scroll limit is 0.
    EXPECT_EQ (Access::nameScrollMax (*editor), 0.0f);

    // A restored state may carry a name of megabytes: it is laid out cut short.
    processor.presetName = juce::String::repeatedString ("Very long preset name ", 100000);
    // Over two million characters. The paint must finish within 2 seconds, which depends on
    // limitForLayout's cut.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto picture = snapshot();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
    // The name is too long for the area, so a scroll range exists.
    EXPECT_GT (Access::nameScrollMax (*editor), 0.0f);

    // The visible name area starts at x 242 and is 334 wide; the text starts at its left edge and
    // runs to its right edge.
    const auto ink = nameInk (picture);
    EXPECT_GE (ink.getStart(), 242);
    EXPECT_LT (ink.getStart(), 242 + 12);      // left-aligned, less the first letter's own margin
    EXPECT_LE (ink.getEnd(), 242 + 334);
    EXPECT_GT (ink.getEnd(), 242 + 334 - 12);

    // Scrolled by 40 units, the text moves left under the clip.
    Access::nameScrollOffset (*editor) = 40.0f;
    // A scroll offset set by hand shifts the text, yet the ink stays inside the area.
    const auto scrolled = snapshot();
    EXPECT_GE (nameInk (scrolled).getStart(), 242);
    EXPECT_LE (nameInk (scrolled).getEnd(), 242 + 334);
    juce::String where;
    // The name's 334 x 28 band at (242, 40) must differ from the unscrolled picture.
    EXPECT_FALSE (samePixels (scrolled, { 242, 40 }, picture, { 242, 40 }, { 334, 28 }, where));

    // While modified the visible area ends 20 units earlier, before the save icon.
    processor.presetModified = true;
    // The scan stops at 560, and the ink must end by 556, 20 before the unmodified end.
    EXPECT_LE (nameInk (snapshot(), 560).getEnd(), 242 + 314);
}

TEST_F (EditorPaint, TheTuneTextReplacesTheNameForAWhile)
{
    processor.presetName = "abc";
    // Modified, so the name shows with a trailing mark.
    processor.presetModified = true;
    const auto nameShown = snapshot();
    const auto area = editorLayout.nameDisplayArea;

    auto* tune = processor.valueTreeState.getParameter ("tune");
    tune->setValueNotifyingHost (tune->convertTo0to1 (1.25f));
    // With 45 ticks left, the tune text is shown instead of the name, as after a tune click.
    Access::tuneDisplayTicks (*editor) = 45;
    const auto tuneShown = snapshot();
    const auto ink = nameInk (tuneShown);
    // The text for 1.25 semitones is wider than the name.
    EXPECT_GT (ink.getLength(), nameInk (nameShown).getLength());     // "tune +1 st +25 ct" is wider than "abc*"

    // At 0 ticks the name area returns to the same pixels as before the tune change.
    Access::tuneDisplayTicks (*editor) = 0;
    juce::String where;
    EXPECT_TRUE (samePixels (snapshot(), area.getPosition(), nameShown, area.getPosition(), { area.getWidth(), area.getHeight() }, where)) << where;
}

TEST_F (EditorPaint, TheEnvelopeScreenShowsTheShapeTheReadoutAndTheGlyph)
{
    // The same handle positions as computePoints (0, 0, 1, 0) below; 440 Hz at offset 0 and tune 0
    // reads in tune.
    setNormalised (processor, "attack", 0.0f);
    setNormalised (processor, "decay", 0.0f);
    setNormalised (processor, "sustain", 1.0f);
    setNormalised (processor, "release", 0.0f);
    processor.detectedPitchHz = 440.0f;
    processor.rootNoteOffset = 0;
    auto* tune = processor.valueTreeState.getParameter ("tune");
    tune->setValueNotifyingHost (tune->convertTo0to1 (0.0f));

    const auto picture = snapshot();
    // The screen drawn alone by EnvelopeDisplay must match the editor's screen at (39, 109).
    const auto expected = EnvelopeDisplay::drawImage (EnvelopeDisplay::computePoints (0.0f, 0.0f, 1.0f, 0.0f), -1, -1,
                                                      EnvelopeDisplay::readoutForCents (0.0f));
    juce::String where;
    // The part left of the infinity glyph.
    EXPECT_TRUE (samePixels (picture, { 39, 109 }, expected, {}, { 95, 75 }, where)) << where;
    // Bar 4 is at x 94 + 16; green means in tune.
    EXPECT_EQ (picture.getPixelAt (39 + 94 + 16, 109 + 14), EnvelopeDisplay::lineColour);    // the middle bar, in tune

    setNormalised (processor, "infLoop", 0.0f);
    const auto off = layer (BinaryData::infinity_glyph_off_png, BinaryData::infinity_glyph_off_pngSize);
    // The 32 x 18 glyph at (134, 130) equals the off picture, unchanged.
    EXPECT_TRUE (samePixels (snapshot(), { 134, 130 }, off, {}, { 32, 18 }, where)) << where;

    setNormalised (processor, "infLoop", 1.0f);
    // (150, 140) lies on the glyph, so the glyph is drawn brightened.
    hover ({ 150, 140 });
    const auto on = Painting::brightenImage (layer (BinaryData::infinity_glyph_on_png, BinaryData::infinity_glyph_on_pngSize));
    EXPECT_TRUE (samePixels (snapshot(), { 134, 130 }, on, {}, { 32, 18 }, where)) << where;
}

TEST_F (EditorPaint, HeldAndHoveredKeys)
{
    // No notes held and nothing hovered.
    const auto background = snapshot();
    const auto base = baseLayer(), inverse = inverseLayer();
    juce::String where;

    // A note held on any MIDI channel shows from the held layer.
    processor.keyboardState.noteOn (5, 60, 1.0f);
    auto key = getKeyBounds (60);
    auto picture = snapshot();
    // The white key's own columns below the black keys.
    const auto lower = key.withTop (480);
    // Rows from 480 down hold only the white key's own columns; the held key shows the inverse
    // layer there.
    EXPECT_TRUE (samePixels (picture, lower.getPosition(), composed (background, inverse, lower, false), {},
                             { lower.getWidth(), lower.getHeight() }, where)) << where;

    // Hovered while held: still drawn held.
    hover (lower.getCentre());
    // Hovering the held key must leave the whole picture unchanged.
    EXPECT_TRUE (samePixels (snapshot(), {}, picture, {}, { designWidth, designHeight }, where)) << where;
    processor.keyboardState.noteOff (5, 60, 0.0f);

    // Hovered white key 62: brightened, with the black keys over it put back plain.
    key = getKeyBounds (62);
    // y 485 is in the lower part of key 62, below the black keys.
    hover (key.withTop (485).getCentre());
    picture = snapshot();
    const auto lowerD = key.withTop (480);
    // The white part is the base layer, brightened, over the plain look.
    EXPECT_TRUE (samePixels (picture, lowerD.getPosition(), composed (background, base, lowerD, true), {},
                             { lowerD.getWidth(), lowerD.getHeight() }, where)) << where;

    for (const auto black : { 61, 63 })
    {
        const auto blackKey = getKeyBounds (black);
        // The neighbouring black keys keep their plain look.
        EXPECT_TRUE (samePixels (picture, blackKey.getPosition(), background, blackKey.getPosition(),
                                 { blackKey.getWidth(), blackKey.getHeight() }, where)) << black << ": " << where;
    }

    // A held black key: its sprite from the held layer, cached once.
    processor.keyboardState.noteOn (1, 61, 1.0f);
    // Moves the mouse off the keys, so only the held state shows.
    hover ({ 10, 10 });
    picture = snapshot();
    const auto blackKey = getKeyBounds (61);
    // A held black key's centre pixel equals the inverse layer's pixel at the same place.
    EXPECT_EQ (picture.getPixelAt (blackKey.getCentreX(), blackKey.getCentreY()),
               inverse.getPixelAt (blackKey.getCentreX(), blackKey.getCentreY()));

    // Hovered while held: still drawn held, as the white key is.
    hover (blackKey.getCentre());
    // The hover lands on the held key itself.
    ASSERT_EQ (Access::keyboardNote (*editor), 61);
    EXPECT_TRUE (samePixels (snapshot(), {}, picture, {}, { designWidth, designHeight }, where)) << where;
    processor.keyboardState.noteOff (1, 61, 0.0f);
    // Releases the note and moves the mouse away, so the last check starts from the plain picture.
    hover ({ 10, 10 });

    // A note outside the drawn range shows nowhere.
    processor.keyboardState.noteOn (1, 90, 1.0f);
    // Note 90 lies beyond 83, the key that hit-testing finds at the keyboard's right end, and
    // changes no pixel.
    EXPECT_TRUE (samePixels (snapshot(), {}, background, {}, { designWidth, designHeight }, where)) << where;
}

TEST_F (EditorPaint, TheLogoRunsThroughItsFrames)
{
    // A sheet of 10 x 6 frames, each 88 x 40.
    const auto sheet = layer (BinaryData::animated_quillmarsh_10x6_png, BinaryData::animated_quillmarsh_10x6_pngSize);
    const auto background = layer (BinaryData::vst_design_png, BinaryData::vst_design_pngSize);
    const auto& area = editorLayout.logoArea;
    juce::String where;

    for (const auto& [tick, frame] : { std::pair { 2, 1 }, { 240, 10 }, { 338, 59 } })
    {
        // The tick picks the frame, as logoFrameIndex is checked to do above.
        Access::animationTick (*editor) = tick;
        // Frame n is at column n % 10 and row n / 10, so frame 59 is at (792, 200).
        const auto frameArea = juce::Rectangle<int> ((frame % 10) * 88, (frame / 10) * 40, 88, 40);
        const auto withLogo = composed (background, area.getPosition(), sheet.getClippedImage (frameArea), false);
        // The base layer's area is drawn over the logo frame, so it forms the top of the expected
        // picture.
        const auto expected = composed (withLogo, {}, baseLayer().getClippedImage (area), false);
        EXPECT_TRUE (samePixels (snapshot(), area.getPosition(), expected, {}, { 88, 40 }, where)) << tick << ": " << where;
    }
}

TEST (EditorArtwork, EveryControlIsVisiblyDrawn)
{
    // Only alpha is read: a pixel counts when it is fully opaque.
    const auto base = baseLayer();
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> areas;
    const auto& l = editorLayout;

    for (const auto& [name, area] : { std::pair { "mono", l.monoButtonArea }, { "poly", l.polyButtonArea },
                                      { "flange", l.flangeButtonArea }, { "double", l.doubleButtonArea },
                                      { "velocity", l.velocityButtonArea }, { "delay sync", l.delaySyncArea },
                                      { "wobble sync", l.wobbleSyncArea }, { "presets", l.presetsButtonArea },
                                      { "previous", l.previousPresetButtonArea }, { "next", l.nextPresetButtonArea },
                                      { "tune down", l.tuneDownButtonArea }, { "tune up", l.tuneUpButtonArea },
                                      { "all fx", l.allFxButtonArea }, { "smash", l.smashButtonArea },
                                      { "envelope", l.envelopeArea }, { "keyboard", l.keyboardArea },
                                      { "name", l.nameDisplayArea }, { "left meter", l.leftMeterArea },
                                      { "right meter", l.rightMeterArea } })
        areas.emplace_back (name, area);

    for (const auto& toggle : powerToggles)
        areas.emplace_back (toggle.paramId, toggle.area);

    // Areas before this index are buttons and displays; from here on they are sliders.
    const auto numAreas = areas.size();

    // Each slider's hit area at value 0.5, taken 2 units in on every side.
    for (const auto& spec : sliderSpecs)
        areas.emplace_back (spec.paramId, ControlGeometry::getSliderHitArea (spec, 0.5f).reduced (2));

    for (size_t i = 0; i < areas.size(); ++i)
    {
        const auto& [name, area] = areas[i];
        int opaque = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                opaque += base.getPixelAt (x, y).getAlpha() == 255 ? 1 : 0;

        // Sliders are a narrow track in a wider hit area; everything else fills its area.
        const auto needed = i >= numAreas ? 0.3 : 0.85;
        // At least 85% of an area, or 30% for a slider, must be opaque.
        EXPECT_GE (opaque, (int) (needed * area.getWidth() * area.getHeight())) << name << " " << area.toString();
    }
}

//==============================================================================
TEST (EditorZoom, DoubleZoomIsTheSamePictureWithEveryPixelDoubled)
{
    // Paints a fresh processor and editor with held notes, a modified name, All FX off, a meter
    // level and key 62 hovered, so many parts of the picture show a non-default state. The hover
    // point is scaled like the editor's own pixels.
    const auto paintAt = [] (float scale)
    {
        VellumbraAudioProcessor processor;
        processor.guiScale = scale;
        processor.presetModified = true;
        processor.presetName = "Pad - Harbour Lights";
        processor.detectedPitchHz = 452.0f;
        processor.keyboardState.noteOn (1, 60, 1.0f);
        processor.keyboardState.noteOn (1, 63, 1.0f);
        processor.valueTreeState.getParameter ("allFx")->setValueNotifyingHost (0.0f);
        processor.valueTreeState.getParameter ("dlSync")->setValueNotifyingHost (1.0f);
        processor.valueTreeState.getParameter ("mono")->setValueNotifyingHost (1.0f);
        processor.outputPeakLeft = 0.3f;

        VellumbraEditor editor (processor);
        // One tick before painting.
        Access::tick (editor);
        editor.mouseMove (mouseEventAt (editor, getKeyBounds (62).getCentre().toFloat() * scale));
        return rgbSnapshotOf (editor);
    };

    const auto single = paintAt (1.0f);
    const auto twice = paintAt (2.0f);
    // 700 x 540 design units at zoom 2.
    ASSERT_EQ (twice.getWidth(), 1400);
    int differing = 0;
    juce::String first;

    // All but the name display, whose font draws outlines that do not lie
    // on the design grid, so each zoom renders them anew.
    const auto name = editorLayout.nameDisplayArea.reduced (1);

    // Each zoomed pixel is compared with the unzoomed pixel at half its coordinates, rounded down,
    // so pixels (2x, 2y) to (2x + 1, 2y + 1) all map to (x, y).
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1400; ++x)
            if (! name.contains (x / 2, y / 2) && twice.getPixelAt (x, y) != single.getPixelAt (x / 2, y / 2))
            {
                // Only the first differing pixel is kept for the message.
                if (differing++ == 0)
                    first = juce::String (x) + ", " + juce::String (y);
            }

    EXPECT_EQ (differing, 0) << "first at " << first;

}

TEST (EditorZoom, LabelTextIsCrispAtOneAndTwoTimes)
{
    // Each zoom builds its own processor and editor.
    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        VellumbraAudioProcessor processor;
        processor.guiScale = scale;
        VellumbraEditor editor (processor);
        const auto picture = rgbSnapshotOf (editor);
        // The plate's own colour, taken from the base layer inside the first slider's label plate.
        const auto plate = baseLayer().getPixelAt (sliderSpecs[0].labelX, sliderSpecs[0].labelY + 4);
        // The plate colour, the text colour and one grey are the only colours allowed; any blended
        // shade counts as stray.
        const juce::Colour allowed[] = { plate, juce::Colour (0xff030303), juce::Colour (0xffafafaf) };

        for (const auto& spec : sliderSpecs)
        {
            // A negative labelX marks a slider without a label.
            if (spec.labelX < 0)
                continue;

            // The plate's inside, where the label's text lies.
            const juce::Rectangle<int> inside { spec.labelX - 18, spec.labelY, 36, 9 };
            int stray = 0, text = 0;

            // The plate box in pixels: each design edge is multiplied by the scale and rounded.
            for (int y = juce::roundToInt ((float) inside.getY() * scale); y < juce::roundToInt ((float) inside.getBottom() * scale); ++y)
                for (int x = juce::roundToInt ((float) inside.getX() * scale); x < juce::roundToInt ((float) inside.getRight() * scale); ++x)
                {
                    const auto colour = picture.getPixelAt (x, y);
                    stray += std::find (std::begin (allowed), std::end (allowed), colour) == std::end (allowed) ? 1 : 0;
                    text += colour == allowed[1] ? 1 : 0;
                }

            EXPECT_EQ (stray, 0) << spec.paramId;
            // Some text must actually be drawn.
            EXPECT_GT (text, 0) << spec.paramId;
        }
    }
}
