#include "VellumbraEditor.h"

#include "ControlGeometry.h"
#include "EditorLayout.h"
#include "Painting.h"
#include "PixelFont.h"
#include "SkinLoader.h"

#include <BinaryData.h>

namespace
{
    juce::Image loadImage (const void* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }

    juce::Typeface::Ptr loadTypeface (const void* data, int size)
    {
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }
}

VellumbraEditor::VellumbraEditor (VellumbraAudioProcessor& p)
    : AudioProcessorEditor (p),
      audioProcessor (p),
      baseImage (loadImage (BinaryData::vst_design_base_png, BinaryData::vst_design_base_pngSize)),
      baseBgImage (loadImage (BinaryData::vst_design_base_BG_png, BinaryData::vst_design_base_BG_pngSize)),
      inverseImage (loadImage (BinaryData::vst_design_inverse_button_states_png,
                               BinaryData::vst_design_inverse_button_states_pngSize)),
      verticalThumb (baseBgImage.getClippedImage (editorLayout.verticalThumbSprite)),
      horizontalThumb (baseBgImage.getClippedImage (editorLayout.horizontalThumbSprite)),
      keySprites (baseImage, inverseImage),
      effectsVeil (Painting::Colours::effectsVeil)
{
    syncActiveImage      = loadImage (BinaryData::sync_button_active_png, BinaryData::sync_button_active_pngSize);
    fxButtonsActiveImage = loadImage (BinaryData::allfx_smash_btns_active_png,
                                      BinaryData::allfx_smash_btns_active_pngSize);
    tuneButtonsDownImage = loadImage (BinaryData::tune_btns_down_png, BinaryData::tune_btns_down_pngSize);
    logoSheet            = loadImage (BinaryData::animated_quillmarsh_10x6_png,
                                      BinaryData::animated_quillmarsh_10x6_pngSize);
    velocityActiveImage  = loadImage (BinaryData::velocity_active_png, BinaryData::velocity_active_pngSize);

    applySkin();

    infinityOnImage  = loadImage (BinaryData::infinity_glyph_on_png, BinaryData::infinity_glyph_on_pngSize);
    infinityOffImage = loadImage (BinaryData::infinity_glyph_off_png, BinaryData::infinity_glyph_off_pngSize);

    // Both are pixel fonts: the labels' pixels are an eighth, the name's a
    // sixteenth of an em, so these sizes put every font pixel on a design unit.
    // A font keeps its typeface alive.
    labelFont = makePixelFont (loadTypeface (BinaryData::pixelmix_ttf, BinaryData::pixelmix_ttfSize), 8.0f);
    nameFont  = makePixelFont (loadTypeface (BinaryData::determination_ttf, BinaryData::determination_ttfSize), 16.0f);

    // The editor never takes the keyboard focus: the host keeps its shortcuts.
    setOpaque (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);

    scale = audioProcessor.guiScale.load();
    setSize (juce::roundToInt ((float) designWidth * scale), juce::roundToInt ((float) designHeight * scale));

    startTimer (timerIntervalMs);
}

VellumbraEditor::~VellumbraEditor()
{
    // A host may close the window in the middle of a press: leave it with no
    // gesture open and no note sounding.
    endOpenGestures();
    stopPlayedKey();
}

//==============================================================================
void VellumbraEditor::timerCallback()
{
    meterLeft  = juce::jmax (meterLeft  * meterDecayPerTick, audioProcessor.outputPeakLeft.load());
    meterRight = juce::jmax (meterRight * meterDecayPerTick, audioProcessor.outputPeakRight.load());

    if (tuneDisplayTicks > 0)
        --tuneDisplayTicks;

    ++animationTick;

    // Presets and states loaded without the editor (MIDI, the host) reach the skin here.
    if (seenSkinChangeCount != audioProcessor.skinChangeCounter.load())
        applySkin();

    stepNameScroll();
    repaint();
}

void VellumbraEditor::stepNameScroll()
{
    if (nameScrollMax <= 0.0f)
    {
        nameScrollDirection = 1;
        nameScrollOffset = 0.0f;
        return;
    }

    if (nameScrollPause > 0)
    {
        --nameScrollPause;
        return;
    }

    nameScrollOffset += nameScrollStep * (float) nameScrollDirection;

    if (nameScrollOffset >= nameScrollMax)
    {
        nameScrollOffset = nameScrollMax;
        nameScrollDirection = -1;
        nameScrollPause = nameScrollPauseTicks;
    }
    else if (nameScrollOffset <= 0.0f)
    {
        nameScrollOffset = 0.0f;
        nameScrollDirection = 1;
        nameScrollPause = nameScrollPauseTicks;
    }
}

void VellumbraEditor::resetNameScroll()
{
    nameScrollOffset = 0.0f;
    nameScrollPause = nameScrollPauseTicks;
}

void VellumbraEditor::applySkin()
{
    seenSkinChangeCount = audioProcessor.skinChangeCounter.load();

    // A skin that is missing or does not decode shows the built-in background.
    const auto skin = SkinLoader::loadSkin (juce::String (audioProcessor.skinName));
    backgroundImage = skin.isValid() ? skin : loadImage (BinaryData::vst_design_png, BinaryData::vst_design_pngSize);
    repaint();
}

//==============================================================================

