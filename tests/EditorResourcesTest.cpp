/*
 * Checks the editor's embedded resources against the layout the editor uses. Every picture must
 * decode from BinaryData with its expected size and alpha, and both fonts must load as typefaces
 * whose glyphs have outlines. The artwork tests sample the decoded images inside rectangles from
 * EditorLayout.h: keys must be dark or light, the logo and tooltip areas transparent, and lit
 * looks must hold the accent colour where the unlit base layer has none. The helpers below decode
 * a resource by name, sum a colour's channels and measure an area's accent share; every artwork
 * test starts from them.
 */
#include "editor/EditorLayout.h"

#include <BinaryData.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
    // An unknown name makes getNamedResource return nullptr, and the result is then an invalid
    // Image, so callers assert isValid before reading pixels.
    juce::Image decodeResource (const char* resourceName)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (resourceName, size);
        return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
    }

    // The sum of the three channels runs from 0 to 765 and ignores alpha; the tests treat 321 or
    // more as light and anything below it as dark.
    int brightness (juce::Colour c)
    {
        return c.getRed() + c.getGreen() + c.getBlue();
    }

    // Opaque ARGB, matched by exact equality with alpha included, so a pixel one step off in any
    // channel does not count.
    const juce::Colour accent { 0xff04cf90 };

    /** The share of an image area's pixels that are exactly the accent colour. */
    float accentShare (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y) == accent)
                    ++count;

        // The count is divided by the area's pixel total. An empty area gives 0/0, a NaN, which
        // fails both the greater-than and the equality checks made with this share.
        return (float) count / (float) (area.getWidth() * area.getHeight());
    }
}

TEST (EditorResources, EveryPictureDecodesToItsSizeAndAlpha)
{
    // Each row holds the resource name, the file name it must have come from, the expected width
    // and height, and whether the decoded image carries an alpha channel.
    const struct { const char* resourceName; const char* fileName; int width, height; bool alpha; } pictures[] = {
        { "vst_design_png",                       "vst_design.png",                       700, 540, false },
        { "vst_design_base_png",                  "vst_design_base.png",                  700, 540, true },
        { "vst_design_base_BG_png",               "vst_design_base_BG.png",               700, 540, false },
        { "animated_quillmarsh_10x6_png",         "animated_quillmarsh_10x6.png",         880, 240, true },
        { "vst_design_inverse_button_states_png", "vst_design_inverse_button_states.png", 700, 540, false },
        { "sync_button_active_png",               "sync_button_active.png",                43,  14, true },
        { "allfx_smash_btns_active_png",          "allfx_smash_btns_active.png",           68,  58, false },
        { "tune_btns_down_png",                   "tune_btns_down.png",                    60,  24, false },
        { "velocity_active_png",                  "velocity_active.png",                   60,  14, true },    // clear beside the narrower button
        { "infinity_glyph_on_png",                "infinity_glyph_on.png",                 32,  18, false },
        { "infinity_glyph_off_png",               "infinity_glyph_off.png",                32,  18, false },
    };

    for (const auto& picture : pictures)
    {
        SCOPED_TRACE (picture.resourceName);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (picture.resourceName), picture.fileName);

        const auto image = decodeResource (picture.resourceName);
        // ASSERT returns from the whole test, so a picture that fails to decode ends the loop and
        // the later rows go unchecked.
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), picture.width);
        EXPECT_EQ (image.getHeight(), picture.height);
        EXPECT_EQ (image.hasAlphaChannel(), picture.alpha);
    }
}

TEST (EditorResources, BothFontsLoadAsTypefacesWithOutlines)
{
    const struct { const char* resourceName; const char* fileName; } fonts[] = {
        { "pixelmix_ttf", "pixelmix.ttf" },
        { "determination_ttf", "determination.ttf" },
    };

    for (const auto& font : fonts)
    {
        SCOPED_TRACE (font.resourceName);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (font.resourceName), font.fileName);

        int size = 0;
        const auto* data = BinaryData::getNamedResource (font.resourceName, size);
        ASSERT_NE (data, nullptr);

        // The font is built from the embedded bytes rather than looked up among installed fonts; a
        // null result means the data did not parse.
        const auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        ASSERT_NE (typeface, nullptr);
        EXPECT_TRUE (typeface->getName().isNotEmpty());

        // Every character the editor writes has a drawable outline.
        const juce::String text ("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 +-*/.%");
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (juce::Font (typeface).withHeight (16.0f), text, 0.0f, 0.0f);

        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            if (! glyphs.getGlyph (i).isWhitespace())
            {
                juce::Path outline;
                glyphs.getGlyph (i).createPath (outline);
                // The glyph index i doubles as the character index in the message, which holds
                // while each character of text yields exactly one glyph.
                EXPECT_FALSE (outline.isEmpty()) << "character " << (char) text[i];
            }
    }
}

//==============================================================================
TEST (EditorArtwork, KeyboardKeysAreDarkAndLightWhereTheKeySpritesNeedThem)
{
    // A black key's sprite keeps the pixels of its rectangle that are dark in
    // the base layer: the whole black key must be dark, the white keys light.
    const auto base = decodeResource ("vst_design_base_png");
    ASSERT_TRUE (base.isValid());

    // Every black key's rectangle is gathered first, so that pixels of a white key lying under a
    // black key are left out of the white-key check below.
    juce::RectangleList<int> blackKeys;

    for (int note = lowestKeyNote; note < lowestKeyNote + numKeys; ++note)
        if (isBlackKeyNote (note))
            blackKeys.add (getKeyBounds (note));

    for (int note = lowestKeyNote; note < lowestKeyNote + numKeys; ++note)
    {
        const auto key = getKeyBounds (note);
        int wrongPixels = 0;

        for (int y = key.getY(); y < key.getBottom(); ++y)
            for (int x = key.getX(); x < key.getRight(); ++x)
            {
                const auto colour = base.getPixelAt (x, y);

                // A black-key pixel is wrong when it is light. A white-key pixel is wrong when it
                // is not fully opaque or is dark.
                if (isBlackKeyNote (note))
                    wrongPixels += brightness (colour) >= 321 ? 1 : 0;
                else if (! blackKeys.containsPoint ({ x, y }))
                    wrongPixels += (colour.getAlpha() != 255 || brightness (colour) < 321) ? 1 : 0;
            }

        EXPECT_EQ (wrongPixels, 0) << "note " << note;
    }
}

TEST (EditorArtwork, TheBaseLayerLeavesTheLogoAndItsTooltipVisible)
{
    // Both are drawn before the base layer.
    const auto base = decodeResource ("vst_design_base_png");
    ASSERT_TRUE (base.isValid());

    // The tooltip area covers x 626 to 679 and y 429 to 444, ends excluded.
    const auto tooltip = juce::Rectangle<int> (626, 429, 54, 16);

    // ASSERT stops at the first pixel that is not fully transparent, giving one report with its
    // coordinates instead of one per pixel.
    for (const auto& area : { editorLayout.logoArea, tooltip })
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ASSERT_EQ (base.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

TEST (EditorArtwork, LitAndPressedLooksLieWhereTheEditorCutsThem)
{
    const auto base = decodeResource ("vst_design_base_png");
    const auto baseBg = decodeResource ("vst_design_base_BG_png");
    const auto inverse = decodeResource ("vst_design_inverse_button_states_png");
    const auto sync = decodeResource ("sync_button_active_png");
    const auto fxButtons = decodeResource ("allfx_smash_btns_active_png");
    const auto tuneDown = decodeResource ("tune_btns_down_png");
    const auto velocity = decodeResource ("velocity_active_png");

    const auto& layout = editorLayout;
    // The tune sprite has its own origin. Subtracting the sprite area's position moves a layout
    // rectangle into the sprite's coordinates: a button at (x, y) with the sprite placed at (ox,
    // oy) is read at (x - ox, y - oy).
    const auto tuneOffset = layout.tuneButtonsSpriteArea.getPosition();

    // Lit source, its area there, and the control's unlit area in the base layer.
    const struct { const char* name; const juce::Image& lit; juce::Rectangle<int> litArea, unlitArea; } looks[] = {
        { "mono",     inverse,   layout.monoButtonArea,   layout.monoButtonArea },
        { "poly",     baseBg,    layout.polyButtonArea,   layout.polyButtonArea },
        { "flange",   inverse,   layout.flangeButtonArea, layout.flangeButtonArea },
        { "double",   baseBg,    layout.doubleButtonArea, layout.doubleButtonArea },
        { "power",    baseBg,    powerToggles[2].area,    powerToggles[2].area },
        { "presets",  inverse,   layout.presetsButtonArea, layout.presetsButtonArea },
        { "next",     inverse,   layout.nextPresetButtonArea, layout.nextPresetButtonArea },
        { "held key", inverse,   getKeyBounds (60),       getKeyBounds (60) },
        { "sync",     sync,      sync.getBounds(),        layout.wobbleSyncArea },
        { "all fx",   fxButtons, { 8, 7, 52, 20 },        layout.allFxButtonArea },
        { "smash",    fxButtons, { 8, 31, 52, 20 },       layout.smashButtonArea },
        { "tune up",  tuneDown,  layout.tuneUpButtonArea - tuneOffset, layout.tuneUpButtonArea },
        { "velocity", velocity,  velocity.getBounds(),    layout.velocityButtonArea },
    };

    for (const auto& look : looks)
    {
        SCOPED_TRACE (look.name);
        // Checking containment first keeps every getPixelAt in accentShare inside the lit image.
        ASSERT_TRUE (look.lit.getBounds().contains (look.litArea));
        // More than a fifth of the lit area must be exactly the accent colour.
        EXPECT_GT (accentShare (look.lit, look.litArea), 0.2f);
        // The unlit base area must hold not a single pixel of it.
        EXPECT_EQ (accentShare (base, look.unlitArea), 0.0f);
    }

    // The slider thumbs are light blocks in the base background layer.
    for (const auto& sprite : { layout.verticalThumbSprite, layout.horizontalThumbSprite })
        EXPECT_GE (brightness (baseBg.getPixelAt (sprite.getCentreX() - 2, sprite.getCentreY() - 2)), 321);
}
