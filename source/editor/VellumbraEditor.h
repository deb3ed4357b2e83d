#pragma once

#include "ColourVeil.h"
#include "FileChooserLauncher.h"
#include "FrameEnlarger.h"
#include "Keyboard.h"
#include "processor/VellumbraAudioProcessor.h"

class MainMenu;

/**
    The instrument's whole user interface: one self-drawn component without
    child components, painted from the embedded artwork at the fixed places of
    a 700 x 540 design surface and scaled by the zoom.

    A 33 ms timer drives everything that moves on its own: the level meters,
    the tune display's countdown, the logo animation, the skin poll and the
    scrolling name; it repaints the whole surface on every tick, which is also
    how changes made by the host or by MIDI reach the screen.
*/
class VellumbraEditor  : public juce::AudioProcessorEditor,
                         public juce::FileDragAndDropTarget,
                         private juce::Timer
{
public:
    explicit VellumbraEditor (VellumbraAudioProcessor&);
    ~VellumbraEditor() override;

    //==============================================================================
    void paint (juce::Graphics&) override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // Dropping sample files (EditorFileDrop.cpp)
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** True for a path whose extension (in any case) names an audio file the editor offers. */
    static bool isAudioFile (const juce::String& path);

    /** The extensions of the audio files the editor offers, without the dot:
        what a drop accepts and what the sample chooser lists. */
    static constexpr std::array<const char*, 7> audioFileExtensions { "wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a" };

    // The menus, the choosers and preset saving (EditorMenus.cpp)
    /** Opens the main menu under the presets button: samples, saving, presets and skins. */
    void showMainMenu();

    /** Opens the zoom menu at the mouse. */
    void showZoomMenu();

    /** Saves over the current preset when that is safe, else asks for a file. */
    void quickSave();

    /** Loads the preset delta places away (-1 or +1) and shows it. */
    void changePreset (int delta);

    /** Starts the name display's scroll cycle again, from the start of the text. */
    void resetNameScroll();

    static constexpr int timerIntervalMs = 33;

private:
    friend struct VellumbraEditorTestAccess;
    friend struct EditorMenusTestAccess;

    void timerCallback() override;
    void stepNameScroll();
    void applySkin();

    // Mouse input
    juce::Point<int> designPointOf (const juce::MouseEvent&) const;
    int getControlAt (juce::Point<int> designPoint) const;
    juce::RangedAudioParameter* getParameter (const char* parameterId) const;
    /** The tune in semitones, snapped to its steps; 0 without the parameter. */
    float tuneSemitones() const;
    void setSliderFromMouse (const SliderSpec&, juce::Point<int> designPoint);
    static void setParameterClamped (juce::RangedAudioParameter*, float value);
    void writeSwitch (const char* parameterId, bool on);
    void toggleSwitch (const char* parameterId);
    void stepTune (bool up, bool fine);
    void playKey (int note);
    void stopPlayedKey();
    void endOpenGestures();

    /** The push buttons act on release; pressedButton holds the index this
        gives for the one that is down, -1 for a control that is not one. */
    static int pushButtonIndex (int control) noexcept;

    // Painting
    bool isOn (const char* parameterId) const;
    void updateSurface();
    void paintDesignFrame (juce::Image& frame);
    void paintControls (juce::Graphics&);
    void drawTooltip (juce::Graphics&);
    void drawSlidersAndLabels (juce::Graphics&);
    void drawSwitchesAndButtons (juce::Graphics&);
    void drawFxButton (juce::Graphics&, juce::Rectangle<int> area, juce::Rectangle<int> sourceArea,
                       const char* parameterId, int control);
    void drawTuneButton (juce::Graphics&, juce::Rectangle<int> area, int control);
    void drawSyncToggle (juce::Graphics&, juce::Rectangle<int> area, const char* parameterId, int control);
    void drawEnvelopeDisplay (juce::Graphics&);
    void drawLevelMeters (juce::Graphics&);
    void drawSaveIcon (juce::Graphics&);
    void drawNameDisplay (juce::Graphics&);

    /** The processor's preset name. Read in this one place: the host's state
        restore replaces it on its own thread. */
    juce::String readPresetName() const;

    void handleMainMenuResult (int id, const MainMenu& menu);
    void openSampleChooser();
    void handleSampleChosen (const juce::File& file);
    void openPresetSaveChooser (const juce::File& proposedFile = {});
    void handlePresetSaveChosen (const juce::File& file);
    void savePresetToFile (const juce::File& file);
    void loadSampleFromEditor (const juce::File& file);
    void changeSkin (const juce::String& name);
    void refreshAfterLoad();
    void loadChosenPreset();
    static juce::PopupMenu createZoomMenu (float currentScale);
    void handleZoomMenuResult (int id);
    void setScale (float newScale);

    //==============================================================================
    VellumbraAudioProcessor& audioProcessor;

    juce::Image backgroundImage, baseImage, baseBgImage, inverseImage;
    juce::Image syncActiveImage, fxButtonsActiveImage, tuneButtonsDownImage, logoSheet;
    juce::Image velocityActiveImage, infinityOnImage, infinityOffImage;
    juce::Image verticalThumb, horizontalThumb;     // cut once from baseBgImage

    int hoveredControl = -1;
    int draggedSlider = -1;
    int draggedHandle = -1;
    std::array<juce::RangedAudioParameter*, 2> handleParams {};
    int pressedButton = -1;
    int keyboardNote = -1;      // the key under the mouse
    int playedNote = -1;        // the key the mouse holds down, played on channel 1
    juce::RangedAudioParameter* draggedSliderParam = nullptr;
    std::unique_ptr<FileChooserLauncher::Running> fileChooser;
    int chosenPresetIndex = -1;

    float meterLeft = 0.0f, meterRight = 0.0f;

    float nameScrollMax = 0.0f;
    float nameScrollOffset = 0.0f;
    int nameScrollDirection = 1;
    int nameScrollPause = nameScrollPauseTicks;
    int tuneDisplayTicks = 0;
    int animationTick = 0;
    int seenSkinChangeCount = -1;

    bool fileDragHover = false;
    Keyboard::KeySprites keySprites;

    float scale = 1.0f;

    // Painting's own images: the background with the base layer over it, at
    // design size, rebuilt when the background changes; the frame painted at
    // design size; and the frame at the window's size.
    juce::Image designSurface, surfaceSource, designFrame;
    FrameEnlarger frameEnlarger;
    ColourVeil effectsVeil;     // over the effect panels while "All FX" is off

    juce::Font labelFont, nameFont;

    static constexpr int nameScrollPauseTicks = 30;
    static constexpr int tuneDisplayDurationTicks = 45;
    static constexpr float nameScrollStep = 0.5f;
    static constexpr float meterDecayPerTick = 0.85f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellumbraEditor)
};
