// Loads the built VST3 bundle through JUCE's own VST3 hosting classes, as a
// real host would, and checks what the host sees and hears.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
    juce::String bundlePath;

    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::PluginDescription& description)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundlePath);

        if (types.isEmpty())
            return {};

        description = *types[0];
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }
}

TEST (Vst3Host, TheBundleDescribesTheInstrument)
{
    juce::PluginDescription description;
    auto plugin = loadPlugin (description);
    ASSERT_NE (plugin, nullptr) << "could not load " << bundlePath;

    EXPECT_EQ (description.name, "Vellumbra");
    EXPECT_EQ (description.manufacturerName, "Quill Marsh");
    EXPECT_EQ (description.version, "0.54.0");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_TRUE (description.category.contains ("Instrument")) << description.category;
    EXPECT_TRUE (description.category.contains ("Synth")) << description.category;
}

TEST (Vst3Host, ListsTheThirtyNineParametersAndTheHostsBypass)
{
    juce::PluginDescription description;
    auto plugin = loadPlugin (description);
    ASSERT_NE (plugin, nullptr);

    const juce::StringArray expected { "Attack", "Decay", "Sustain", "Release", "Glide", "Tune", "Mono",
        "Velocity", "Infinite Loop", "Doubler Mode", "FD Manual", "FD Width", "FD Speed", "FD Regen",
        "FD Mix", "FD Power", "Delay Time", "Delay Feedback", "Delay Mix", "Delay Power", "Delay Sync",
        "Reverb Size", "Reverb Damp", "Reverb Mix", "Reverb Power", "Wobble Rate", "Wobble Depth",
        "Wobble Delay", "Wobble Power", "Wobble Sync", "Sat Drive", "Sat Tone", "Sat Mix", "Sat Power",
        "Smash", "All FX", "Preamp", "Cutoff", "Pitch Bend" };

    // The 39 come first in their order, then the wrapper's bypass. After them
    // the wrapper lists its stand-ins for MIDI controllers, through which VST3
    // hosts deliver the controllers the instrument listens to.
    const auto& parameters = plugin->getParameters();
    ASSERT_GT (parameters.size(), expected.size());

    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (parameters[i]->getName (100), expected[i]) << i;

    ASSERT_NE (plugin->getBypassParameter(), nullptr);
    EXPECT_EQ (plugin->getBypassParameter(), parameters[expected.size()]);

    for (int i = expected.size() + 1; i < parameters.size(); ++i)
        EXPECT_TRUE (parameters[i]->getName (100).startsWith ("MIDI CC")) << i << " " << parameters[i]->getName (100);
}

TEST (Vst3Host, PlaysANote)
{
    juce::PluginDescription description;
    auto plugin = loadPlugin (description);
    ASSERT_NE (plugin, nullptr);

    plugin->setPlayConfigDetails (0, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), 0);
    auto peak = 0.0f;

    for (int block = 0; block < 40; ++block)
    {
        buffer.clear();
        plugin->processBlock (buffer, midi);
        midi.clear();
        peak = juce::jmax (peak, buffer.getMagnitude (0, 0, 512), buffer.getMagnitude (1, 0, 512));
    }

    plugin->releaseResources();
    EXPECT_GT (peak, 0.05f);
    EXPECT_LE (peak, 0.98f);
}

TEST (Vst3Host, OpensTheInstrumentsOwnEditor)
{
    juce::PluginDescription description;
    auto plugin = loadPlugin (description);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    // The host's window takes the size of the instrument's own editor, not
    // that of a generic parameter list.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 700);
    EXPECT_EQ (editor->getHeight(), 540);
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <path of Vellumbra.vst3>\n", argv[0]);
        return 2;
    }

    bundlePath = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).getFullPathName();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
