#pragma once

#include "processor/VellumbraAudioProcessor.h"

/**
    Writes the instrument's current sound as a preset file (".vlmp"): the
    parameter values without the pitch bend, the sample (embedded when it is
    short enough, else as a path with a copy beside the preset) and the skin.

    The zoom and every other property of the live tree that a preset file
    does not hold stay out of the file: a preset is a sound, not a window.
*/
struct PresetSaver
{
    static constexpr const char* presetExtension = ".vlmp";
    static constexpr const char* samplesFolderName = "Samples";

    /** The root properties a preset file may hold; everything else is left out. */
    static const juce::StringArray& getPresetRootProperties();

    /** The tree a preset file of that name holds, including the copy of a sample file. */
    static juce::ValueTree createPresetTree (VellumbraAudioProcessor& processor, const juce::File& presetFile);

    /**
        Writes the preset file; true only when it was written whole. A write that
        fails leaves an older file of that name as it was.
    */
    static bool savePreset (VellumbraAudioProcessor& processor, const juce::File& presetFile);

    /**
        Puts sample into samplesFolder and returns the file name it has there:
        an identical file already there is used as it is, and a different one
        is never replaced; the copy then goes to a free name beside it
        ("pad (2).wav"). An empty string when no place could be found or
        the sample could not be copied.
    */
    static juce::String placeSampleCopy (const juce::File& sample, const juce::File& samplesFolder);

    /**
        True when a quick save may overwrite file without asking: an existing
        ".vlmp" file that is not a factory preset. Anything else (a factory
        preset, a folder that has gone, a path of any other kind that a
        restored state may hold) goes through the save chooser.
    */
    static bool canQuickSaveTo (const juce::File& file);

    /** The file with ".vlmp" appended when its name does not end in it (in any case). */
    static juce::File withPresetExtension (const juce::File& file);
};
