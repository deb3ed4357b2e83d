// The processor's side of the preset library: applying and stepping presets,
// and the preset requests that MIDI hands over to the message thread.

#include "VellumbraAudioProcessor.h"

#include "state/StateTree.h"
#include "state/UntrustedXml.h"

namespace
{
    using namespace StateTree;

    /** The tree of a preset file, or an invalid tree when it cannot be read or parsed. */
    juce::ValueTree readPresetTree (const juce::File& file)
    {
        // The root element's name is not looked at.
        if (const auto xml = UntrustedXml::parseFile (file))
            return UntrustedXml::toValueTree (*xml);

        return {};
    }

    float getDefaultValue (const juce::RangedAudioParameter& parameter)
    {
        const auto& range = parameter.getNormalisableRange();
        return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue())));
    }

    /** A value the parameter can hold: in range, on its steps, and unchanged by a round trip. */
    float legalise (const juce::RangedAudioParameter& parameter, float value)
    {
        const auto& range = parameter.getNormalisableRange();
        const auto normalised = range.convertTo0to1 (range.snapToLegalValue (value));
        return range.snapToLegalValue (range.convertFrom0to1 (normalised));
    }
}

//==============================================================================
void VellumbraAudioProcessor::applyPresetValues (const juce::ValueTree& preset)
{
    {
        // The live tree is written here while a host may be saving the state
        // on another thread (see getStateInformation).
        const juce::ScopedLock lock (stateTreeLock);
        applyPresetValuesToLiveTree (preset);
    }

    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails::getDefaultFlags());
}

void VellumbraAudioProcessor::applyPresetValuesToLiveTree (const juce::ValueTree& preset)
{
    for (auto* hostParameter : getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (hostParameter);

        if (parameter == nullptr)
            continue;

        const auto& id = parameter->getParameterID();
        const auto entry = preset.getChildWithProperty (Keys::id, id);
        const auto stored = entry.isValid() ? readParameterValue (entry) : std::nullopt;
        const auto value = legalise (*parameter, stored.value_or (getDefaultValue (*parameter)));

        // The raw value first: when the live tree then changes, the value-tree
        // state finds nothing new and calls no parameter listener, so the
        // preset does not mark itself as modified.
        valueTreeState.getRawParameterValue (id)->exchange (value);

        const auto& range = parameter->getNormalisableRange();
        parameter->setValue (range.convertTo0to1 (range.snapToLegalValue (value)));

        auto liveEntry = valueTreeState.state.getChildWithProperty (Keys::id, id);

        if (liveEntry.isValid())
            liveEntry.setProperty (Keys::value, (double) value, nullptr);
    }
}

bool VellumbraAudioProcessor::loadPresetFile (const juce::File& file, bool isFactoryPreset)
{
    const auto preset = readPresetTree (file);

    if (! preset.isValid())
        return false;

    applyPresetValues (preset);
    skinName = preset.getProperty (Keys::skin).toString();
    ++skinChangeCounter;
    presetName = file.getFileNameWithoutExtension();

    // A factory preset is never the target of a quick save.
    presetFile = isFactoryPreset ? juce::File() : file;

    // A preset whose sample cannot be restored still loads, keeping the current sample.
    readSampleFromTree (preset, file.getParentDirectory());

    // After the sample: loading one from a file marks the preset as modified.
    presetModified.exchange (false);
    return true;
}

void VellumbraAudioProcessor::loadDefaultPreset()
{
    const auto factoryFolder = getFactoryPresetFolder();
    auto file = PresetLibrary::findPresetByName (factoryFolder, PresetLibrary::defaultPresetName);

    if (! file.existsAsFile())
        file = PresetLibrary::findFirstPreset (factoryFolder);

    if (! file.existsAsFile() || ! loadPresetFile (file, true))
        return;

    // -1 when the list skips it (a default preset inside a "Samples" folder).
    auto index = -1;
    const auto list = getPresetList();

    for (int i = 0; i < list.size() && index < 0; ++i)
        if (list.getReference (i).getFullPathName() == file.getFullPathName())
            index = i;

    currentPresetIndex.exchange (index);
}

bool VellumbraAudioProcessor::loadPresetByIndex (int index, int direction)
{
    return loadPresetFromList (getPresetList(), index, direction);
}

bool VellumbraAudioProcessor::loadPresetFromList (const juce::Array<juce::File>& list, int index, int direction)
{
    const auto numPresets = list.size();

    if (numPresets == 0)
        return false;

    auto i = index < 0 ? 0 : juce::jmin (index, numPresets - 1);

    for (int attempt = 0; attempt < numPresets; ++attempt)
    {
        const auto& file = list.getReference (i);

        if (loadPresetFile (file, file.isAChildOf (getFactoryPresetFolder())))
        {
            currentPresetIndex.exchange (i);
            return true;
        }

        i = direction < 0 ? (i + numPresets - 1) % numPresets
                          : (i + 1) % numPresets;
    }

    return false;
}

bool VellumbraAudioProcessor::stepPreset (int delta)
{
    const auto list = getPresetList();
    const auto numPresets = (juce::int64) list.size();

    if (numPresets == 0)
        return false;

    // From no preset, one step forwards reaches the first entry and one step
    // backwards the last.
    const auto current = currentPresetIndex.load();
    const auto base = current >= 0 ? current : (delta < 0 ? 0 : -1);
    auto target = ((juce::int64) base + delta) % numPresets;

    if (target < 0)
        target += numPresets;

    return loadPresetFromList (list, (int) target, delta < 0 ? -1 : 1);
}

void VellumbraAudioProcessor::timerCallback()
{
    if (pendingProgram.load() >= 0 || pendingPresetStep.load() != 0)
        servePresetRequests();
}

void VellumbraAudioProcessor::servePresetRequests()
{
    // A program change is served first; only the newest one counts, while
    // steps add up between two updates.
    const auto program = pendingProgram.exchange (-1);

    if (program >= 0)
    {
        const auto list = getPresetList();
        const auto numPresets = list.size();

        if (numPresets > 0 && juce::jmin (program, numPresets - 1) != currentPresetIndex.load())
            loadPresetFromList (list, program, 1);
    }

    const auto steps = pendingPresetStep.exchange (0);

    if (steps != 0)
        stepPreset (steps);
}
