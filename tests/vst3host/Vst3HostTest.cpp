// Loads the built VST3 bundle through JUCE's own VST3 hosting classes, as a
// real host would, and checks what the host sees and hears.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>

// After JUCE's headers: Xlib's macros clash with JUCE's names.
#include <X11/Xlib.h>
#undef KeyPress

namespace
{
    juce::String bundlePath;

    // The instrument's base folders for the whole run: the plug-in runs in this
    // process, so it reads the same environment.
    const juce::File baseFolders = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getNonexistentChildFile ("vellumbra-vst3-host", {}, false);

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

namespace
{
    /** A mono 16-bit WAV file of a 220 Hz sawtooth, unlike the built-in sample. */
    void writeSawtoothWav (const juce::File& file)
    {
        constexpr int rate = 48000, frames = 48000;
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt (36 + frames * 2);
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);             // PCM
        out.writeShort (1);             // one channel
        out.writeInt (rate);
        out.writeInt (rate * 2);
        out.writeShort (2);
        out.writeShort (16);
        out.write ("data", 4);
        out.writeInt (frames * 2);

        for (int i = 0; i < frames; ++i)
            out.writeShort ((short) (20000.0 * (std::fmod (220.0 * i / rate, 1.0) - 0.5)));

        file.getParentDirectory().createDirectory();
        file.replaceWithData (out.getData(), out.getDataSize());
    }

    /** Prepares the plug-in and renders one held note at 48 kHz. */
    juce::AudioBuffer<float> renderNote (juce::AudioPluginInstance& plugin)
    {
        plugin.setPlayConfigDetails (0, 2, 48000.0, 512);
        plugin.prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> output (2, 512 * 20), block (2, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 110), 0);

        for (int start = 0; start < output.getNumSamples(); start += 512)
        {
            block.clear();
            plugin.processBlock (block, midi);
            midi.clear();
            output.copyFrom (0, start, block, 0, 0, 512);
            output.copyFrom (1, start, block, 1, 0, 512);
        }

        plugin.releaseResources();
        return output;
    }

    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        auto largest = 0.0f;

        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = juce::jmax (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

        return largest;
    }
}

TEST (Vst3Host, AStateSavedByTheHostComesBackWithItsSample)
{
    // A first instance starts with a factory preset whose sample is a file
    // beside it, with the effects off so the sample is heard plainly.
    const auto factoryFolder = baseFolders.getChildFile ("common/Quill Marsh/Vellumbra/Factory Presets");
    writeSawtoothWav (factoryFolder.getChildFile ("Samples/saw.wav"));
    factoryFolder.getChildFile ("Bass - 303 Wobnik.vlmp").replaceWithText (
        "<PARAMS sampleRel=\"Samples/saw.wav\"><PARAM id=\"allFx\" value=\"0\"/></PARAMS>");

    juce::PluginDescription description;
    auto original = loadPlugin (description);
    ASSERT_NE (original, nullptr);
    const auto heard = renderNote (*original);
    ASSERT_GT (heard.getMagnitude (0, heard.getNumSamples()), 0.05f);

    juce::MemoryBlock state;
    original->getStateInformation (state);
    original.reset();

    // With the files gone, a new instance plays something else until the
    // host gives it the saved state, which carries the sample inside it.
    factoryFolder.getParentDirectory().deleteRecursively();

    auto unrestored = loadPlugin (description);
    ASSERT_NE (unrestored, nullptr);
    EXPECT_GT (largestDifference (heard, renderNote (*unrestored)), 0.1f);

    auto restored = loadPlugin (description);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_LT (largestDifference (heard, renderNote (*restored)), 1.0e-3f);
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

namespace
{
    /** What the host learns of its parameters: gestures and changes. */
    struct HostParameterRecorder  : public juce::AudioProcessorListener
    {
        juce::StringArray events;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override  { events.add ("v" + juce::String (index)); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.add ("b" + juce::String (index)); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override   { events.add ("e" + juce::String (index)); }
    };

    /** Runs xdotool with the given arguments and waits for it. */
    bool xdotool (const juce::String& arguments)
    {
        juce::ChildProcess process;
        return process.start ("xdotool " + arguments) && process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
    }

    void runMessageLoop (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    float peakOfBlocks (juce::AudioPluginInstance& plugin, int blocks)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        auto peak = 0.0f;

        for (int i = 0; i < blocks; ++i)
        {
            buffer.clear();
            plugin.processBlock (buffer, midi);
            peak = juce::jmax (peak, buffer.getMagnitude (0, 0, 512));
        }

        return peak;
    }
}

// Real X clicks in the plug-in's own editor window, which the host only
// embeds: the one way to cross the window boundary between host and plug-in.
// Needs a display (CTest runs it under xvfb-run).
TEST (Vst3HostWindow, AClickInTheEditorReachesTheHostsParameterAndAKeyPlays)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    // JUCE installs its X error handlers only inside an application; a
    // harmless error (a missing atom, say) must not end this program.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    juce::PluginDescription description;
    auto plugin = loadPlugin (description);
    ASSERT_NE (plugin, nullptr);
    plugin->setPlayConfigDetails (0, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);

    const auto& parameters = plugin->getParameters();
    auto* allFx = parameters[35];
    ASSERT_EQ (allFx->getName (100), "All FX");
    allFx->setValueNotifyingHost (1.0f);

    HostParameterRecorder recorder;
    plugin->addListener (&recorder);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (juce::ComponentPeer::windowHasDropShadow);
    editor->setVisible (true);
    editor->toFront (true);
    runMessageLoop (1500);

    // The All FX button at design (634, 104); the editor opens at 100 %.
    const auto origin = editor->getScreenPosition();
    ASSERT_TRUE (xdotool ("mousemove --sync " + juce::String (origin.x + 634) + " " + juce::String (origin.y + 104) + " click 1"));

    for (int i = 0; i < 40 && allFx->getValue() > 0.5f; ++i)
        runMessageLoop (50);

    EXPECT_LT (allFx->getValue(), 0.5f);
    EXPECT_TRUE (recorder.events.contains ("b35")) << recorder.events.joinIntoString (" ");
    EXPECT_TRUE (recorder.events.contains ("e35")) << recorder.events.joinIntoString (" ");

    // Hold a key of the drawn keyboard (note 60): the next blocks sound.
    const auto quiet = peakOfBlocks (*plugin, 4);
    ASSERT_TRUE (xdotool ("mousemove --sync " + juce::String (origin.x + 176) + " " + juce::String (origin.y + 490) + " mousedown 1"));
    runMessageLoop (300);
    const auto playing = peakOfBlocks (*plugin, 8);
    xdotool ("mouseup 1");
    runMessageLoop (200);

    EXPECT_LT (quiet, 0.01f);
    EXPECT_GT (playing, 0.05f);

    plugin->removeListener (&recorder);
    editor.reset();
    plugin->releaseResources();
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
    setenv ("VELLUMBRA_DOCUMENTS_DIR", baseFolders.getChildFile ("documents").getFullPathName().toRawUTF8(), 1);
    setenv ("VELLUMBRA_COMMON_DATA_DIR", baseFolders.getChildFile ("common").getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI juce;
    const auto result = RUN_ALL_TESTS();
    baseFolders.deleteRecursively();
    return result;
}
