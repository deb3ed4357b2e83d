// The processor's state block and the sample carried inside it.

#include "VellumbraAudioProcessor.h"

#include "UntrustedFile.h"
#include "state/EmbeddedSample.h"
#include "state/StateTree.h"
#include "state/UntrustedXml.h"

namespace
{
    using namespace StateTree;

    /**
        The XML inside a state block ("VC2!", the text length, the text, a zero
        byte), or nullptr when the block is not one or its text is refused.
    */
    std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes)
    {
        constexpr juce::uint32 magic = 0x21324356;   // "VC2!" read little-endian

        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
            return {};

        const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        // The length field is only a claim: the text is what is actually there.
        if (textLength <= 0
             || ! UntrustedXml::isSafeToParse (static_cast<const char*> (data) + 8,
                                               (size_t) juce::jmin (sizeInBytes - 8, textLength)))
            return {};

        return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    }

    /** True for a relative path that names something below the folder it is taken from. */
    bool staysInsideFolder (const juce::String& relativePath)
    {
        if (relativePath.isEmpty() || juce::File::isAbsolutePath (relativePath))
            return false;

        juce::StringArray parts;
        parts.addTokens (relativePath, "/\\", {});
        return ! parts.contains ("..");
    }

    /** The file a stored path names; none for an empty or relative path, which name no file here. */
    juce::File fileFromStoredPath (const juce::String& path)
    {
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }
}

//==============================================================================
void VellumbraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto tree = [this]
    {
        const juce::ScopedLock lock (stateTreeLock);
        return valueTreeState.copyState();
    }();

    tree.setProperty (Keys::presetName, presetName.get(), nullptr);
    tree.setProperty (Keys::samplePath, samplePath.get(), nullptr);
    tree.setProperty (Keys::guiScale, (double) guiScale.load(), nullptr);
    tree.setProperty (Keys::presetFile, presetFile.get().getFullPathName(), nullptr);
    tree.setProperty (Keys::skin, skinName.get(), nullptr);
    writeSampleToTree (tree);

    if (const auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void VellumbraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateBlock (data, sizeInBytes);

    if (xml == nullptr)
        return;

    // Any root element is taken as the state tree, whatever its name.
    const auto tree = UntrustedXml::toValueTree (*xml);

    if (! tree.isValid())
        return;

    // The live tree gets everything but the load-only keys, so the embedded
    // sample is not copied along with every later copyState.
    auto liveCopy = tree.createCopy();
    stripLoadOnlyProperties (liveCopy);
    removeUnusableParameterValues (liveCopy);
    {
        const juce::ScopedLock lock (stateTreeLock);
        valueTreeState.replaceState (liveCopy);
        snapSwitchParameters();
    }


    presetName = tree.getProperty (Keys::presetName, "init").toString();
    guiScale.store (snapGuiScale ((float) (double) tree.getProperty (Keys::guiScale, 1.0)));
    readSampleFromTree (tree, {});
    skinName = tree.getProperty (Keys::skin).toString();
    ++skinChangeCounter;
    presetFile = fileFromStoredPath (tree.getProperty (Keys::presetFile).toString());
    presetModified.store (false);
}

void VellumbraAudioProcessor::snapSwitchParameters()
{
    // An on/off parameter keeps whatever value a host last gave it (0.31,
    // say), and the value-tree state leaves a switch alone when its restored
    // position equals the current one; so after a restore each switch is set
    // to exactly the 0 or 1 that the audio code reads, and the host told.
    for (auto* parameter : getParameters())
    {
        if (auto* onOff = dynamic_cast<juce::AudioParameterBool*> (parameter))
        {
            const auto value = isSwitchOn (valueTreeState.getRawParameterValue (onOff->getParameterID())->load()) ? 1.0f : 0.0f;

            if (parameter->getValue() != value)
                onOff->setValueNotifyingHost (value);
        }
    }
}

//==============================================================================
void VellumbraAudioProcessor::writeSampleToTree (juce::ValueTree& tree)
{
    removeSampleProperties (tree);

    // While samplePath names a missing file, the sample still playing is not
    // the one the project holds: embedded, it would be restored ahead of that
    // file, and the file would never play again once it is back.
    if (missingSampleVersion.load() == sampleVersion.load())
        return;

    const juce::ScopedLock cacheLock (sampleCacheLock);

    if (cachedTextVersion == sampleVersion.load() && cachedSampleText.isNotEmpty())
    {
        setCachedSampleProperties (tree);
        return;
    }

    PlayableSample::Ptr sample;
    juce::String name;
    int version = 0, rootOffset = 0;

    {
        // Only a reference is taken here: the audio thread, which takes this
        // lock for every span it renders, never waits for the encoding.
        const juce::ScopedLock lock (sampleLock);
        sample = playableSample;
        name = sampleName.get();
        version = sampleVersion.load();
        rootOffset = rootNoteOffset.load();
    }

    if (! EmbeddedSample::canEmbed (sample->getLength(), sample->sourceSampleRate))
        return;

    // A stream that could not be written is not tried again until the sample changes.
    if (cachedFlacVersion != version)
    {
        cachedFlac = EmbeddedSample::encodeFlac (sample->sampleBuffer, sample->getLength(), sample->sourceSampleRate);
        cachedFlacVersion = version;
    }

    // The last reference to a sample replaced meanwhile goes here, off the audio thread.
    sample.reset();

    if (cachedFlac.isEmpty())
        return;

    cachedSampleText = EmbeddedSample::encipherToText (cachedFlac);
    cachedSampleName = name;
    cachedSampleRootOffset = makeRootOffsetText (rootOffset, cachedSampleText);
    cachedTextVersion = version;

    setCachedSampleProperties (tree);
}

void VellumbraAudioProcessor::setCachedSampleProperties (juce::ValueTree& tree) const
{
    tree.setProperty (Keys::sampleDataEnc, cachedSampleText, nullptr);
    tree.setProperty (Keys::sampleDataName, cachedSampleName, nullptr);
    tree.setProperty (Keys::sampleRootOffset, cachedSampleRootOffset, nullptr);
}

void VellumbraAudioProcessor::readSampleFromTree (const juce::ValueTree& tree, const juce::File& baseFolder)
{
    const auto name = tree.getProperty (Keys::sampleDataName, "sample").toString();

    const auto loadEmbedded = [&] (const juce::Identifier& key, bool enciphered)
    {
        const auto text = tree.getProperty (key).toString();
        juce::MemoryBlock flac;

        // A block without the root offset (all older ones) keeps the meaning
        // it always had: the sample sounds at its own pitch on note 48.
        return text.isNotEmpty()
            && EmbeddedSample::decodeText (text, enciphered, flac)
            && loadSampleFromFlacData (flac, name, readRootOffset (tree, text).value_or (12));
    };

    if (loadEmbedded (Keys::sampleDataEnc, true) || loadEmbedded (Keys::sampleData, false))
    {
        samplePath = tree.getProperty (Keys::samplePath).toString();
        return;
    }

    // A stored path that names an existing file ends the search, even when
    // the file does not load.
    const auto storedPath = tree.getProperty (Keys::samplePath).toString();
    const auto storedFile = fileFromStoredPath (storedPath);

    if (UntrustedFile::isRegularFile (storedFile))
    {
        loadSampleFile (storedFile);
        return;
    }

    // The writer only ever stores "Samples/<name>": a relative path that
    // leads out of the preset's folder (or is no relative path) is not followed.
    const auto relativePath = tree.getProperty (Keys::sampleRel).toString();

    if (baseFolder != juce::File() && staysInsideFolder (relativePath))
    {
        const auto file = baseFolder.getChildFile (relativePath);

        if (file.isAChildOf (baseFolder) && UntrustedFile::isRegularFile (file) && loadSampleFile (file))
            return;
    }

    // A file that is not there (on a drive not mounted, in a folder since
    // renamed) is still the project's sample: its path goes into every later
    // save, so that the project plays it again once it is back. The sample
    // that was playing goes on playing meanwhile.
    if (storedFile != juce::File() && ! storedFile.exists())
    {
        juce::String replacedPath;   // released after the lock

        {
            // With the version, under the lock that installs take, so that a
            // sample loaded meanwhile is never taken for the missing one.
            const juce::ScopedLock lock (sampleLock);
            replacedPath = samplePath.exchange (storedPath);
            missingSampleVersion.store (sampleVersion.load());
        }
    }
}

bool VellumbraAudioProcessor::loadSampleFromFlacData (const juce::MemoryBlock& flacData, const juce::String& name,
                                                      int rootOffset)
{
    auto decoded = EmbeddedSample::decodeFlac (flacData);

    if (! decoded.has_value())
        return false;

    // The data are a sample prepared when it was first loaded: no channel
    // repair, and neither samplePath nor presetModified change here.
    return prepareAndInstallSample (std::move (decoded->sample), decoded->sampleRate, { name, rootOffset, {}, true });
}
