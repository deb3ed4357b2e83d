/*
    Tests that need a display (run under Xvfb): drops through the window
    peer's drag-and-drop calls, a menu that outlives its editor, and one pass
    through the standalone program's window: preset from the main menu,
    saving through a real chooser dialog, zoom from the zoom menu and a
    dropped sample.
*/

#include "helpers/EditorMenusTestAccess.h"
#include "helpers/OfflineHost.h"
#include "helpers/PresetFolders.h"
#include "helpers/SampleFiles.h"

#include "editor/FileChooserLauncher.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#undef KeyPress

namespace
{
    // Runs the JUCE message loop for that long, so async menu results, repaints and file loads get
    // delivered.
    void runMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** The top-level component of that type other than the ones given, once it has appeared. */
    template <typename Type>
    Type* waitForTopLevel (int milliseconds = 3000)
    {
        // Polls every 50 ms, searching from the topmost desktop component down, and pumps messages
        // between polls; it returns nullptr once the time is up.
        for (int waited = 0; waited <= milliseconds; waited += 50)
        {
            auto& desktop = juce::Desktop::getInstance();

            for (int i = desktop.getNumComponents(); --i >= 0;)
                if (auto* found = dynamic_cast<Type*> (desktop.getComponent (i)))
                    return found;

            runMessages (50);
        }

        return nullptr;
    }

    /** The popup menu window on the desktop, once one is showing. */
    juce::Component* waitForMenu (int milliseconds = 2000)
    {
        for (int waited = 0; waited <= milliseconds; waited += 50)
        {
            auto& desktop = juce::Desktop::getInstance();

            for (int i = desktop.getNumComponents(); --i >= 0;)
                if (auto* c = desktop.getComponent (i); c != nullptr && juce::String (typeid (*c).name()).contains ("MenuWindow"))
                    return c;

            runMessages (50);
        }

        return nullptr;
    }

    /** Picks the menu's n-th item (counted from 1, separators skipped) with the keys, as a user could. */
    void pickWithKeys (juce::Component& menuWindow, int n)
    {
        // Each down key moves the highlight one item, starting from none, so n presses reach the
        // n-th item; return picks it and the 300 ms let the menu's callback run.
        for (int i = 0; i < n; ++i)
            menuWindow.keyPressed (juce::KeyPress (juce::KeyPress::downKey));

        menuWindow.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        runMessages (300);
    }

    template <typename Type>
    Type* findChild (juce::Component& parent)
    {
        // Depth-first: each child is tested before its own children are searched.
        for (auto* child : parent.getChildren())
        {
            if (auto* found = dynamic_cast<Type*> (child))
                return found;

            if (auto* found = findChild<Type> (*child))
                return found;
        }

        return nullptr;
    }

    juce::ComponentPeer::DragInfo dragOf (const juce::StringArray& files, juce::Point<int> position)
    {
        // Position is in the peer's coordinates, as the peer's drag calls expect.
        juce::ComponentPeer::DragInfo info;
        info.files = files;
        info.position = position;
        return info;
    }

    juce::Colour outlinePixel (VellumbraEditor& editor)
    {
        // Renders the editor into an image and takes a pixel on the left edge at half height,
        // where the drop outline is drawn.
        return editor.createComponentSnapshot (editor.getLocalBounds()).getPixelAt (1, editor.getHeight() / 2);
    }

    const juce::Colour outlineColour { 0xff04cf90 };
}

//==============================================================================
TEST (DesktopDrop, ThePeersDragCallsReachTheEditorAndItsOutline)
{
    const ScratchFolder scratch;
    // The upper-case extension is still taken as audio, as the later drop shows.
    const auto wav = scratch.file ("Drum.WAV");
    ASSERT_TRUE (writeAudioFile (wav, makeHarmonicTone (330.0, 44100.0, 22050), 44100.0));
    const auto text = TemporaryPresetFolders::writeText (scratch.file ("notes.txt"), "text");

    VellumbraAudioProcessor processor;
    VellumbraEditor editor (processor);
    // Style flags 0 give the editor its own peer without a title bar, so the peer's drag calls
    // reach it directly.
    editor.addToDesktop (0);
    editor.setVisible (true);
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);
    runMessages (100);

    // Text alone: refused, no outline.
    EXPECT_FALSE (peer->handleDragMove (dragOf ({ text.getFullPathName() }, { 50, 50 })));
    // A refused drag must also leave the hover flag off, so no outline is drawn.
    EXPECT_FALSE (EditorMenusTestAccess::fileDragHover (editor));
    peer->handleDragExit (dragOf ({ text.getFullPathName() }, { 50, 50 }));

    const juce::StringArray files { text.getFullPathName(), wav.getFullPathName() };
    // A list that holds one audio file among other files is accepted.
    EXPECT_TRUE (peer->handleDragMove (dragOf (files, { 60, 40 })));
    EXPECT_TRUE (EditorMenusTestAccess::fileDragHover (editor));
    EXPECT_EQ (outlinePixel (editor), outlineColour);

    // Leaving the window takes the outline away.
    peer->handleDragExit (dragOf (files, { -5, -5 }));
    EXPECT_FALSE (EditorMenusTestAccess::fileDragHover (editor));

    EXPECT_TRUE (peer->handleDragMove (dragOf (files, { 60, 40 })));
    EXPECT_TRUE (peer->handleDragDrop (dragOf (files, { 60, 40 })));
    // The drop loads the sample; both the sample and the preset are then named after the file
    // without its extension.
    runMessages (100);
    EXPECT_FALSE (EditorMenusTestAccess::fileDragHover (editor));
    EXPECT_NE (outlinePixel (editor), outlineColour);
    EXPECT_EQ (processor.sampleName, "Drum");
    EXPECT_EQ (processor.presetName, "Drum");
}

TEST (DesktopMenus, AMenuLeftOpenByADeletedEditorDoesNothing)
{
    VellumbraAudioProcessor processor;
    auto editor = std::make_unique<VellumbraEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->toFront (true);
    runMessages (200);

    editor->showZoomMenu();
    auto* menu = waitForMenu();
    ASSERT_NE (menu, nullptr);
    // The safe pointer turns null if deleting the editor also closed the menu, so the keys are
    // only sent to a menu that still exists.
    juce::Component::SafePointer<juce::Component> menuWindow (menu);

    editor.reset();

    if (menuWindow != nullptr)
        pickWithKeys (*menuWindow, 4);   // "Zoom 300%"

    runMessages (300);
    // The scale stays 1.0, so picking from the orphaned menu changes nothing.
    EXPECT_EQ (processor.guiScale.load(), 1.0f);
}

//==============================================================================
TEST (Standalone, PresetSaveZoomAndDropInTheProgramsWindow)
{
    const TemporaryPresetFolders folders;
    // Two user presets differing only in tune, listed in the main menu after its three fixed
    // items.
    TemporaryPresetFolders::writePreset (folders.getUserFolder().getChildFile ("Alpha.vlmp"), { { "tune", -3.0f } });
    TemporaryPresetFolders::writePreset (folders.getUserFolder().getChildFile ("Beta.vlmp"), { { "tune", 7.0f } });
    const ScratchFolder scratch;
    const auto wav = scratch.file ("Bell.wav");
    ASSERT_TRUE (writeAudioFile (wav, makeHarmonicTone (261.63, 44100.0, 44100, { 0.5f, 0.4f }), 44100.0));

    // JUCE's own dialog rather than whichever one the machine has, with the editor's request as it is.
    FileChooserLauncher::setFactory ([] (const FileChooserLauncher::Request& request, FileChooserLauncher::Callback callback)
    {
        // Keeps the juce::FileChooser alive as long as the launcher holds the running object;
        // false asks for JUCE's own dialog box, which the test can find on the desktop.
        struct OwnDialog  : public FileChooserLauncher::Running
        {
            OwnDialog (const FileChooserLauncher::Request& r, FileChooserLauncher::Callback cb)
                : chooser (r.title, r.initialFile, r.patterns, false)
            {
                // The callback is copied into the lambda and gets the chosen file, or an empty one
                // if cancelled.
                chooser.launchAsync (r.flags, [cb] (const juce::FileChooser& c) { cb (c.getResult()); });
            }

            juce::FileChooser chooser;
        };

        return std::unique_ptr<FileChooserLauncher::Running> (std::make_unique<OwnDialog> (request, std::move (callback)));
    });

    // No settings object and no ownership of one; the window builds its own plugin holder,
    // processor and editor.
    auto window = std::make_unique<juce::StandaloneFilterWindow> ("Vellumbra", juce::Colours::black, nullptr, false);
    window->setVisible (true);
    window->toFront (true);
    runMessages (500);

    auto* holder = window->getPluginHolder();
    ASSERT_NE (holder, nullptr);
    // Stops the audio device so it does not call processBlock while the test renders blocks
    // itself.
    holder->stopPlaying();   // this test renders the sound itself
    auto& processor = dynamic_cast<VellumbraAudioProcessor&> (*holder->processor);
    auto* editor = dynamic_cast<VellumbraEditor*> (processor.getActiveEditor());
    ASSERT_NE (editor, nullptr);

    // The main menu: load sample, save, open folder, Alpha, Beta, Skin.
    editor->showMainMenu();
    // The fifth item is Beta, so its tune of 7 must be loaded.
    auto* menu = waitForMenu();
    ASSERT_NE (menu, nullptr);
    pickWithKeys (*menu, 5);
    EXPECT_EQ (processor.presetName, "Beta");
    EXPECT_FLOAT_EQ (processor.valueTreeState.getRawParameterValue ("tune")->load(), 7.0f);

    // Save through the chooser dialog; the name typed has no extension.
    processor.valueTreeState.getParameter ("attack")->setValueNotifyingHost (0.25f);
    // Attack was set to 0.25 just before, so the saved file can be told from Beta's settings.
    editor->showMainMenu();
    menu = waitForMenu();
    ASSERT_NE (menu, nullptr);
    pickWithKeys (*menu, 2);
    auto* dialog = waitForTopLevel<juce::FileChooserDialogBox>();
    ASSERT_NE (dialog, nullptr);
    auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    // The save dialog opens in the user preset folder.
    EXPECT_EQ (browser->getRoot(), folders.getUserFolder());
    browser->setFileName ("E2E Saved");
    // Ending the modal state with 1 acts as pressing the save button with the typed name; the
    // editor then adds the .vlmp extension.
    dialog->exitModalState (1);
    runMessages (300);

    const auto saved = folders.getUserFolder().getChildFile ("E2E Saved.vlmp");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_EQ (processor.presetName, "E2E Saved");
    EXPECT_FALSE (processor.presetModified.load());
    {
        // A separate processor reads the saved file back, so the check does not rest on the
        // running processor's state.
        VellumbraAudioProcessor loaded;
        ASSERT_TRUE (loaded.loadPresetFile (saved, false));
        EXPECT_FLOAT_EQ (loaded.valueTreeState.getParameter ("attack")->getValue(), 0.25f);
        EXPECT_FLOAT_EQ (loaded.valueTreeState.getRawParameterValue ("tune")->load(), 7.0f);
    }

    // Zoom 200 %: the editor and the window grow.
    editor->showZoomMenu();
    // The third zoom item is 200%, doubling the editor to 1400 by 1080 and growing the window
    // around it.
    menu = waitForMenu();
    ASSERT_NE (menu, nullptr);
    pickWithKeys (*menu, 3);
    EXPECT_EQ (editor->getWidth(), 1400);
    EXPECT_EQ (editor->getHeight(), 1080);
    EXPECT_EQ (processor.guiScale.load(), 2.0f);
    EXPECT_GE (window->getWidth(), 1400);

    // A dropped WAV through the window's peer, then played on note 48 at its own pitch.
    auto* peer = window->getPeer();
    // The window's peer now hosts the editor, so a point inside the editor is converted into the
    // peer's coordinates.
    ASSERT_NE (peer, nullptr);
    const auto over = peer->getComponent().getLocalPoint (editor, juce::Point<int> (300, 300));
    EXPECT_TRUE (peer->handleDragMove (dragOf ({ wav.getFullPathName() }, over)));
    EXPECT_TRUE (peer->handleDragDrop (dragOf ({ wav.getFullPathName() }, over)));
    runMessages (200);
    EXPECT_EQ (processor.sampleName, "Bell");
    EXPECT_EQ (processor.presetName, "Bell");

    // Tune is reset to 0 from Beta's 7, so the pitch measured is the sample's own.
    processor.valueTreeState.getParameter ("tune")->setValueNotifyingHost (
        processor.valueTreeState.getParameter ("tune")->convertTo0to1 (0.0f));
    constexpr double rate = 48000.0;
    // The device is stopped, so the processor is prepared here for direct calls at 48 kHz in
    // blocks of 512.
    processor.setRateAndBufferSizeDetails (rate, 512);
    processor.prepareToPlay (rate, 512);
    juce::AudioBuffer<float> output (2, 512);
    juce::AudioBuffer<float> recorded (1, 512 * 40);

    for (int block = 0; block < 40; ++block)
    {
        juce::MidiBuffer midi;

        // Only the first of 40 blocks carries the note-on, so the note sounds for about 0.43 s.
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);

        output.clear();
        processor.processBlock (output, midi);
        recorded.copyFrom (0, block * 512, output, 0, 0, 512);
    }

    // Skips the first 4096 frames of the attack, then measures 8192 frames against the tone
    // written at 261.63 Hz, allowing 1%.
    const auto pitch = measurePitchHz (recorded.getReadPointer (0, 4096), 8192, rate);
    EXPECT_NEAR (pitch, 261.63, 261.63 * 0.01);

    // Restores the default chooser before the window goes, then pumps messages so its teardown
    // finishes.
    FileChooserLauncher::setFactory (nullptr);
    window.reset();
    runMessages (100);
}

//==============================================================================
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // JUCE installs its X error handlers only inside an application; a
    // harmless error (a BadAtom from addToDesktop) would end the test program.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    // Sets up the message manager for every test; the temporary preset folders live for the whole
    // run.
    juce::ScopedJuceInitialiser_GUI juce;
    const TemporaryPresetFolders baseFolders;
    const auto result = RUN_ALL_TESTS();
    return result;
}
