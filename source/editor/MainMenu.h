#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/PresetLibrary.h"

/**
    The editor's main menu: the sample, save and folder items, every preset of
    the factory and user folders (in folder submenus) and the skins.

    The presets come from the preset library's own folder scan, so item
    100 + k is entry k of the processor's preset list at the moment the menu
    was built. The menu keeps the file behind each preset id and the name
    behind each skin id: a choice is resolved against what was shown, not
    against whatever a later scan would put at that position.
*/
class MainMenu
{
public:
    enum ItemIds
    {
        loadSampleItemId = 1,
        savePresetItemId = 2,
        openPresetFolderItemId = 3,
        firstPresetItemId = 100,
        defaultSkinItemId = 59999,
        firstSkinItemId = 60000
    };

    /** The last id a preset can take; presets beyond it are left out of the menu. */
    static constexpr int lastPresetItemId = defaultSkinItemId - 1;

    /** Scans the preset and skin folders and builds the menu; currentSkin gets the tick. */
    juce::PopupMenu build (const juce::String& currentSkin);

    /** The preset file shown under id; an empty file for any id that is no preset item. */
    juce::File getPresetFile (int id) const;

    /** True for an id of the skin submenu. */
    static bool isSkinItem (int id) noexcept        { return id >= defaultSkinItemId; }

    /** The skin name chosen by a skin id: empty for "(Default)" and for an id past the list. */
    juce::String getSkinName (int id) const;

    /** The skin names in menu order; entry i belongs to id 60000 + i. */
    const juce::StringArray& getSkinNames() const noexcept     { return skinNames; }

    /** The presets in menu order; entry k belongs to id 100 + k. */
    const juce::Array<juce::File>& getPresetFiles() const noexcept    { return presetFiles; }

private:
    /** Adds the tree's presets to menu: its subfolders as submenus, then its own presets. */
    void addPresets (const PresetLibrary::FolderTree& tree, juce::PopupMenu& menu);

    juce::PopupMenu buildSkinMenu (const juce::String& currentSkin) const;

    juce::Array<juce::File> presetFiles;
    juce::StringArray skinNames;
};
