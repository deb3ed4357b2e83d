// The editor's menus: the main menu (samples, preset saving, the preset
// folder, presets and skins), the two file choosers and the zoom menu.
//
// A popup menu or a chooser can outlive the editor (a host closes the window
// while a menu is open), and JUCE still delivers its result then: every
// callback holds a SafePointer and does nothing once the editor is gone.

#include "VellumbraEditor.h"

#include "EditorLayout.h"
#include "MainMenu.h"
#include "FolderOpener.h"
#include "PresetSaver.h"
#include "processor/state/StateTree.h"

namespace
{
    const juce::String sampleChooserPatterns = []
    {
        // Wildcards are case-sensitive on Linux: each extension in its usual spellings.
        juce::StringArray patterns;

        for (const auto* extension : VellumbraEditor::audioFileExtensions)
        {
            const juce::String lower (extension);

            for (const auto& spelling : { lower, lower.toUpperCase(), lower.substring (0, 1).toUpperCase() + lower.substring (1) })
                patterns.add ("*." + spelling);
        }

        return patterns.joinIntoString (";");
    }();

    const juce::String presetChooserPatterns = "*" + juce::String (PresetSaver::presetExtension)
                                                 + ";*" + juce::String (PresetSaver::presetExtension).toUpperCase();

    // The zoom menu offers the steps a restored zoom snaps to.
    const auto& zoomFactors = StateTree::guiScaleSteps;

    // The processor's name, preset file and skin strings are written from the
    // editor through these alone.
    void setPresetName (VellumbraAudioProcessor& processor, const juce::String& name)   { processor.presetName = name; }
    void setPresetFile (VellumbraAudioProcessor& processor, const juce::File& file)     { processor.presetFile = file; }
    juce::File getPresetFile (const VellumbraAudioProcessor& processor)                 { return processor.presetFile; }
    void setSkinName (VellumbraAudioProcessor& processor, const juce::String& name)     { processor.skinName = name; }
    juce::String getSampleName (const VellumbraAudioProcessor& processor)               { return processor.sampleName; }
}

//==============================================================================
void VellumbraEditor::showMainMenu()
{
    MainMenu menu;
    auto popup = menu.build (juce::String (audioProcessor.skinName));

    const auto& area = editorLayout.presetsButtonArea;
    const auto anchor = localAreaToGlobal (juce::Rectangle<int> (juce::roundToInt ((float) area.getX() * scale),
                                                                 juce::roundToInt ((float) area.getY() * scale),
                                                                 juce::roundToInt ((float) area.getWidth() * scale),
                                                                 juce::roundToInt ((float) area.getHeight() * scale)));

    popup.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (anchor).withDeletionCheck (*this),
                         [safe = juce::Component::SafePointer<VellumbraEditor> (this), menu] (int id)
                         {
                             if (safe != nullptr)
                                 safe->handleMainMenuResult (id, menu);
                         });
}

void VellumbraEditor::handleMainMenuResult (int id, const MainMenu& menu)
{
    if (id == MainMenu::loadSampleItemId)
    {
        openSampleChooser();
    }
    else if (id == MainMenu::savePresetItemId)
    {
        openPresetSaveChooser();
    }
    else if (id == MainMenu::openPresetFolderItemId)
    {
        FolderOpener::open (PresetLibrary::getUserPresetFolder());
    }
    else if (MainMenu::isSkinItem (id))
    {
        changeSkin (menu.getSkinName (id));
    }
    else if (const auto file = menu.getPresetFile (id); file != juce::File())
    {
        // The preset shown, wherever it stands in the list now; gone, nothing happens.
        const auto index = audioProcessor.getPresetList().indexOf (file);

        if (index >= 0)
        {
            chosenPresetIndex = index;
            loadChosenPreset();
        }
    }
}

void VellumbraEditor::changeSkin (const juce::String& name)
{
    setSkinName (audioProcessor, name);
    ++audioProcessor.skinChangeCounter;
    audioProcessor.presetModified.store (true);
    applySkin();
}

//==============================================================================
void VellumbraEditor::openSampleChooser()
{
    const FileChooserLauncher::Request request { "Load sample", {}, sampleChooserPatterns,
                                                 juce::FileBrowserComponent::openMode
                                                     | juce::FileBrowserComponent::canSelectFiles };

    fileChooser = FileChooserLauncher::launch (request, [safe = juce::Component::SafePointer<VellumbraEditor> (this)] (const juce::File& file)
    {
        if (safe != nullptr)
            safe->handleSampleChosen (file);
    });
}

void VellumbraEditor::handleSampleChosen (const juce::File& file)
{
    if (file.existsAsFile())
        loadSampleFromEditor (file);
}

void VellumbraEditor::loadSampleFromEditor (const juce::File& file)
{
    const auto versionBefore = audioProcessor.sampleVersion.load();
    audioProcessor.loadSampleFile (file);

    // A file that did not load leaves the name of the sample still playing.
    if (audioProcessor.sampleVersion.load() != versionBefore)
        setPresetName (audioProcessor, getSampleName (audioProcessor));

    resetNameScroll();
    giveAwayKeyboardFocus();
    repaint();
}

//==============================================================================
void VellumbraEditor::openPresetSaveChooser (const juce::File& proposedFile)
{
    const auto initialFile = proposedFile != juce::File()
                                 ? proposedFile
                                 : PresetLibrary::getUserPresetFolder().getChildFile ("preset" + juce::String (PresetSaver::presetExtension));

    // canSelectFiles as well: without it JUCE's own dialog lists no files to save over.
    const FileChooserLauncher::Request request { "Save preset",
                                                 initialFile,
                                                 presetChooserPatterns,
                                                 juce::FileBrowserComponent::saveMode
                                                     | juce::FileBrowserComponent::canSelectFiles
                                                     | juce::FileBrowserComponent::warnAboutOverwriting };

    fileChooser = FileChooserLauncher::launch (request, [safe = juce::Component::SafePointer<VellumbraEditor> (this)] (const juce::File& file)
    {
        if (safe != nullptr)
            safe->handlePresetSaveChosen (file);
    });
}

void VellumbraEditor::handlePresetSaveChosen (const juce::File& file)
{
    if (file != juce::File())
    {
        const auto target = PresetSaver::withPresetExtension (file);

        // The dialog asked about the name as typed; a preset under the full
        // name is only replaced after the dialog has asked about that one.
        if (target != file && target.exists())
        {
            openPresetSaveChooser (target);
            return;
        }

        savePresetToFile (target);
    }

    giveAwayKeyboardFocus();
}

void VellumbraEditor::quickSave()
{
    const auto file = getPresetFile (audioProcessor);

    if (PresetSaver::canQuickSaveTo (file))
        savePresetToFile (file);
    else
        openPresetSaveChooser();
}

void VellumbraEditor::savePresetToFile (const juce::File& file)
{
    // A preset that was not written keeps the old name and the save icon.
    if (PresetSaver::savePreset (audioProcessor, file))
    {
        setPresetName (audioProcessor, file.getFileNameWithoutExtension());
        setPresetFile (audioProcessor, file);
        audioProcessor.presetModified.store (false);
        resetNameScroll();
    }

    repaint();
}

//==============================================================================
void VellumbraEditor::refreshAfterLoad()
{
    applySkin();
    resetNameScroll();
    giveAwayKeyboardFocus();
    repaint();
}

void VellumbraEditor::loadChosenPreset()
{
    if (audioProcessor.loadPresetByIndex (chosenPresetIndex, 1))
        refreshAfterLoad();
}

void VellumbraEditor::changePreset (int delta)
{
    if (audioProcessor.stepPreset (delta))
        refreshAfterLoad();
}

//==============================================================================
juce::PopupMenu VellumbraEditor::createZoomMenu (float currentScale)
{
    juce::PopupMenu menu;

    for (size_t i = 0; i < zoomFactors.size(); ++i)
        menu.addItem ((int) i + 1, "Zoom " + juce::String (juce::roundToInt (zoomFactors[i] * 100.0f)) + "%",
                      true, std::abs (currentScale - zoomFactors[i]) < 0.01f);

    return menu;
}

void VellumbraEditor::showZoomMenu()
{
    // Without a screen (a headless host or test) there is nowhere to show a menu.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    createZoomMenu (scale).showMenuAsync (juce::PopupMenu::Options().withDeletionCheck (*this),
                        [safe = juce::Component::SafePointer<VellumbraEditor> (this)] (int id)
                        {
                            if (safe != nullptr)
                                safe->handleZoomMenuResult (id);
                        });
}

void VellumbraEditor::handleZoomMenuResult (int id)
{
    if (id >= 1 && id <= (int) zoomFactors.size())
        setScale (zoomFactors[(size_t) id - 1]);
}

void VellumbraEditor::setScale (float newScale)
{
    scale = newScale;
    audioProcessor.guiScale.exchange (newScale);
    setSize (juce::roundToInt ((float) designWidth * newScale), juce::roundToInt ((float) designHeight * newScale));
    repaint();
}
