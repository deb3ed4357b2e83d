/*
 * Builds the popup menu from fresh folder scans and records, in presetFiles and skinNames, what
 * each item id stood for, so a later choice resolves against the menu shown. Preset ids are handed
 * out in the order addPresets walks the trees: factory tree first, then user tree, each folder's
 * subfolders before its own files. Submenus left without items are dropped.
 */
#include "MainMenu.h"

#include "SkinLoader.h"

namespace
{
    // A menu with nothing but separators counts as empty; a submenu entry is not a separator, so
    // it counts as an item.
    bool holdsItems (const juce::PopupMenu& menu)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                return true;

        return false;
    }
}

juce::PopupMenu MainMenu::build (const juce::String& currentSkin)
{
    // Cleared first so ids restart at firstPresetItemId on each build.
    presetFiles.clear();

    juce::PopupMenu menu;
    menu.addItem (loadSampleItemId, "Load sample (wav/aif)...");
    menu.addItem (savePresetItemId, "Save preset...");
    menu.addItem (openPresetFolderItemId, "Open preset folder");
    menu.addSeparator();

    const auto factoryFolder = PresetLibrary::getFactoryPresetFolder();

    if (factoryFolder.isDirectory())
    {
        juce::PopupMenu factoryMenu;
        addPresets (PresetLibrary::scanFolderTree (factoryFolder), factoryMenu);

        // A factory tree without a single preset adds neither a submenu nor its separator.
        if (holdsItems (factoryMenu))
        {
            menu.addSubMenu ("Factory", factoryMenu);
            menu.addSeparator();
        }
    }

    addPresets (PresetLibrary::scanFolderTree (PresetLibrary::getUserPresetFolder()), menu);

    skinNames = SkinLoader::findSkinNames();
    menu.addSeparator();
    menu.addSubMenu ("Skin", buildSkinMenu (currentSkin));
    return menu;
}

void MainMenu::addPresets (const PresetLibrary::FolderTree& tree, juce::PopupMenu& menu)
{
    for (const auto& subtree : tree.subfolders)
    {
        juce::PopupMenu submenu;
        // The recursion fills presetFiles depth first, so a submenu's presets take lower ids than
        // its parent folder's own presets.
        addPresets (subtree, submenu);

        if (holdsItems (submenu))
            menu.addSubMenu (subtree.folder.getFileName(), submenu);
    }

    for (const auto& file : tree.presets)
    {
        // The id follows the running count across all submenus and both trees: after three presets
        // the next one gets 103.
        const auto id = firstPresetItemId + presetFiles.size();

        // Ids from 59999 up belong to the skins: presets past that are not shown.
        if (id > lastPresetItemId)
            return;

        menu.addItem (id, file.getFileNameWithoutExtension());
        presetFiles.add (file);
    }
}

juce::PopupMenu MainMenu::buildSkinMenu (const juce::String& currentSkin) const
{
    juce::PopupMenu skinMenu;
    skinMenu.addItem (defaultSkinItemId, "(Default)", true, currentSkin.isEmpty());

    for (int i = 0; i < skinNames.size(); ++i)
        skinMenu.addItem (firstSkinItemId + i, skinNames[i], true, skinNames[i] == currentSkin);

    return skinMenu;
}

juce::File MainMenu::getPresetFile (int id) const
{
    if (id < firstPresetItemId || id > lastPresetItemId)
        return {};

    // An id in range but past the presets shown gives an empty file, as juce::Array's operator[]
    // returns a default value out of range.
    return presetFiles[id - firstPresetItemId];
}

juce::String MainMenu::getSkinName (int id) const
{
    // The "(Default)" id lies below firstSkinItemId and so resolves to the empty name.
    if (id < firstSkinItemId || skinNames.isEmpty())
        return {};

    // An id past the list takes the last name, as the menu's numbering allows.
    return skinNames[juce::jmin (id - firstSkinItemId, skinNames.size() - 1)];
}
