#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <map>

/**
    A fresh temporary pair of base folders (documents and common application
    data) that the instrument's folder layer uses while an object of this
    class lives; the previous ones come back, and the folders are deleted,
    when it goes.
*/
class TemporaryPresetFolders
{
public:
    TemporaryPresetFolders();
    ~TemporaryPresetFolders();

    juce::File getFactoryFolder() const;    // "Factory Presets", not made until something is written there
    juce::File getUserFolder() const;       // "Vellumbra Presets", likewise

    /** Writes a preset file below folder (making folders as needed) and returns it. */
    static juce::File writePreset (const juce::File& file, const std::map<juce::String, float>& values = {},
                                   const juce::String& skin = {}, const juce::StringPairArray& extraAttributes = {});

    /** Writes a file of the given text, making folders as needed. */
    static juce::File writeText (const juce::File& file, const juce::String& text);

    /** The paths of files relative to base, with "/" as separator. */
    static juce::StringArray relativePaths (const juce::Array<juce::File>& files, const juce::File& base);

    const juce::File root;

private:
    juce::String previousDocuments, previousCommonData;

    JUCE_DECLARE_NON_COPYABLE (TemporaryPresetFolders)
};
