/*
 * Gives tests a throwaway pair of base folders. The constructor saves the two override variables,
 * then points them into a unique temporary root. The destructor restores the saved values and
 * deletes the root. The static helpers write preset XML or plain text under those folders,
 * creating directories as needed, and turn listed files into comparable relative paths.
 */
#include "PresetFolders.h"

#include "TemporaryFolder.h"
#include "processor/presets/PlatformFolders.h"

#include <cstdlib>

namespace
{
    // An empty value unsets the variable. An override that was unset, or set but empty, is
    // therefore restored as unset.
    void setVariable (const char* name, const juce::String& value)
    {
        if (value.isEmpty())
            unsetenv (name);
        else
            setenv (name, value.toRawUTF8(), 1);
    }

    juce::File makeTemporaryRoot()
    {
        return createUniqueTemporaryFolder ("vellumbra-folders-");
    }
}

// The previous values are read in the initialiser list, before the body overrides them.
TemporaryPresetFolders::TemporaryPresetFolders()
    : root (makeTemporaryRoot()),
      previousDocuments (juce::SystemStats::getEnvironmentVariable (PlatformFolders::documentsOverrideVariable, {})),
      previousCommonData (juce::SystemStats::getEnvironmentVariable (PlatformFolders::commonDataOverrideVariable, {}))
{
    setVariable (PlatformFolders::documentsOverrideVariable, root.getChildFile ("documents").getFullPathName());
    setVariable (PlatformFolders::commonDataOverrideVariable, root.getChildFile ("common").getFullPathName());
}

// Restores the variables before deleting, so nothing points at the root once it is gone.
TemporaryPresetFolders::~TemporaryPresetFolders()
{
    setVariable (PlatformFolders::documentsOverrideVariable, previousDocuments);
    setVariable (PlatformFolders::commonDataOverrideVariable, previousCommonData);
    // With false, JUCE does not follow symbolic links while deleting.
    root.deleteRecursively (false);
}

juce::File TemporaryPresetFolders::getFactoryFolder() const
{
    // The factory folder lies under the common-data root and the user folder under the documents
    // root, matching the two overrides.
    return root.getChildFile ("common/Quill Marsh/Vellumbra/Factory Presets");
}

juce::File TemporaryPresetFolders::getUserFolder() const
{
    return root.getChildFile ("documents/Vellumbra Presets");
}

juce::File TemporaryPresetFolders::writePreset (const juce::File& file, const std::map<juce::String, float>& values,
                                                const juce::String& skin, const juce::StringPairArray& extraAttributes)
{
    // Writes a PARAMS root with optional attributes. Each map entry becomes a PARAM child with id
    // and value, in the map's sorted key order.
    juce::XmlElement root ("PARAMS");

    if (skin.isNotEmpty())
        root.setAttribute ("skin", skin);

    // Extra attributes come after skin, so an extra "skin" key replaces the one set above.
    for (const auto& key : extraAttributes.getAllKeys())
        root.setAttribute (key, extraAttributes[key]);

    for (const auto& [id, value] : values)
    {
        auto* entry = root.createNewChildElement ("PARAM");
        entry->setAttribute ("id", id);
        entry->setAttribute ("value", value);
    }

    file.getParentDirectory().createDirectory();
    root.writeTo (file);
    return file;
}

juce::File TemporaryPresetFolders::writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}

juce::StringArray TemporaryPresetFolders::relativePaths (const juce::Array<juce::File>& files, const juce::File& base)
{
    juce::StringArray paths;

    // Backslashes become "/", so "sub\a.vlmp" and "sub/a.vlmp" compare equal on every platform.
    for (const auto& file : files)
        paths.add (file.getRelativePathFrom (base).replaceCharacter ('\\', '/'));

    return paths;
}
