/*
    vellumbra_artwork OUTPUT_DIR LABEL_FONT NAME_FONT

    Draws the editor's eleven pictures into OUTPUT_DIR as PNG files, lettered
    in the two given TrueType fonts. The build runs it and embeds the files.

    The four 700 x 540 pictures are layers of one surface in design
    coordinates; the small ones are cut from the same surface drawn lit or
    pressed, so that each sits exactly where the editor draws it.
*/

#include "InfinityGlyph.h"
#include "LogoArtwork.h"
#include "PanelArtwork.h"

#include "editor/EditorLayout.h"

#include <iostream>

namespace
{
    juce::Typeface::Ptr loadTypeface (const juce::File& file)
    {
        juce::MemoryBlock data;

        if (! file.loadFileAsData (data))
            return nullptr;

        return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream stream (file);
        return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
    }

    /** The whole surface: chassis and controls in the given looks. */
    PixelCanvas drawSurface (const PanelArtwork& panel, const ControlLooks& looks, juce::Image::PixelFormat format)
    {
        PixelCanvas canvas (format, designWidth, designHeight);

        if (format == juce::Image::RGB)
            panel.drawChassis (canvas);

        panel.drawControls (canvas, looks);
        return canvas;
    }

    int run (const juce::File& outputDir, const juce::File& labelFontFile, const juce::File& nameFontFile)
    {
        const auto labelTypeface = loadTypeface (labelFontFile);
        const auto nameTypeface = loadTypeface (nameFontFile);

        if (labelTypeface == nullptr || nameTypeface == nullptr)
        {
            std::cerr << "vellumbra_artwork: cannot read the fonts\n";
            return 1;
        }

        const ArtworkFonts fonts { makePixelFont (labelTypeface, 8.0f),
                                   makePixelFont (nameTypeface, 16.0f),
                                   makePixelFont (nameTypeface, 32.0f) };
        const PanelArtwork panel (fonts);

        const auto unlit = ControlLooks {};

        ControlLooks secondLit;         // the lit looks that come from the base background layer
        secondLit.polyLit = secondLit.doubleLit = secondLit.powerLit = true;

        ControlLooks inverse;           // lit, pressed and held looks of the inverse layer
        inverse.monoLit = inverse.flangeLit = inverse.pushButtonsPressed = inverse.keysHeld = true;

        ControlLooks litButtons;        // the lit looks of the small pictures
        litButtons.velocityLit = litButtons.syncLit = litButtons.allFxLit = litButtons.smashLit = true;
        litButtons.tuneButtonsPressed = true;

        auto baseBg = drawSurface (panel, secondLit, juce::Image::RGB);
        panel.drawThumbSprites (baseBg);

        const auto litSurface = drawSurface (panel, litButtons, juce::Image::RGB);
        const auto litControls = drawSurface (panel, litButtons, juce::Image::ARGB);

        // The lit All FX and Smash buttons lie at (8, 7) and (8, 31) of their picture.
        const auto fxButtonsPicture = juce::Rectangle<int> (68, 58).withPosition (editorLayout.allFxButtonArea.getPosition() - juce::Point<int> (8, 7));

        const std::pair<const char*, juce::Image> pictures[] = {
            { "vst_design.png",                       drawSurface (panel, unlit, juce::Image::RGB).getImage() },
            { "vst_design_base.png",                  drawSurface (panel, unlit, juce::Image::ARGB).getImage() },
            { "vst_design_base_BG.png",               baseBg.getImage() },
            { "vst_design_inverse_button_states.png", drawSurface (panel, inverse, juce::Image::RGB).getImage() },
            { "animated_quillmarsh_10x6.png",         drawLogoSheet (fonts) },
            { "sync_button_active.png",               litControls.crop (editorLayout.delaySyncArea, juce::Image::ARGB) },
            { "allfx_smash_btns_active.png",          litSurface.crop (fxButtonsPicture, juce::Image::RGB) },
            { "tune_btns_down.png",                   litSurface.crop (editorLayout.tuneButtonsSpriteArea, juce::Image::RGB) },
            // With alpha: the lit button is narrower than its area, and the
            // columns beside it must not cover a skin.
            { "velocity_active.png",                  litControls.crop (editorLayout.velocityButtonArea, juce::Image::ARGB) },
            { "infinity_glyph_on.png",                drawInfinityGlyph (Palette::accent) },
            { "infinity_glyph_off.png",               drawInfinityGlyph (Palette::glyphOff) },
        };

        for (const auto& [name, image] : pictures)
        {
            if (! writePng (image, outputDir.getChildFile (name)))
            {
                std::cerr << "vellumbra_artwork: cannot write " << name << "\n";
                return 1;
            }
        }

        return 0;
    }
}

int main (int argc, char* argv[])
{
    if (argc != 4)
    {
        std::cerr << "usage: vellumbra_artwork OUTPUT_DIR LABEL_FONT NAME_FONT\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto outputDir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    outputDir.createDirectory();

    return run (outputDir,
                juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]),
                juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
}
