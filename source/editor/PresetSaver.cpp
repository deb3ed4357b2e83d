/*
 * Builds and writes preset files from the processor's live state. createPresetTree copies the
 * parameter tree and drops the pitch-bend child and every root property outside
 * getPresetRootProperties. It then sets the sample path, preset name and skin, and lets the
 * processor write its sample into the tree. When the tree still holds no embedded sample data and
 * the path names an absolute regular file, placeSampleCopy puts the sample into a "Samples" folder
 * beside the preset, and the tree records that relative location. savePreset turns the tree into
 * XML, while canQuickSaveTo and withPresetExtension decide which file is written.
 */
#include "PresetSaver.h"

#include "processor/UntrustedFile.h"
#include "processor/sample/SampleFileReader.h"
#include "processor/state/StateTree.h"

namespace
{
    using namespace StateTree;

    // How many numbered names are tried for a sample copy before giving up.
    constexpr int maxCopyNames = 1000;

    // Number 1 and below give the file itself. From 2 on, the number goes before the extension, so
    // "pad.wav" with 3 becomes "pad (3).wav".
    juce::File numberedSibling (const juce::File& file, int number)
    {
        if (number < 2)
            return file;

        return file.getSiblingFile (file.getFileNameWithoutExtension() + " (" + juce::String (number) + ")"
                                        + file.getFileExtension());
    }

    void removeOtherRootProperties (juce::ValueTree& tree)
    {
        const auto& kept = PresetSaver::getPresetRootProperties();

        // Counts down because removing a property shifts the indices of those after it. Only root
        // properties are touched; child trees stay.
        for (int i = tree.getNumProperties(); --i >= 0;)
        {
            const auto name = tree.getPropertyName (i);

            if (! kept.contains (name.toString()))
                tree.removeProperty (name, nullptr);
        }
    }
}

const juce::StringArray& PresetSaver::getPresetRootProperties()
{
    static const juce::StringArray names { Keys::presetName.toString(), Keys::samplePath.toString(),
                                           Keys::skin.toString(), Keys::sampleDataEnc.toString(),
                                           Keys::sampleDataName.toString(), Keys::sampleRel.toString(),
                                           Keys::sampleRootOffset.toString() };
    return names;
}

juce::String PresetSaver::placeSampleCopy (const juce::File& sample, const juce::File& samplesFolder)
{
    const auto firstChoice = samplesFolder.getChildFile (sample.getFileName());

    // Tries "pad.wav", "pad (2).wav" and so on, up to maxCopyNames names. When every name is taken
    // by a different file or by a folder, the result is empty.
    for (int number = 1; number <= maxCopyNames; ++number)
    {
        const auto target = numberedSibling (firstChoice, number);

        if (target.existsAsFile())
        {
            // The content comparison reads no more than a sample file may hold.
            if (UntrustedFile::haveSameContent (target, sample, SampleFileReader::maxFileBytes))
                return target.getFileName();

            continue;
        }

        if (target.exists())
            continue;   // a folder of that name

        // A failed copy returns empty at once instead of moving on to the next name.
        return UntrustedFile::copyTo (sample, target, SampleFileReader::maxFileBytes) ? target.getFileName() : juce::String();
    }

    return {};
}

juce::ValueTree PresetSaver::createPresetTree (VellumbraAudioProcessor& processor, const juce::File& presetFile)
{
    auto tree = processor.valueTreeState.copyState();

    // A preset never stores the pitch bend.
    tree.removeChild (tree.getChildWithProperty (Keys::id, "pbend"), nullptr);
    // Runs before the properties below are set, so those are not stripped. Kept root properties
    // that the live state already held stay in the copy.
    removeOtherRootProperties (tree);

    const auto samplePath = processor.samplePath.get();
    tree.setProperty (Keys::samplePath, samplePath, nullptr);
    tree.setProperty (Keys::presetName, presetFile.getFileNameWithoutExtension(), nullptr);
    tree.setProperty (Keys::skin, juce::String (processor.skinName), nullptr);

    processor.writeSampleToTree (tree);

    // A copy beside the preset is made only when writeSampleToTree left no embedded data and a
    // path is set.
    if (! tree.hasProperty (Keys::sampleDataEnc) && samplePath.isNotEmpty())
    {
        const juce::File sample (samplePath);

        if (juce::File::isAbsolutePath (samplePath) && UntrustedFile::isRegularFile (sample))
        {
            const auto samplesFolder = presetFile.getParentDirectory().getChildFile (samplesFolderName);
            samplesFolder.createDirectory();
            const auto copyName = placeSampleCopy (sample, samplesFolder);

            // The stored path always uses "/" and is relative to the preset's folder, e.g.
            // "Samples/pad (2).wav".
            if (copyName.isNotEmpty())
                tree.setProperty (Keys::sampleRel, juce::String (samplesFolderName) + "/" + copyName, nullptr);
        }
    }

    return tree;
}

bool PresetSaver::savePreset (VellumbraAudioProcessor& processor, const juce::File& presetFile)
{
    // createXml may give null, in which case nothing is written and the result is false.
    const auto xml = createPresetTree (processor, presetFile).createXml();

    // writeTo writes a temporary file and moves it into place, so a failed
    // write leaves an older preset of that name whole.
    return xml != nullptr && xml->writeTo (presetFile);
}

bool PresetSaver::canQuickSaveTo (const juce::File& file)
{
    return file != juce::File()
        && file.existsAsFile()
        && file.getFileExtension().equalsIgnoreCase (presetExtension)
        && ! file.isAChildOf (PresetLibrary::getFactoryPresetFolder());
}

juce::File PresetSaver::withPresetExtension (const juce::File& file)
{
    // Compares the whole file name: "bass" becomes "bass.vlmp", "bass.VLMP" stays, and "bass.txt"
    // becomes "bass.txt.vlmp". An empty File stays empty.
    if (file == juce::File() || file.getFileName().endsWithIgnoreCase (presetExtension))
        return file;

    return file.getSiblingFile (file.getFileName() + presetExtension);
}
