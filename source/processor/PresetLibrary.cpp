/*
 * Finds the preset and skin folders and walks preset folders in three ways. scanFolderTree builds
 * a tree sorted case-insensitively, dropping folders with no preset below them and skipping those
 * named "Samples"; flattenFolderTree turns that tree into a list. findFirstPreset and
 * findPresetByName walk the disk directly and stop at their first hit. Each walk owns a fresh
 * ScanGuard, so looping folder links cannot make it run forever. At every level subfolders come
 * before files, so a folder's nested presets are listed ahead of its own.
 */
#include "PresetLibrary.h"

#include "PlatformFolders.h"

#include <set>

namespace
{
    // isPresetFileName matches this suffix case-insensitively, so "Pad.VLMP" counts.
    const juce::String presetExtension { ".vlmp" };

    bool isPresetFile (const juce::File& file)
    {
        return PresetLibrary::isPresetFileName (file.getFileName());
    }

    /**
        The folders one scan has entered, by their resolved paths. A folder link
        that leads back to a folder the scan already entered (an enclosing one,
        or one reached along another route) is not entered again, so a scan
        always ends and reads each folder on disk at most once.
    */
    struct ScanGuard
    {
        // Returns true only the first time a resolved path is seen. A folder whose path resolves
        // to empty text is never entered.
        bool enter (const juce::File& folder)
        {
            const auto resolved = PlatformFolders::getResolvedFolderPath (folder);

            // insert's second is false when the path is already in the set, which is how a repeat
            // visit is refused.
            return resolved.isNotEmpty() && entered.insert (resolved).second;
        }

        std::set<juce::String> entered;
    };

    // Lists one level only, following links. Names are compared ignoring case, so "alpha" sorts
    // before "Beta", whereas a plain comparison would put "Beta" first.
    juce::Array<juce::File> findSortedChildren (const juce::File& folder, int whatToLookFor)
    {
        auto children = folder.findChildFiles (whatToLookFor, false, "*", juce::File::FollowSymlinks::yes);
        std::sort (children.begin(), children.end(), PresetLibrary::compareFileNamesIgnoreCase);
        return children;
    }

    // The folder is recorded before the guard check, so a refused folder yields a tree with that
    // folder and no subfolders or presets.
    PresetLibrary::FolderTree scanTree (const juce::File& folder, ScanGuard& guard)
    {
        PresetLibrary::FolderTree tree;
        tree.folder = folder;

        if (! guard.enter (folder))
            return tree;

        for (const auto& subfolder : findSortedChildren (folder, juce::File::findDirectories))
        {
            if (PresetLibrary::isSkippedFolder (subfolder))
                continue;

            auto subtree = scanTree (subfolder, guard);

            // A folder without any preset below it shows nowhere.
            if (! subtree.isEmpty())
                tree.subfolders.push_back (std::move (subtree));
        }

        for (const auto& file : findSortedChildren (folder, juce::File::findFiles))
            if (isPresetFile (file))
                tree.presets.add (file);

        return tree;
    }

    // Visits folders and files in the same order as scanFolderTree then flattenFolderTree, so it
    // returns the first file that list would hold, without building it.
    juce::File findFirst (const juce::File& folder, ScanGuard& guard)
    {
        if (! guard.enter (folder))
            return {};

        for (const auto& subfolder : findSortedChildren (folder, juce::File::findDirectories))
        {
            if (PresetLibrary::isSkippedFolder (subfolder))
                continue;

            const auto found = findFirst (subfolder, guard);

            // A default File marks "nothing found", and it is not an existing file.
            if (found.existsAsFile())
                return found;
        }

        for (const auto& file : findSortedChildren (folder, juce::File::findFiles))
            if (isPresetFile (file))
                return file;

        return {};
    }

    // Matches the name without its extension, ignoring case. Entries come in the directory's own
    // unsorted order and every subfolder is entered, so the first match found wins.
    juce::File findByName (const juce::File& folder, const juce::String& name, ScanGuard& guard)
    {
        if (! guard.enter (folder))
            return {};

        // Depth first in the order the directory reports its entries, going
        // into each folder where it is met, as a recursive file search does.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            const auto file = entry.getFile();

            if (entry.isDirectory())
            {
                const auto found = findByName (file, name, guard);

                if (found != juce::File())
                    return found;
            }
            else if (isPresetFile (file) && file.getFileNameWithoutExtension().compareIgnoreCase (name) == 0)
            {
                return file;
            }
        }

        return {};
    }
}

//==============================================================================
juce::File PresetLibrary::getUserPresetFolder()
{
    // Created on every call, so the user folder always exists for scans and saves.
    auto folder = PlatformFolders::getUserDocumentsFolder().getChildFile ("Vellumbra Presets");
    folder.createDirectory();
    return folder;
}

juce::File PresetLibrary::getFactoryPresetFolder()
{
    // Never created here, so getPresetList checks that it exists before scanning it.
    return PlatformFolders::getCommonApplicationDataFolder()
               .getChildFile ("Quill Marsh")
               .getChildFile ("Vellumbra")
               .getChildFile ("Factory Presets");
}

juce::File PresetLibrary::getFactorySkinFolder()
{
    // Skins sit beside the factory presets, under the same parent folder.
    return getFactoryPresetFolder().getParentDirectory().getChildFile ("Skins");
}

juce::File PresetLibrary::getUserSkinFolder()
{
    // Not created here. It lies inside the user preset folder, so scans of that folder also walk
    // it.
    return PlatformFolders::getUserDocumentsFolder()
               .getChildFile ("Vellumbra Presets")
               .getChildFile ("Skins");
}

bool PresetLibrary::compareFileNamesIgnoreCase (const juce::File& a, const juce::File& b)
{
    return a.getFileName().compareIgnoreCase (b.getFileName()) < 0;
}

bool PresetLibrary::isSkippedFolder (const juce::File& folder)
{
    return folder.getFileName().equalsIgnoreCase ("Samples");
}

bool PresetLibrary::isPresetFileName (const juce::String& fileName)
{
    return fileName.endsWithIgnoreCase (presetExtension);
}

PresetLibrary::FolderTree PresetLibrary::scanFolderTree (const juce::File& folder)
{
    ScanGuard guard;
    return scanTree (folder, guard);
}

void PresetLibrary::flattenFolderTree (const FolderTree& tree, juce::Array<juce::File>& list)
{
    for (const auto& subtree : tree.subfolders)
        flattenFolderTree (subtree, list);

    list.addArray (tree.presets);
}

void PresetLibrary::collectPresetFiles (const juce::File& folder, juce::Array<juce::File>& list)
{
    flattenFolderTree (scanFolderTree (folder), list);
}

// Factory presets come first, then user presets, each in its tree order.
juce::Array<juce::File> PresetLibrary::getPresetList()
{
    juce::Array<juce::File> list;
    const auto factoryFolder = getFactoryPresetFolder();

    if (factoryFolder.isDirectory())
        collectPresetFiles (factoryFolder, list);

    collectPresetFiles (getUserPresetFolder(), list);
    return list;
}

juce::File PresetLibrary::findPresetByName (const juce::File& folder, const juce::String& name)
{
    ScanGuard guard;
    return findByName (folder, name, guard);
}

juce::File PresetLibrary::findFirstPreset (const juce::File& folder)
{
    ScanGuard guard;
    return findFirst (folder, guard);
}
