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

TEST (Vst3Host, APluckFadesOverItsReleaseInsteadOfStopping)
{
    juce::PluginDescription description;
    auto plugin = loadPlugin (description);
    ASSERT_NE (plugin, nullptr);

    // A pluck: no sustain, a 600 ms decay, a 200 ms release, no effects. The
    // host sets the parameters as an automation lane would.
    const auto setParameter = [&plugin] (const juce::String& name, float normalised)
    {
        for (auto* parameter : plugin->getParameters())
            if (parameter->getName (100) == name)
                return parameter->setValue (normalised);

        FAIL() << "no parameter " << name;
    };

    setParameter ("Sustain", 0.0f);
    setParameter ("Decay", juce::NormalisableRange<float> (1.0f, 4000.0f, 0.0f, 0.3f).convertTo0to1 (600.0f));
    setParameter ("Release", juce::NormalisableRange<float> (1.0f, 8000.0f, 0.0f, 0.3f).convertTo0to1 (200.0f));
    setParameter ("All FX", 0.0f);

    plugin->setPlayConfigDetails (0, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);

    // The key goes up 100 ms into the decay, inside a block.
    constexpr int blocks = 40, noteOnAt = 512, noteOffAt = noteOnAt + 4800 + 100;
    juce::AudioBuffer<float> output (2, 512 * blocks), block (2, 512);

    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        const auto start = b * 512;

        if (noteOnAt >= start && noteOnAt < start + 512)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), noteOnAt - start);
        if (noteOffAt >= start && noteOffAt < start + 512)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), noteOffAt - start);

        block.clear();
        plugin->processBlock (block, midi);
        output.copyFrom (0, start, block, 0, 0, 512);
        output.copyFrom (1, start, block, 1, 0, 512);
    }

    plugin->releaseResources();

    // The level in 2 ms windows falls along the release, without a step:
    // no window in its first 120 ms is below a sixth of the level at the
    // note-off, and halfway through it is about half.
    constexpr int window = 96;
    const auto levelAt = [&output] (int start) { return output.getRMSLevel (0, start, window); };
    const auto atNoteOff = levelAt (noteOffAt - window);
    ASSERT_GT (atNoteOff, 0.02f);

    for (int start = noteOffAt; start < noteOffAt + 120 * 48; start += window)
        EXPECT_GT (levelAt (start), atNoteOff / 6.0f) << (start - noteOffAt) / 48 << " ms after the note-off";

    EXPECT_NEAR (levelAt (noteOffAt + 100 * 48 - window / 2), 0.5f * atNoteOff, 0.15f * atNoteOff);
    EXPECT_LT (levelAt (noteOffAt + 240 * 48), 0.02f * atNoteOff);
}

TEST (Vst3Host, MiddleCIsInTuneWithoutClicksAtOddRatesAndBlockSizes)
{
    // What a user's machine may run: low and very high rates, blocks of any
    // length. Middle C on the built-in sample, effects off, held then released.
    struct Case { double rate; int blockSize; };
    const Case cases[] = { { 22050.0, 7 }, { 44100.0, 1 }, { 96000.0, 333 }, { 192000.0, 64 }, { 384000.0, 2048 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, blocks of " << c.blockSize);
        juce::PluginDescription description;
        auto plugin = loadPlugin (description);
        ASSERT_NE (plugin, nullptr);

        for (auto* parameter : plugin->getParameters())
            if (parameter->getName (100) == "All FX")
                parameter->setValue (0.0f);

        plugin->setPlayConfigDetails (0, 2, c.rate, c.blockSize);
        plugin->prepareToPlay (c.rate, c.blockSize);

        const auto total = (int) (c.rate * 1.2), noteOffAt = (int) (c.rate * 0.8);
        juce::AudioBuffer<float> output (2, total), block (2, c.blockSize);

        for (int start = 0; start < total; start += c.blockSize)
        {
            const auto length = juce::jmin (c.blockSize, total - start);
            juce::MidiBuffer midi;

            if (start == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), 0);
            if (noteOffAt >= start && noteOffAt < start + length)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), noteOffAt - start);

            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, length);
            view.clear();
            plugin->processBlock (view, midi);
            output.copyFrom (0, start, view, 0, 0, length);
            output.copyFrom (1, start, view, 1, 0, length);
        }

        plugin->releaseResources();

        auto largestStep = 0.0f;
        const auto* left = output.getReadPointer (0);

        for (int i = 0; i < total; ++i)
        {
            ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (output.getSample (1, i))) << "sample " << i;

            if (i > 0)
                largestStep = juce::jmax (largestStep, std::abs (left[i] - left[i - 1]));
        }

        const auto peak = output.getMagnitude (0, total);
        EXPECT_GT (peak, 0.05f);
        EXPECT_LE (peak, 0.98f);

        // A 261.6 Hz tone moves at most 2 pi f / rate of its peak per sample;
        // a click is a step far larger than that.
        const auto smoothStep = (float) (juce::MathConstants<double>::twoPi * 261.63 / c.rate) * peak;
        EXPECT_LT (largestStep, 4.0f * smoothStep + 0.002f);

        // The period from the autocorrelation of a steady stretch.
        const auto from = (int) (c.rate * 0.3), length = (int) (c.rate * 0.2);
        const auto correlation = [&] (int lag)
        {
            double sum = 0.0;
            for (int i = from; i < from + length; ++i)
                sum += (double) left[i] * left[i + lag];
            return sum;
        };

        auto bestLag = 0;
        auto best = 0.0;

        for (int lag = (int) (c.rate / 300.0); lag <= (int) (c.rate / 230.0); ++lag)
            if (const auto value = correlation (lag); value > best)
            {
                best = value;
                bestLag = lag;
            }

        const auto before = correlation (bestLag - 1), after = correlation (bestLag + 1);
        const auto offset = 0.5 * (before - after) / (before - 2.0 * best + after);
        EXPECT_NEAR (c.rate / (bestLag + offset), 261.63, 261.63 * 0.003);   // 5 cents
    }
}

TEST (Vst3Host, WithTheDefaultEffectsATailEndsInSilenceAndTheNextNotePlays)
{
    // An idle instrument stops computing the stages that rest. In a host, at
    // common and odd rates and block sizes, that must show as nothing: the
    // tail ends in exact zeros that stay zeros, and a note after the silence
    // plays about as loud as the first, with no NaN on the way.
    struct Case { double rate; int blockSize; };
    const Case cases[] = { { 44100.0, 333 }, { 22050.0, 7 }, { 192000.0, 64 }, { 384000.0, 2048 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, blocks of " << c.blockSize);
        juce::PluginDescription description;
        auto plugin = loadPlugin (description);
        ASSERT_NE (plugin, nullptr);

        plugin->setPlayConfigDetails (0, 2, c.rate, c.blockSize);
        plugin->prepareToPlay (c.rate, c.blockSize);

        juce::AudioBuffer<float> block (2, c.blockSize);
        auto finite = true;

        // Renders n blocks (a message inside the first one); returns the peak.
        const auto play = [&] (int n, const juce::MidiMessage* message)
        {
            auto peak = 0.0f;

            for (int b = 0; b < n; ++b)
            {
                juce::MidiBuffer midi;
                if (b == 0 && message != nullptr)
                    midi.addEvent (*message, c.blockSize / 2);

                block.clear();
                plugin->processBlock (block, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < c.blockSize; ++i)
                        finite = finite && std::isfinite (block.getSample (ch, i));

                peak = juce::jmax (peak, block.getMagnitude (0, 0, c.blockSize), block.getMagnitude (1, 0, c.blockSize));
            }

            return peak;
        };

        const auto noteOn = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110);
        const auto noteOff = juce::MidiMessage::noteOff (1, 60);
        const auto blocksPerSecond = (int) (c.rate / c.blockSize);

        const auto first = play (blocksPerSecond, &noteOn);
        ASSERT_GT (first, 0.05f);
        play (1, &noteOff);

        // The tails' last rounding steps may flicker on for a while at about
        // -130 dB; then a whole second of exact zeros marks the end.
        auto silentBlocks = 0;

        for (int b = 0; b < 30 * blocksPerSecond && silentBlocks < blocksPerSecond; ++b)
            silentBlocks = play (1, nullptr) == 0.0f ? silentBlocks + 1 : 0;

        ASSERT_EQ (silentBlocks, blocksPerSecond) << "the tail never ended in exact zeros within 30 s";
        EXPECT_EQ (play (3 * blocksPerSecond, nullptr), 0.0f) << "the silence did not hold";

        // The modulation effects' phases run on, so the level is alike, not the same.
        const auto second = play (blocksPerSecond, &noteOn);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (second), juce::Decibels::gainToDecibels (first), 3.0f);
        EXPECT_TRUE (finite);
        plugin->releaseResources();
    }
}

TEST (Vst3Host, ANoteReleasedWhileTheHostBypassesTheInstrumentEnds)
{
    juce::PluginDescription description;
    auto plugin = loadPlugin (description);
    ASSERT_NE (plugin, nullptr);
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    for (auto* parameter : plugin->getParameters())
        if (parameter->getName (100) == "All FX")
            parameter->setValue (0.0f);

    plugin->setPlayConfigDetails (0, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);

    // Held, bypassed, released, and 2 s later back in the chain: the key is
    // up and the release long over, so nothing may sound.
    juce::AudioBuffer<float> block (2, 512);
    const auto play = [&] (int blocks, const juce::MidiMessage* message)
    {
        auto peak = 0.0f;

        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0 && message != nullptr)
                midi.addEvent (*message, 100);

            block.clear();
            plugin->processBlock (block, midi);
            peak = juce::jmax (peak, block.getMagnitude (0, 0, 512), block.getMagnitude (1, 0, 512));
        }

        return peak;
    };

    const auto noteOn = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110);
    const auto noteOff = juce::MidiMessage::noteOff (1, 60);
    const auto held = play (40, &noteOn);
    ASSERT_GT (held, 0.05f);

    bypass->setValue (1.0f);
    EXPECT_EQ (play (200, &noteOff), 0.0f);
    bypass->setValue (0.0f);
    EXPECT_LT (play (20, nullptr), 0.001f);
    plugin->releaseResources();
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
