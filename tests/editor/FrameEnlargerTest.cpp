/*
 * Checks that two paths which keep earlier work give, pixel for pixel, what work from scratch
 * gives. FrameEnlarger::update gets a frame that changes a little between calls, at several target
 * sizes, and must match Painting::scaleInto run on the whole frame. The editor must paint each
 * change exactly as it paints once forgetWindowFrame has dropped its kept frame. Each test runs a
 * table of named steps in order, and every step changes state shared with later steps.
 * firstDifference names the first differing pixel, so a failure shows where the images part.
 */
#include "editor/ControlGeometry.h"
#include "editor/FrameEnlarger.h"
#include "editor/Painting.h"
#include "helpers/EditorMenusTestAccess.h"
#include "helpers/EditorProbes.h"
#include "helpers/EditorTestAccess.h"
#include "helpers/PresetFolders.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    /** Where two images first differ ("" when they have the same size and pixels). */
    juce::String firstDifference (const juce::Image& a, const juce::Image& b)
    {
        // A size or format mismatch returns early, so the row loop below can read both bitmaps
        // with the same width and stride.
        if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
            return "size or format: " + a.getBounds().toString() + " against " + b.getBounds().toString();

        const juce::Image::BitmapData x (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData y (b, juce::Image::BitmapData::readOnly);

        // Each row is first compared as raw bytes, width times pixelStride, so padding past the
        // last pixel is ignored. Only a row that differs is walked pixel by pixel, so two equal
        // 2100 x 1620 frames cost one memcmp per row.
        for (int row = 0; row < x.height; ++row)
            if (std::memcmp (x.getLinePointer (row), y.getLinePointer (row), (size_t) (x.width * x.pixelStride)) != 0)
                for (int column = 0; column < x.width; ++column)
                    if (x.getPixelColour (column, row) != y.getPixelColour (column, row))
                        return juce::String (column) + ", " + juce::String (row) + ": "
                             + x.getPixelColour (column, row).toDisplayString (false) + " against "
                             + y.getPixelColour (column, row).toDisplayString (false);

        // The empty string is the "no difference" result that the tests compare against with
        // EXPECT_EQ.
        return {};
    }

    /** A design-size frame in which neighbouring pixels differ, so that a
        pixel taken from the wrong place shows. */
    juce::Image patternedFrame (int seed)
    {
        // 700 x 540 is the design size; the steps scale it by 0.5, 1, 1.5, 2 and 3, e.g. 2100 x
        // 1620 at 300 %.
        juce::Image frame (juce::Image::RGB, 700, 540, false);
        const juce::Image::BitmapData data (frame, juce::Image::BitmapData::writeOnly);

        // Channels wrap through the uint8 casts. Red steps by 7 per column and green by 11 per
        // row, so side-by-side and stacked neighbours always differ. Red differs by the seed
        // everywhere, so patternedFrame (5) changes every pixel against patternedFrame (0).
        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                data.setPixelColour (x, y, juce::Colour ((juce::uint8) (x * 7 + seed), (juce::uint8) (y * 11 + x),
                                                         (juce::uint8) (x * y + seed * 3)));

        return frame;
    }
}

//==============================================================================
TEST (FrameEnlarger, AfterEveryChangeTheFrameIsWhatAWholeEnlargementGives)
{
    // Every step captures frame by reference, so each change builds on what the steps before it
    // left.
    auto frame = patternedFrame (0);
    FrameEnlarger enlarger;

    const auto setPixel = [&frame] (int x, int y, juce::Colour colour) { frame.setPixelAt (x, y, colour); };

    // Steps run in this order and share frame and enlarger. They change edge columns and corners,
    // then make the smallest channel change. They then change the size between steps, then reset.
    // Each checks that no stale output is reused.
    const struct { const char* name; std::function<void()> change; int width, height; } steps[] = {
        { "first at 300 %", [] {}, 2100, 1620 },
        { "the same frame again", [] {}, 2100, 1620 },
        { "one pixel in the first column", [&] { setPixel (0, 17, juce::Colours::red); }, 2100, 1620 },
        { "one pixel in the last column", [&] { setPixel (699, 300, juce::Colours::blue); }, 2100, 1620 },
        { "the last pixel of the last row", [&] { setPixel (699, 539, juce::Colours::white); }, 2100, 1620 },
        { "the first pixel of the first row", [&] { setPixel (0, 0, juce::Colours::white); }, 2100, 1620 },
        { "one channel of one pixel", [&] { const auto c = frame.getPixelAt (351, 40);
                                                // Flipping only the lowest green bit is the smallest
                                                // possible change to one pixel.
                                                setPixel (351, 40, juce::Colour (c.getRed(), (juce::uint8) (c.getGreen() ^ 1), c.getBlue())); }, 2100, 1620 },
        { "two pixels far apart on one row", [&] { setPixel (5, 90, juce::Colours::red); setPixel (690, 90, juce::Colours::red); },
          2100, 1620 },
        { "a block", [&] { frame.clear ({ 300, 200, 37, 51 }, juce::Colours::green); }, 2100, 1620 },
        { "the block undone", [&] { frame = patternedFrame (0); }, 2100, 1620 },
        { "everything", [&] { frame = patternedFrame (5); }, 2100, 1620 },
        { "a change at 200 %", [&] { setPixel (100, 100, juce::Colours::red); }, 1400, 1080 },
        { "a change at 150 %", [&] { setPixel (101, 100, juce::Colours::red); }, 1050, 810 },
        { "another change at 150 %", [&] { setPixel (102, 101, juce::Colours::blue); }, 1050, 810 },
        { "at design size", [&] { setPixel (3, 3, juce::Colours::blue); }, 700, 540 },
        { "a change at 50 %", [&] { frame.clear ({ 10, 10, 40, 40 }, juce::Colours::red); }, 350, 270 },
        { "back at 300 %", [&] { setPixel (200, 200, juce::Colours::green); }, 2100, 1620 },
        { "forgotten", [&] { enlarger.reset(); }, 2100, 1620 },
        { "after forgetting", [&] { setPixel (201, 200, juce::Colours::green); }, 2100, 1620 },
    };

    for (const auto& step : steps)
    {
        // The loop body is the same for every step, so the trace is what tells failing steps
        // apart.
        SCOPED_TRACE (step.name);
        step.change();

        // The expected image is rebuilt from the whole current frame each step, so it never
        // depends on anything the enlarger kept.
        juce::Image expected (juce::Image::RGB, step.width, step.height, false);
        Painting::scaleInto (frame, expected);
        // Each step passes its own target size, so the steps from 200 % down to 50 % test the
        // enlarger across size changes.
        EXPECT_EQ (firstDifference (enlarger.update (frame, step.width, step.height), expected), "");
    }
}

//==============================================================================
TEST (EditorFrames, APaintAfterEachChangeShowsWhatAPaintFromScratchShows)
{
    // A skin in which every row differs from the built-in background.
    TemporaryPresetFolders folders;
    {
        // Red and blue change every third row while green stays 20; the skin step later checks
        // that green at (0, 300).
        juce::Image dusk (juce::Image::RGB, 700, 540, false);

        for (int y = 0; y < 540; ++y)
            dusk.clear ({ 0, y, 700, 1 }, juce::Colour ((juce::uint8) (y / 3), 20, (juce::uint8) (255 - y / 3)));

        // The PNG goes in the user folder's Skins subfolder, where the skin name "Dusk" is looked
        // up.
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (dusk, png);
        const auto file = folders.getUserFolder().getChildFile ("Skins/Dusk.png");
        file.getParentDirectory().createDirectory();
        file.replaceWithData (png.getData(), png.getDataSize());
    }

    // Starting at 300 % with a long preset name and a detected pitch gives the first paint its
    // largest size and text to draw.
    VellumbraAudioProcessor processor;
    processor.guiScale = 3.0f;
    processor.presetName = "Keys - A name long enough to scroll along the whole display";
    processor.detectedPitchHz = 452.0f;
    VellumbraEditor editor (processor);

    // The painted image and its reference both come from this call, so they differ only in whether
    // the kept frame was forgotten.
    const auto snapshot = [&editor] { return rgbSnapshotOf (editor); };

    const auto hover = [&editor] (juce::Point<int> design)
    {
        // Design coordinates are multiplied by the current zoom, so the same design point is
        // hovered at any zoom.
        editor.mouseMove (mouseEventAt (editor, design.toFloat() * EditorMenusTestAccess::scale (editor)));
    };

    const auto set = [&processor] (const char* id, float value)
    {
        // setValueNotifyingHost takes normalised values in 0..1.
        processor.valueTreeState.getParameter (id)->setValueNotifyingHost (value);
    };

    const auto& slider = sliderSpecs[0];
    const auto zoom = [&editor] (int menuItem) { EditorMenusTestAccess::chooseZoom (editor, menuItem); };   // 1: 50 % ... 4: 300 %

    // Editor state persists across steps. The host moving the hovered slider relies on the hover
    // step before it, and the release at 200 % releases the note held earlier.
    const struct { const char* name; std::function<void()> change; } steps[] = {
        { "first paint", [] {} },
        { "a tick while the output plays", [&] { processor.outputPeakLeft = 0.7f; processor.outputPeakRight = 0.2f;
                                                  VellumbraEditorTestAccess::tick (editor); } },
        { "the meters falling", [&] { processor.outputPeakLeft = 0.0f; processor.outputPeakRight = 0.0f;
                                      VellumbraEditorTestAccess::tick (editor, 3); } },
        { "a slider hovered", [&] { hover (ControlGeometry::getThumbBounds (slider, 0.5f).getCentre()); } },
        { "a key held from MIDI", [&] { processor.keyboardState.noteOn (1, 60, 1.0f); } },
        { "the hovered slider moved by the host", [&] { set (slider.paramId, 0.9f); } },
        { "a key hovered", [&] { hover (getKeyBounds (64).getCentre()); } },
        { "All FX off", [&] { set ("allFx", 0.0f); } },
        { "the save icon", [&] { processor.presetModified = true; } },
        { "a skin change", [&] { processor.skinName = "Dusk"; ++processor.skinChangeCounter;
                                 VellumbraEditorTestAccess::tick (editor);
                                 // Green 20 at row 300 is the Dusk gradient's fixed green, so this
                                 // confirms the skin was applied before the paint is compared.
                                 EXPECT_EQ (EditorMenusTestAccess::backgroundImage (editor).getPixelAt (0, 300).getGreen(), 20); } },
        { "zoom to 200 %", [&] { zoom (3); } },
        { "a key released at 200 %", [&] { processor.keyboardState.noteOff (1, 60, 0.0f); } },
        { "back to the built-in skin", [&] { processor.skinName = ""; ++processor.skinChangeCounter;
                                             VellumbraEditorTestAccess::tick (editor); } },
        { "a change painted at 100 %, then 200 % again", [&] { zoom (2); set ("allFx", 1.0f); snapshot(); zoom (3); } },
        { "a change painted at 50 %, then 200 % again", [&] { zoom (1); set ("mono", 1.0f); snapshot(); zoom (3); } },
        { "zoom to 300 %", [&] { zoom (4); } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.change();
        // This paint may reuse whatever the editor kept from earlier steps.
        const auto painted = snapshot();

        // After forgetting, the second snapshot is painted from scratch, so any difference comes
        // from the reuse path.
        VellumbraEditorTestAccess::forgetWindowFrame (editor);
        EXPECT_EQ (firstDifference (painted, snapshot()), "");
    }
}
