#pragma once

#include <juce_core/juce_core.h>

/**
    The machine's folders that the preset and skin folders are built on, and
    the one file-system question the folder scans need answered.

    The base folders are the user's documents folder and the machine's common
    application-data folder as JUCE finds them on this platform. Each can be
    pointed elsewhere through an environment variable, read on every call:
    tests use that to work in temporary folders, and a user can keep the
    instrument's folders somewhere else.
*/
struct PlatformFolders
{
    /** Names the folder that stands in for the user's documents folder. */
    static constexpr const char* documentsOverrideVariable = "VELLUMBRA_DOCUMENTS_DIR";

    /** Names the folder that stands in for the common application-data folder. */
    static constexpr const char* commonDataOverrideVariable = "VELLUMBRA_COMMON_DATA_DIR";

    /** The user's documents folder (on Linux "~/Documents" or the XDG documents folder). */
    static juce::File getUserDocumentsFolder();

    /** The machine's common application-data folder (on Linux "/opt"). */
    static juce::File getCommonApplicationDataFolder();

    /**
        The folder's path with every link resolved, so that two routes to the
        same folder give the same text; empty when the folder cannot be resolved.
    */
    static juce::String getResolvedFolderPath (const juce::File& folder);
};
