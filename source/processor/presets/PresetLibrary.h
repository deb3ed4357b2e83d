#pragma once

// presets/: where presets and skins lie on disk and in which order presets
// are listed (the folder tree the menu shows and the flat list the preset
// steps walk). It calls only JUCE's file classes; the processor and the
// editor's menu call it.

#include <juce_core/juce_core.h>

#include <vector>

/**
    Where presets and skins lie on disk, and the one order in which all presets
    are listed: the factory folder first, then the user folder; in each folder
    its subfolders first (sorted by name without regard to case, skipping any
    folder named "Samples"), then its own ".vlmp" files sorted the same way.

    Nothing here is remembered: every folder is built anew on each call and the
    list walks the disk each time, so it always matches what is there. The
    editor's preset menu numbers its entries in this same order.
*/
struct PresetLibrary
{
    /** The factory preset a new instrument starts with, when it is there. */
    static constexpr const char* defaultPresetName = "Bass - 303 Wobnik";

    /** The user preset folder in the user's documents; made when missing. */
    static juce::File getUserPresetFolder();

    /** The factory preset folder in the machine's common application data; never made. */
    static juce::File getFactoryPresetFolder();

    /** The "Skins" folder beside the factory preset folder. */
    static juce::File getFactorySkinFolder();

    /** The "Skins" folder inside the user preset folder. */
    static juce::File getUserSkinFolder();

    /** True when a's file name (with its extension) sorts before b's, ignoring case. */
    static bool compareFileNamesIgnoreCase (const juce::File& a, const juce::File& b);

    /**
        One folder of the preset order: the subfolders that hold presets
        (directly or further down), then the folder's own preset files, each
        in list order. Walking a tree depth first, subfolders before presets,
        meets the presets in exactly the order collectPresetFiles appends them.
    */
    struct FolderTree
    {
        juce::File folder;
        std::vector<FolderTree> subfolders;
        juce::Array<juce::File> presets;

        bool isEmpty() const noexcept     { return subfolders.empty() && presets.isEmpty(); }
    };

    /**
        The presets below folder as a tree. This is the one scan behind the
        preset list: collectPresetFiles flattens it, so a menu built from it
        numbers its presets like the list.
    */
    static FolderTree scanFolderTree (const juce::File& folder);

    /** Appends every preset of a tree to list, depth first, subfolders before presets. */
    static void flattenFolderTree (const FolderTree& tree, juce::Array<juce::File>& list);

    /** True for a file name the preset scans take for a preset (".vlmp" in any case). */
    static bool isPresetFileName (const juce::String& fileName);

    /** Appends the presets below folder to list in preset order. */
    static void collectPresetFiles (const juce::File& folder, juce::Array<juce::File>& list);

    /** Every preset, factory ones first, in preset order. */
    static juce::Array<juce::File> getPresetList();

    /**
        The first ".vlmp" file anywhere below folder ("Samples" folders included)
        whose name without extension equals name, ignoring case, in the order a
        recursive directory search reports them; an empty file when none does.
    */
    static juce::File findPresetByName (const juce::File& folder, const juce::String& name);

    /** The entry collectPresetFiles would append first for folder; an empty file when none. */
    static juce::File findFirstPreset (const juce::File& folder);

    /** True for a folder whose presets are never listed. */
    static bool isSkippedFolder (const juce::File& folder);
};
