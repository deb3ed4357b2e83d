/*
 * Supplies the base folders, each taken from its environment variable when that is set and from
 * JUCE's special location otherwise, and resolves a folder's path through
 * std::filesystem::canonical.
 */
#include "PlatformFolders.h"

#include <filesystem>

namespace
{
    juce::File getFolder (const char* overrideVariable, juce::File::SpecialLocationType location)
    {
        const auto overridden = juce::SystemStats::getEnvironmentVariable (overrideVariable, {});

        if (overridden.isNotEmpty())
            return juce::File::getCurrentWorkingDirectory().getChildFile (overridden);

        return juce::File::getSpecialLocation (location);
    }
}

juce::File PlatformFolders::getUserDocumentsFolder()
{
    return getFolder (documentsOverrideVariable, juce::File::userDocumentsDirectory);
}

juce::File PlatformFolders::getCommonApplicationDataFolder()
{
    return getFolder (commonDataOverrideVariable, juce::File::commonApplicationDataDirectory);
}

juce::String PlatformFolders::getResolvedFolderPath (const juce::File& folder)
{
    std::error_code error;
    const auto resolved = std::filesystem::canonical (std::filesystem::u8path (folder.getFullPathName().toStdString()), error);

    // canonical fails for a folder that does not exist, so a missing folder yields an empty path.
    if (error)
        return {};

    return juce::String (juce::CharPointer_UTF8 (resolved.u8string().c_str()));
}
