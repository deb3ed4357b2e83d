/*
 * Tests VellumbraAudioProcessor's state block, which is JUCE's binary XML form: "VC2!", a
 * little-endian length, single-line XML and a zero byte. The tests cover round trips of
 * parameters, names, zoom, skin, preset file and embedded sample. Malformed blocks must leave the
 * whole Snapshot (block and counters) unchanged. SampleSourceFixture checks the order in which a
 * restore tries enciphered FLAC, plain FLAC and samplePath, and how it refuses lying stream
 * lengths. LongSampleOnADriveFixture follows a sample too long to embed through saves and
 * reopenings while its folder is moved away and back.
 */
#include "helpers/OfflineHost.h"
#include "helpers/PresetFolders.h"
#include "helpers/SampleFiles.h"

#include "editor/PresetSaver.h"
#include "processor/state/EmbeddedSample.h"
#include "processor/state/StateTree.h"

#include <gtest/gtest.h>

namespace
{
    juce::MemoryBlock getState (VellumbraAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        // getStateInformation fills the block, and the tests pass it back unchanged to
        // setStateInformation or xmlOf.
        processor.getStateInformation (block);
        return block;
    }

    void setState (VellumbraAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        // setStateInformation takes an int size, so the block's size is narrowed here.
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
    {
        // getXmlFromBinary yields null for a block it cannot parse; callers here expect a parse.
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    juce::MemoryBlock blockOf (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        // copyXmlToBinary writes the same header, length and zero byte the processor writes, so
        // edited trees restore as real blocks.
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    }

    /** A state block with its text bytes written out by hand after the "VC2!" header. */
    juce::MemoryBlock blockOfBytes (const char* text, size_t numBytes, int lengthField)
    {
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        // The length field is written apart from the text's true size, so that a case can state a
        // length that is zero, negative, short or too long.
        out.writeInt (lengthField);
        out.write (text, numBytes);
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    juce::MemoryBlock blockOfText (const juce::String& text, int lengthField)
    {
        // The UTF-8 byte count, not the character count, is passed, so non-ASCII text keeps all
        // its bytes.
        return blockOfBytes (text.toRawUTF8(), text.getNumBytesAsUTF8(), lengthField);
    }

    float rawValue (VellumbraAudioProcessor& processor, const char* id)
    {
        // The raw value is in the parameter's own units, not normalised.
        return processor.valueTreeState.getRawParameterValue (id)->load();
    }

    void setParameter (VellumbraAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        // convertTo0to1 maps a plain value into the normalised range setValueNotifyingHost
        // expects, so callers can give values such as 123 ms directly.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    juce::AudioBuffer<float> copyOfSample (VellumbraAudioProcessor& processor)
    {
        const juce::ScopedLock lock (processor.sampleLock);
        // The copy is taken while sampleLock is held, so it sees one whole playableSample.
        return processor.playableSample->sampleBuffer;
    }

    /** A sample unlike the built-in one: two channels of different tones. */
    juce::AudioBuffer<float> makeStereoSample (int frames, double rate)
    {
        // Buffers here hold frames + 1 samples; expectSameSample and playsTheLongFile both leave
        // that last frame out.
        juce::AudioBuffer<float> sample (2, frames + 1);

        for (int i = 0; i <= frames; ++i)
        {
            const auto t = i / rate;
            sample.setSample (0, i, 0.6f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * t));
            sample.setSample (1, i, 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 330.0 * t));
        }

        return sample;
    }

    void installSample (VellumbraAudioProcessor& processor, juce::AudioBuffer<float> sample, double rate,
                        const juce::String& name, const juce::String& path = {})
    {
        // Every sample installed here has a root offset of 12, which the round-trip test expects
        // back as rootNoteOffset.
        processor.prepareAndInstallSample (std::move (sample), rate, { name, 12, path, true });
    }

    /** Frames equal within what 24 bits keep (and any level change of a second preparation). */
    void expectSameSample (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual)
    {
        ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
        ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());

        // Each frame but the last must match within 1.0e-5, which is coarser than 24-bit
        // resolution.
        for (int ch = 0; ch < expected.getNumChannels(); ++ch)
            for (int i = 0; i < expected.getNumSamples() - 1; ++i)
                ASSERT_NEAR (actual.getSample (ch, i), expected.getSample (ch, i), 1.0e-5f) << "channel " << ch << " frame " << i;
    }

    juce::StringPairArray props (std::initializer_list<std::pair<const char*, juce::String>> list)
    {
        juce::StringPairArray properties;

        for (const auto& [key, value] : list)
            properties.set (key, value);

        return properties;
    }

    /** The whole observable state of a processor: its block and the counters outside it. */
    struct Snapshot
    {
        // Takes the block together with the counters that live outside it, so a restore that
        // changes nothing must also bump none of them.
        explicit Snapshot (VellumbraAudioProcessor& p)
            : block (getState (p)), skinChanges (p.skinChangeCounter.load()),
              sampleVersion (p.sampleVersion.load()), modified (p.presetModified.load()) {}

        bool operator== (const Snapshot& other) const
        {
            return block == other.block && skinChanges == other.skinChanges
                && sampleVersion == other.sampleVersion && modified == other.modified;
        }

        juce::MemoryBlock block;
        int skinChanges, sampleVersion;
        bool modified;
    };

    class StateFixture : public ::testing::Test
    {
    protected:
        // Members are built in declaration order, so the preset folders exist before the processor
        // is made and outlive it.
        TemporaryPresetFolders folders;
        VellumbraAudioProcessor processor;
    };
}

//==============================================================================
TEST_F (StateFixture, BlockLayoutIsMagicLengthSingleLineXmlAndZeroByte)
{
    juce::MemoryBlock block;
    block.fillWith (0xee);
    block.setSize (100000, true);       // replaced, not appended to
    // The block already holds 100000 bytes, and the checks below only hold if getStateInformation
    // replaces them rather than adding to them.
    processor.getStateInformation (block);

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    const auto size = block.getSize();
    ASSERT_GT (size, 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The length counts only the text: size minus 4 bytes of magic, 4 of length and 1 trailing
    // zero. A 1009-byte block therefore holds 1000 text bytes.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) (size - 9));
    EXPECT_EQ (bytes[size - 1], 0);

    // The text runs from byte 8 up to, but not including, the trailing zero.
    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)), size - 9);
    EXPECT_EQ ((size_t) text.getNumBytesAsUTF8(), size - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS ")) << text.substring (0, 80);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    // A processor never restored writes its root properties in this order.
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    const juce::StringArray expectedOrder { "presetName", "samplePath", "guiScale", "presetFile", "skin",
                                            "sampleDataEnc", "sampleDataName", "sampleRootOffset" };
    juce::StringArray order;

    for (int i = 0; i < xml->getNumAttributes(); ++i)
        order.add (xml->getAttributeName (i));

    EXPECT_EQ (order, expectedOrder);
    EXPECT_EQ (xml->getNumChildElements(), 39);
    EXPECT_EQ (xml->getStringAttribute ("sampleDataName"), "default");
}

TEST_F (StateFixture, RoundTripRestoresParametersNamesZoomSkinPresetFileAndSample)
{
    // This path never exists, so the restored sample can only come from the data embedded in the
    // block.
    const auto missingSampleFile = folders.root.getChildFile ("gone/voice.wav");
    installSample (processor, makeStereoSample (4800, 44100.0), 44100.0, "voice", missingSampleFile.getFullPathName());
    setParameter (processor, "attack", 123.0f);
    setParameter (processor, "tune", 3.14f);
    setParameter (processor, "mono", 1.0f);
    setParameter (processor, "stDrive", 12.5f);
    setParameter (processor, "pbend", -2.0f);
    processor.presetName = "Fat Lead";
    // 2.0 is one of the zoom steps, so snapping on restore keeps it.
    processor.guiScale = 2.0f;
    processor.skinName = "Night";
    processor.presetFile = folders.root.getChildFile ("Fat Lead.vlmp");

    const auto savedSample = copyOfSample (processor);
    const auto block = getState (processor);

    VellumbraAudioProcessor restored;
    const auto skinChangesBefore = restored.skinChangeCounter.load();
    setState (restored, block);

    EXPECT_NEAR (rawValue (restored, "attack"), 123.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (rawValue (restored, "tune"), 3.14f);
    EXPECT_FLOAT_EQ (rawValue (restored, "mono"), 1.0f);
    EXPECT_FLOAT_EQ (rawValue (restored, "stDrive"), 12.5f);
    EXPECT_FLOAT_EQ (rawValue (restored, "pbend"), -2.0f);
    EXPECT_EQ (restored.presetName, "Fat Lead");
    EXPECT_EQ (restored.guiScale.load(), 2.0f);
    EXPECT_EQ (restored.skinName, "Night");
    EXPECT_EQ (restored.presetFile, folders.root.getChildFile ("Fat Lead.vlmp"));
    // A restore raises skinChangeCounter exactly once.
    EXPECT_EQ (restored.skinChangeCounter.load(), skinChangesBefore + 1);
    // A restore leaves presetModified false.
    EXPECT_FALSE (restored.presetModified.load());

    // The sample comes back from the block although its file is gone.
    EXPECT_EQ (restored.sampleName, "voice");
    EXPECT_EQ (restored.samplePath.get(), missingSampleFile.getFullPathName());
    EXPECT_EQ (restored.rootNoteOffset.load(), 12);
    EXPECT_EQ (restored.playableSample->sourceSampleRate, 44100.0);
    expectSameSample (savedSample, copyOfSample (restored));

    // Saved again, the restored processor gives the same values back.
    const auto again = xmlOf (getState (restored));
    EXPECT_EQ (again->getStringAttribute ("presetName"), "Fat Lead");
    EXPECT_EQ (again->getStringAttribute ("skin"), "Night");
}

TEST_F (StateFixture, TheStandaloneProgramsSettingsTextKeepsTheSound)
{
    // The standalone program keeps the block in its settings as "filterState",
    // in JUCE's base-64 text form, and hands it back at the next start.
    installSample (processor, makeStereoSample (4800, 44100.0), 44100.0, "voice");
    setParameter (processor, "glide", 250.0f);
    // MemoryBlock's base-64 text must give back the same bytes, so the restore sees the block as
    // it was written.
    const auto settingsText = getState (processor).toBase64Encoding();

    juce::MemoryBlock block;
    ASSERT_TRUE (block.fromBase64Encoding (settingsText));
    VellumbraAudioProcessor nextStart;
    setState (nextStart, block);

    EXPECT_EQ (nextStart.sampleName, "voice");
    EXPECT_NEAR (rawValue (nextStart, "glide"), 250.0f, 1.0e-3f);
    expectSameSample (copyOfSample (processor), copyOfSample (nextStart));
}

TEST_F (StateFixture, BuiltInSampleIsEmbeddedAsDefaultAndComesBackAtItsOwnRoot)
{
    // The built-in sample has a root offset of 0, unlike the 12 that installSample gives.
    EXPECT_EQ (processor.rootNoteOffset.load(), 0);
    const auto builtIn = copyOfSample (processor);

    VellumbraAudioProcessor restored;
    // restored starts with another sample at offset 12, so the checks show that the block replaces
    // both sample and offset.
    installSample (restored, makeStereoSample (100, 48000.0), 48000.0, "other");
    setState (restored, getState (processor));

    EXPECT_EQ (restored.sampleName, "default");
    EXPECT_EQ (restored.rootNoteOffset.load(), 0);
    expectSameSample (builtIn, copyOfSample (restored));
}

namespace
{
    /** The pitch at which note 60 sounds on an instrument, with nothing after the voices to colour it. */
    double pitchOfMiddleC (OfflineHost& host)
    {
        host.makeOutputTransparent();
        host.setParameter (ParameterIds::sustain, 100.0f);
        const auto output = host.render (24000, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });
        // Measurement starts 4800 samples after the note-on to skip the onset, spans 16384 samples
        // and searches 50 to 2000 Hz.
        return measurePitchHz (output.getReadPointer (0) + 4800, 16384, host.sampleRate, 50.0, 2000.0);
    }

    /** A state block changed by hand as an older version or another writer would leave it. */
    juce::MemoryBlock withRootOffsetText (const juce::MemoryBlock& block, const juce::String* text)
    {
        // Assumes the block parses; xmlOf would give null otherwise.
        auto xml = xmlOf (block);

        // A null text removes the offset, as in an older block; any other text replaces it.
        if (text == nullptr)
            xml->removeAttribute ("sampleRootOffset");
        else
            xml->setAttribute ("sampleRootOffset", *text);

        return blockOf (*xml);
    }
}

TEST_F (StateFixture, RestoredSamplePlaysAtThePitchItWasSavedAt)
{
    ScratchFolder scratch;
    const auto wav = scratch.file ("tone.wav");
    ASSERT_TRUE (writeAudioFile (wav, makeHarmonicTone (220.0, 48000.0, 48000, { 0.5f, 0.4f }), 48000.0));

    // A sampleRootOffset text that the built-in case below treats as left over from another
    // sample.
    const juce::String staleText ("0:123456789abcdef");
    enum class Sample { builtIn, loadedFile };

    // How the block reaches the new instrument, and the octaves by which note
    // 60 then sounds above the saving instrument's note 60.
    struct Case { const char* name; Sample sample; int edit; double octavesUp; };
    // With the offset missing or stale, the built-in sample sounds an octave above its saved
    // pitch, while a loaded file without the offset keeps its pitch.
    const Case cases[] = {
        { "built-in sample",                                  Sample::builtIn,    0, 0.0 },
        { "loaded file",                                      Sample::loadedFile, 0, 0.0 },
        { "built-in, older block without the offset",         Sample::builtIn,    1, 1.0 },
        { "loaded file, older block without the offset",      Sample::loadedFile, 1, 0.0 },
        { "built-in, an offset left over from another sample", Sample::builtIn,   2, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OfflineHost saving;

        if (c.sample == Sample::loadedFile)
            saving.processor.loadSampleFile (wav);

        auto block = getState (saving.processor);
        const auto savedHz = pitchOfMiddleC (saving);

        if (c.edit == 1)
            block = withRootOffsetText (block, nullptr);
        else if (c.edit == 2)
            block = withRootOffsetText (block, &staleText);

        OfflineHost restoring;
        // The restore must replace a file already loaded, not only fill an empty instrument.
        restoring.processor.loadSampleFile (wav);   // something else is playing before the restore
        setState (restoring.processor, block);

        const auto restoredHz = pitchOfMiddleC (restoring);
        // log2 of the pitch ratio gives octaves, for example 440 / 220 Hz gives 1.0, with a
        // tolerance of a hundredth of an octave.
        EXPECT_NEAR (std::log2 (restoredHz / savedHz), c.octavesUp, 0.01) << savedHz << " Hz saved, " << restoredHz << " Hz restored";
    }
}

TEST_F (StateFixture, RestoredZoomSnapsToTheNearestStep)
{
    struct Case { const char* stored; float expected; };
    // Values snap to the nearest of 0.5, 1, 2 and 3. The ties 0.75, 1.5 and 2.5 go to 1, 1 and 2;
    // values out of range clamp; NaN and a missing key give 1.
    const Case cases[] = {
        { "0.75", 1.0f }, { "0.7", 0.5f }, { "1.5", 1.0f }, { "1.6", 2.0f }, { "2.5", 2.0f },
        { "2.6", 3.0f }, { "-4", 0.5f }, { "10", 3.0f }, { "nan", 1.0f }, { nullptr, 1.0f },
    };

    // One tree is edited across all cases, and each case overwrites or removes guiScale before
    // restoring.
    const auto xml = xmlOf (getState (processor));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored == nullptr ? "missing" : c.stored);
        // Each case starts from 0.5, so that any other result comes from the restore.
        processor.guiScale = 0.5f;

        if (c.stored == nullptr)
            xml->removeAttribute ("guiScale");
        else
            xml->setAttribute ("guiScale", c.stored);

        setState (processor, blockOf (*xml));
        EXPECT_EQ (processor.guiScale.load(), c.expected);
    }

    EXPECT_EQ (StateTree::snapGuiScale (std::numeric_limits<float>::quiet_NaN()), 1.0f);
}

TEST_F (StateFixture, MissingRootPropertiesAndAnyRootNameAreTaken)
{
    processor.presetName = "before";
    processor.skinName = "before";
    processor.presetFile = folders.root.getChildFile ("before.vlmp");
    const auto skinChangesBefore = processor.skinChangeCounter.load();
    setParameter (processor, "decay", 99.0f);

    // The root is named SOMETHING and the entry X: the restore reads entries by their id
    // attribute, whatever the elements are called.
    juce::XmlElement xml ("SOMETHING");
    auto* entry = xml.createNewChildElement ("X");
    entry->setAttribute ("id", "decay");
    entry->setAttribute ("value", 777.0);
    setState (processor, blockOf (xml));

    // Root properties missing from the block reset to "init", an empty skin and no preset file,
    // rather than keeping "before".
    EXPECT_EQ (processor.presetName, "init");
    EXPECT_EQ (processor.skinName, "");
    EXPECT_EQ (processor.presetFile, juce::File());
    EXPECT_NEAR (rawValue (processor, "decay"), 777.0f, 1.0e-3f);
    EXPECT_EQ (processor.skinChangeCounter.load(), skinChangesBefore + 1);
    EXPECT_FALSE (processor.presetModified.load());
}

TEST_F (StateFixture, AParameterValueThatIsNotANumberTakesTheDefault)
{
    setParameter (processor, "cutoff", 20.0f);
    const auto xml = xmlOf (getState (processor));

    for (auto* entry : xml->getChildIterator())
        if (entry->getStringAttribute ("id") == "cutoff")
            entry->setAttribute ("value", "nan");

    setState (processor, blockOf (*xml));
    // A non-numeric value gives cutoff its default of 100, not the 20 set before.
    EXPECT_FLOAT_EQ (rawValue (processor, "cutoff"), 100.0f);
}

TEST_F (StateFixture, LoadOnlyKeysNeverEnterTheLiveTreeButOtherRootPropertiesStay)
{
    const auto xml = xmlOf (getState (processor));
    // guiScale, sampleRel and an unknown key are added, to see which of them the live tree keeps.
    xml->setAttribute ("guiScale", 2.0);
    xml->setAttribute ("sampleRel", "Samples/x.wav");
    xml->setAttribute ("extra", "kept");
    setState (processor, blockOf (*xml));

    const auto live = processor.valueTreeState.copyState();
    // None of these keys may appear in the live tree, whether the block carried them or not.
    for (const auto* key : { "sampleData", "sampleDataEnc", "sampleDataName", "sampleRel", "sampleRootOffset", "presetFile" })
        EXPECT_FALSE (live.hasProperty (key)) << key;

    EXPECT_EQ (live["extra"].toString(), "kept");
    EXPECT_EQ ((double) live["guiScale"], 2.0);
}

TEST_F (StateFixture, OwnStateWithNonAsciiNamesAndALongMultiChannelSampleIsRestoredWhole)
{
    // 30 s of four channels of noise, which FLAC cannot make small, and names
    // in Cyrillic throughout: JUCE writes each such letter as an entity.
    const juce::String name (juce::CharPointer_UTF8 ("Тёплый бас с длинным хвостом, шумом и эхом — вторая версия"));
    // Thirty seconds plus the extra frame at 48 kHz, the longest sample that is embedded.
    juce::AudioBuffer<float> sample (4, 30 * 48000 + 1);
    // A fixed seed makes the noise the same on every run.
    juce::Random random (11);

    for (int ch = 0; ch < sample.getNumChannels(); ++ch)
        for (int i = 0; i < sample.getNumSamples(); ++i)
            sample.setSample (ch, i, (random.nextFloat() - 0.5f) * (0.2f + 0.2f * (float) ch));

    const auto folder = juce::String (juce::CharPointer_UTF8 ("/home/пользователь/Сэмплы и пресеты/"));
    installSample (processor, std::move (sample), 48000.0, name, folder + name + ".wav");
    processor.presetName = name + juce::String (juce::CharPointer_UTF8 (" (копия)"));
    processor.skinName = name;
    processor.presetFile = juce::File (folder + name + ".vlmp");

    const auto block = getState (processor);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    // Noise does not compress, so the block exceeds 20 MB.
    ASSERT_GT (block.getSize(), 20'000'000u);
    // Counts '&' characters by how much the text shortens when they are removed; more than 250
    // shows the names were written as entities.
    ASSERT_GT (text.length() - text.removeCharacters ("&").length(), 250);

    VellumbraAudioProcessor restored;
    setState (restored, block);

    EXPECT_EQ (restored.presetName, processor.presetName.get());
    EXPECT_EQ (restored.skinName, name);
    EXPECT_EQ (restored.sampleName, name);
    EXPECT_EQ (restored.samplePath, folder + name + ".wav");
    EXPECT_EQ (restored.presetFile, processor.presetFile.get());
    expectSameSample (copyOfSample (processor), copyOfSample (restored));
}

TEST_F (StateFixture, EverySwitchHoldsExactlyZeroOrOneAfterARestore)
{
    // What the host set before the restore, and what the block stores
    // (nullptr: the block has no entry, and the switch takes its default).
    struct Case { float hostValue; const char* stored; bool on; };
    // A stored value above 0.5 restores as on and any other as off, for example "0.93" on and
    // "0.055" off. A missing entry takes the switch's default whatever the host had set.
    const Case cases[] = {
        { 0.31f, "0.055", false }, { 0.31f, "0", false },  { 0.31f, "1", true }, { 0.69f, "1", true },
        { 0.69f, "0.93", true },   { 0.69f, "0", false },  { 0.49f, nullptr, false }, { 0.51f, nullptr, false },
        { 1.0f, "0.2", false },    { 0.0f, "0.8", true },
    };

    std::vector<juce::AudioParameterBool*> switches;

    for (auto* parameter : processor.getParameters())
        if (auto* onOff = dynamic_cast<juce::AudioParameterBool*> (parameter))
            switches.push_back (onOff);

    // The processor has 13 switch parameters.
    ASSERT_EQ (switches.size(), 13u);
    const auto xml = xmlOf (getState (processor));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "host " << c.hostValue << ", stored " << (c.stored != nullptr ? c.stored : "nothing"));
        // Each case edits a fresh copy, so removed entries do not carry over to the next case.
        auto edited = *xml;

        for (auto* onOff : switches)
        {
            onOff->setValueNotifyingHost (c.hostValue);
            auto* entry = edited.getChildByAttribute ("id", onOff->getParameterID());

            if (c.stored == nullptr)
                edited.removeChildElement (entry, true);
            else
                entry->setAttribute ("value", c.stored);
        }

        setState (processor, blockOf (edited));

        for (auto* onOff : switches)
        {
            const auto on = c.stored != nullptr ? c.on : static_cast<juce::AudioProcessorParameter*> (onOff)->getDefaultValue() > 0.5f;
            EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (onOff)->getValue(), on ? 1.0f : 0.0f) << onOff->getParameterID();
            // The raw value in the tree must also be exactly 0 or 1, not only the normalised one.
            EXPECT_EQ (rawValue (processor, onOff->getParameterID().toRawUTF8()), on ? 1.0f : 0.0f) << onOff->getParameterID();
        }
    }
}

//==============================================================================
TEST_F (StateFixture, ABlockThatDoesNotParseChangesNothing)
{
    processor.presetName = "kept";
    const auto before = Snapshot (processor);
    const auto good = getState (processor);
    // The valid text, used below with false length fields.
    const auto goodText = xmlOf (good)->toString (juce::XmlElement::TextFormat().singleLine());

    const char invalidText[] = "<a><?x \xf1\xf1\xf1\xf1\xf1\xf1?><b/></a>";
    // 100000 nested openings after the root, never closed.
    const auto deeplyNested = "<PARAMS>" + juce::String::repeatedString ("<a>", 100000);

    struct Case { const char* what; juce::MemoryBlock block; };
    // Each block must leave the Snapshot unchanged. Lengths past the text end read only what is
    // there: 300000 × "&amp;" is 1500000 bytes, so 1600000 covers it all.
    const Case cases[] = {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock (good.getData(), 8) },
        { "wrong magic", [&] { auto b = good; static_cast<char*> (b.getData())[0] = 'X'; return b; }() },
        { "length zero", blockOfText (goodText, 0) },
        { "negative length", blockOfText (goodText, -5) },
        { "length cuts the text short", blockOfText (goodText, goodText.getNumBytesAsUTF8() / 2) },
        { "not XML", blockOfText ("this is not xml", 15) },
        { "deep nesting", blockOfText (deeplyNested, deeplyNested.getNumBytesAsUTF8()) },
        { "self-referencing entity",
          blockOfText ("<?xml version=\"1.0\"?><!DOCTYPE PARAMS [<!ENTITY a \"&a;&a;\">]><PARAMS presetName=\"&a;\"/>", 200) },
        { "base-64 attribute with a negative count", blockOfText ("<PARAMS base64:x=\"-5.AAAA\"/>", 28) },
        { "base-64 attribute with an absurd count", blockOfText ("<PARAMS base64:x=\"2000000000.AAAA\"/>", 40) },
        { "invalid UTF-8 that makes the parser run without end", blockOfBytes (invalidText, sizeof (invalidText) - 1, 23) },
        { "text after a processing instruction", blockOfText ("<PARAMS><?x?>y</PARAMS>", 23) },
        { "a character reference left open at the end", blockOfText ("<PARAMS>&#x", 11) },
        { "escapes in a huge value", blockOfText ("<PARAMS presetName=\"" + juce::String::repeatedString ("&amp;", 300000) + "\"/>", 1600000) },
        { "escapes in a huge value quoted with apostrophes, after a name holding one",
          blockOfText ("<PARAMS skin=\"it's\" presetName='" + juce::String::repeatedString ("&amp;", 300000) + "'/>", 1600030) },
        { "a reference the parser reads on past the value's end",
          blockOfText ("<PARAMS presetName=\"&x\" skin=\"" + juce::String::repeatedString ("&amp;", 300000) + ";\"/>", 1600030) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Called directly, not through setState, to use the same call the null case below uses.
        processor.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_TRUE (Snapshot (processor) == before);
    }

    // A null pointer with zero size must also change nothing.
    processor.setStateInformation (nullptr, 0);
    EXPECT_TRUE (Snapshot (processor) == before);
}

TEST_F (StateFixture, ALengthFieldBeyondTheDataReadsTheTextThatIsThere)
{
    const auto xml = xmlOf (getState (processor));
    xml->setAttribute ("presetName", "long field");
    const auto text = xml->toString (juce::XmlElement::TextFormat().singleLine());

    // A length 1000 bytes past the text still restores the text that is present.
    setState (processor, blockOfText (text, text.getNumBytesAsUTF8() + 1000));
    EXPECT_EQ (processor.presetName, "long field");
}

//==============================================================================
class SampleSourceFixture : public StateFixture
{
protected:
    SampleSourceFixture()
    {
        // Each test starts with "current" installed, and currentSample keeps its frames for
        // comparison.
        installSample (processor, makeStereoSample (2000, 48000.0), 48000.0, "current");
        currentSample = copyOfSample (processor);
        // embeddedState is the donor's whole state, including its enciphered sample, which
        // treeWith strips or reuses.
        embeddedState = xmlOf (getState (donorWith ("embedded")));
    }

    /** A state of another processor whose sample is a distinct tone called name. */
    VellumbraAudioProcessor& donorWith (const juce::String& name)
    {
        // The one donor is reused; each call reinstalls a 440 Hz sine under the new name.
        installSample (donor, makeSine (440.0, 48000.0, 3000), 48000.0, name);
        return donor;
    }

    /** A tree that names its sample only through the given root properties. */
    std::unique_ptr<juce::XmlElement> treeWith (const juce::StringPairArray& properties)
    {
        // The sample keys are removed from a copy, so only the given properties name a sample.
        auto xml = std::make_unique<juce::XmlElement> (*embeddedState);

        for (const auto* key : { "sampleDataEnc", "sampleDataName", "samplePath" })
            xml->removeAttribute (key);

        for (const auto& key : properties.getAllKeys())
            xml->setAttribute (key, properties[key]);

        return xml;
    }

    juce::String plainFlacText()
    {
        const auto sample = makeSine (660.0, 48000.0, 2000);
        // Plain FLAC in base-64, the form the cases store under "sampleData".
        return EmbeddedSample::encodeFlac (sample, 2000, 48000.0).toBase64Encoding();
    }

    juce::String sampleFilePath()
    {
        const auto file = folders.root.getChildFile ("file tone.wav");
        // A 24-bit file; its sample name is expected to be "file tone", the file's name without
        // extension.
        writeAudioFile (file, makeSine (330.0, 48000.0, 2500), 48000.0, 24);
        return file.getFullPathName();
    }

    VellumbraAudioProcessor donor;
    juce::AudioBuffer<float> currentSample;
    std::unique_ptr<juce::XmlElement> embeddedState;
};

TEST_F (SampleSourceFixture, SourcesAreTriedInOrder)
{
    const auto enc = embeddedState->getStringAttribute ("sampleDataEnc");
    const auto plain = plainFlacText();
    const auto path = sampleFilePath();
    const auto garbageWav = TemporaryPresetFolders::writeText (folders.root.getChildFile ("broken.wav"), "not audio").getFullPathName();
    const auto missingPath = folders.root.getChildFile ("Unmounted/gone.wav").getFullPathName();
    const juce::String currentPath ("/current/sample.wav");

    struct Case
    {
        const char* what;
        juce::StringPairArray properties;
        juce::String expectedName;          // empty: the current sample stays
        juce::String expectedPath;          // samplePath afterwards
    };

    // Sources are tried in order: enciphered data, then plain data, then samplePath. A source that
    // fails passes on to the next. A file that does not open, a folder, or sampleRel leaves the
    // current sample and, except for a missing file, samplePath too.
    const Case cases[] = {
        { "enciphered data before an existing file",
          props ({ { "sampleDataEnc", enc }, { "sampleDataName", "embedded" }, { "samplePath", path } }), "embedded", path },
        { "no name stored", props ({ { "sampleDataEnc", enc } }), "sample", "" },
        { "text without a dot falls back to the plain data",
          props ({ { "sampleDataEnc", "garbage" }, { "sampleData", plain }, { "sampleDataName", "plain" } }), "plain", "" },
        { "enciphered text that is no FLAC falls back to the file",
          props ({ { "sampleDataEnc", "12.AAAAAAAAAAAAAAAA" }, { "samplePath", path } }), "file tone", path },
        { "plain data that is enciphered fall back to the file",
          props ({ { "sampleData", enc }, { "samplePath", path } }), "file tone", path },
        { "absurd byte count falls back to the file",
          props ({ { "sampleDataEnc", "4000000000.AAAA" }, { "samplePath", path } }), "file tone", path },
        { "a file that does not open ends the search",
          props ({ { "samplePath", garbageWav }, { "sampleRel", "file tone.wav" } }), {}, currentPath },
        { "a state block never uses sampleRel", props ({ { "sampleRel", "file tone.wav" } }), {}, currentPath },
        { "a missing file is named while the current sample plays on", props ({ { "samplePath", missingPath } }), {}, missingPath },
        { "a folder is no missing file", props ({ { "samplePath", folders.root.getFullPathName() } }), {}, currentPath },
        { "embedded data name a missing file as stored",
          props ({ { "sampleDataEnc", enc }, { "sampleDataName", "embedded" }, { "samplePath", missingPath } }), "embedded", missingPath },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Reinstalling "current" and resetting samplePath gives every case the same starting
        // point.
        installSample (processor, juce::AudioBuffer<float> (currentSample), 48000.0, "current");
        processor.samplePath = currentPath;
        setState (processor, blockOf (*treeWith (c.properties)));

        if (c.expectedName.isEmpty())
        {
            EXPECT_EQ (processor.sampleName, "current");
            expectSameSample (currentSample, copyOfSample (processor));
        }
        else
        {
            EXPECT_EQ (processor.sampleName, c.expectedName);
        }

        EXPECT_EQ (processor.samplePath.get(), c.expectedPath);
        // No source, found or not, marks the preset modified.
        EXPECT_FALSE (processor.presetModified.load());
    }
}

TEST_F (SampleSourceFixture, ARelativeSamplePathNamesNoFile)
{
    const auto path = juce::File (sampleFilePath());
    const auto previousFolder = juce::File::getCurrentWorkingDirectory();
    // Even with the working folder set to the file's folder, a bare file name must not load it.
    path.getParentDirectory().setAsCurrentWorkingDirectory();

    setState (processor, blockOf (*treeWith (props ({ { "samplePath", path.getFileName() } }))));
    // The working folder is put back before checking, so a failure does not leave it changed.
    previousFolder.setAsCurrentWorkingDirectory();

    EXPECT_EQ (processor.sampleName, "current");
}

TEST_F (SampleSourceFixture, AStreamDeclaringMoreFramesThanItsBytesHoldIsRefused)
{
    const auto sample = makeSine (440.0, 48000.0, 1000);
    auto flac = EmbeddedSample::encodeFlac (sample, 1000, 48000.0);
    ASSERT_GT (flac.getSize(), 26u);

    // STREAMINFO's 36-bit total sample count ends at byte 26 of the stream.
    auto* bytes = static_cast<juce::uint8*> (flac.getData());
    // After "fLaC" and the 4-byte block header, STREAMINFO's 36-bit count takes the low nibble of
    // byte 21 and bytes 22 to 25. Setting them all gives 0xfffffffff frames, far more than the
    // stream holds.
    bytes[21] = (juce::uint8) ((bytes[21] & 0xf0) | 0x0f);
    for (int i = 22; i <= 25; ++i)
        bytes[i] = 0xff;

    EXPECT_FALSE (EmbeddedSample::decodeFlac (flac).has_value());

    const auto versionBefore = processor.sampleVersion.load();
    // Refused data must neither bump sampleVersion nor replace the sample.
    EXPECT_FALSE (processor.loadSampleFromFlacData (flac, "liar"));
    EXPECT_EQ (processor.sampleVersion.load(), versionBefore);
    EXPECT_EQ (processor.sampleName, "current");
}

TEST_F (SampleSourceFixture, AnEmbeddedStreamLoadsNoMoreThanItsAudioAndNothingLongerThanIsEverEmbedded)
{
    // One second of stereo at 48 kHz whose stream info claims other lengths:
    // a claim beyond 30 s of its own rate is refused whole, a smaller one
    // loads what the stream really holds.
    const auto sample = makeStereoSample (48000, 48000.0);
    const auto flac = EmbeddedSample::encodeFlac (sample, 48000, 48000.0);
    ASSERT_GT (flac.getSize(), 26u);

    struct Case { juce::uint64 claimedFrames; int expectedFrames; };   // 0: the current sample stays
    // 30 × 48000 = 1440000 frames is the most a stream may claim. One more is refused even though
    // the stream holds only 48000 frames.
    const Case cases[] = {
        { 2 * 48000, 48000 },
        { 30 * 48000, 48000 },
        { 30 * 48000 + 1, 0 },
        { 46080000, 0 },         // 92 M values: 16 minutes
        { 0xfffffffffull, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((juce::int64) c.claimedFrames);
        auto lying = flac;
        auto* bytes = static_cast<juce::uint8*> (lying.getData());
        // Writes the claimed count big-endian into the 36 bits: 96000 is 0x17700, giving nibble 0
        // and bytes 00 01 77 00.
        bytes[21] = (juce::uint8) ((bytes[21] & 0xf0) | (int) ((c.claimedFrames >> 32) & 0x0f));

        for (int i = 0; i < 4; ++i)
            bytes[22 + i] = (juce::uint8) (c.claimedFrames >> (8 * (3 - i)));

        installSample (processor, juce::AudioBuffer<float> (currentSample), 48000.0, "current");
        setState (processor, blockOf (*treeWith (props ({ { "sampleDataEnc", EmbeddedSample::encipherToText (lying) },
                                                          { "sampleDataName", "claimed" } }))));

        if (c.expectedFrames == 0)
        {
            EXPECT_EQ (processor.sampleName, "current");
            expectSameSample (currentSample, copyOfSample (processor));
        }
        else
        {
            EXPECT_EQ (processor.sampleName, "claimed");
            // The length is the 48000 frames the stream holds, not the smaller claim.
            EXPECT_EQ (processor.playableSample->getLength(), c.expectedFrames);
        }
    }
}

TEST_F (SampleSourceFixture, AStateFromAnotherBuildWithTheDefaultKeyLoads)
{
   #if VELLUMBRA_DEFAULT_SAMPLE_KEY
    // Written once by a build with the default key: 16 frames of a ramp at 8 kHz.
    const juce::String text = "104.pOD1SqTCKkuDS+cuVxxv43DyCjKel9Q27twAaauiAMthUFmORGYxIKldfB9poPF61kU19M3GIMyY+o0YaXM4FC"
                              ".7rs9+5Fh.gbRm1STs7Z56b9h1DQRcGiHn3cdGuz+5X2nC.8NyOsO";
    // An empty property list strips all sample keys before the fixed text is set.
    const auto xml = treeWith ({});
    xml->setAttribute ("sampleDataEnc", text);
    xml->setAttribute ("sampleDataName", "ramp");
    setState (processor, blockOf (*xml));

    ASSERT_EQ (processor.sampleName, "ramp");
    const auto restored = copyOfSample (processor);
    // 16 frames of the ramp plus the extra frame.
    EXPECT_EQ (restored.getNumSamples(), 17);
    EXPECT_EQ (processor.playableSample->sourceSampleRate, 8000.0);
   #else
    GTEST_SKIP() << "built with a key of its own";
   #endif
}

//==============================================================================
TEST_F (StateFixture, SamplesUpToThirtySecondsAreEmbeddedAndLongerOnesAreNot)
{
    constexpr double rate = 8000.0;
    // 240000 frames at 8 kHz is exactly 30 seconds, which is still embedded.
    constexpr int limit = 30 * 8000;

    installSample (processor, makeSine (200.0, rate, limit), rate, "thirty");
    auto xml = xmlOf (getState (processor));
    EXPECT_TRUE (xml->hasAttribute ("sampleDataEnc"));
    EXPECT_EQ (xml->getStringAttribute ("sampleDataName"), "thirty");

    // Restored, the live tree holds no sample keys either, so none is left
    // over once the sample is too long.
    setState (processor, getState (processor));
    // 240001 frames is one past 30 seconds, so nothing is embedded.
    installSample (processor, makeSine (200.0, rate, limit + 1), rate, "longer");
    xml = xmlOf (getState (processor));
    EXPECT_FALSE (xml->hasAttribute ("sampleDataEnc"));
    EXPECT_FALSE (xml->hasAttribute ("sampleDataName"));
}

TEST_F (StateFixture, EachSampleIsEncodedOnceAndAnyInstallEncodesAnew)
{
    // Each call writes into a new tree, so any text found comes from the processor's cache, not
    // from the tree.
    const auto encodedText = [this]
    {
        juce::ValueTree tree ("PARAMS");
        processor.writeSampleToTree (tree);
        return tree["sampleDataEnc"].toString();
    };

    const auto sample = makeStereoSample (3000, 48000.0);
    installSample (processor, juce::AudioBuffer<float> (sample), 48000.0, "one");
    const auto first = encodedText();
    const auto second = encodedText();

    // The cached text itself, not a new encoding of the same sample.
    EXPECT_EQ (first, second);
    // juce::String copies share their text, so an equal address proves that the cached string was
    // handed out again.
    EXPECT_EQ (first.getCharPointer().getAddress(), second.getCharPointer().getAddress());

    installSample (processor, juce::AudioBuffer<float> (sample), 48000.0, "one");
    const auto third = encodedText();
    EXPECT_EQ (third, first);
    // Installing the same frames again gives equal text in a new buffer, showing the install
    // encoded anew.
    EXPECT_NE (third.getCharPointer().getAddress(), first.getCharPointer().getAddress());

    // The writer replaces stale sample keys in the tree it is given.
    juce::ValueTree stale ("PARAMS");
    stale.setProperty ("sampleData", "old", nullptr);
    stale.setProperty ("sampleRel", "Samples/old.wav", nullptr);
    // Writing into a tree that has old sample keys removes them and sets the current encoding.
    processor.writeSampleToTree (stale);
    EXPECT_FALSE (stale.hasProperty ("sampleData"));
    EXPECT_FALSE (stale.hasProperty ("sampleRel"));
    EXPECT_EQ (stale["sampleDataEnc"].toString(), first);
}

//==============================================================================
/**
    A long sample file (31 s, never embedded) on a "drive" folder that can be
    taken away and brought back, as an external drive is unmounted.
*/
class LongSampleOnADriveFixture : public StateFixture
{
protected:
    // A low rate keeps a file longer than 30 s small.
    static constexpr double longRate = 8000.0;
    // 248000 frames, 31 seconds at 8 kHz, one second past the embedding limit.
    static constexpr int longFrames = (int) (31.0 * longRate);

    LongSampleOnADriveFixture()
    {
        sampleFile.getParentDirectory().createDirectory();
        writeAudioFile (sampleFile, makeHarmonicTone (220.0, longRate, longFrames), longRate);
    }

    void setDriveMounted (bool mounted)
    {
        const auto drive = sampleFile.getParentDirectory();
        const auto away = drive.getSiblingFile ("Drive (unmounted)");

        // The folder is moved only when its state differs, so asking for the current state does
        // nothing.
        if (mounted != drive.isDirectory())
        {
            ASSERT_TRUE (mounted ? away.moveFileTo (drive) : drive.moveFileTo (away));
        }
    }

    /** True when processor plays the long file, false when it plays the built-in sample. */
    static bool playsTheLongFile (VellumbraAudioProcessor& p)
    {
        // The extra frame is not counted.
        const auto length = copyOfSample (p).getNumSamples() - 1;

        if (p.sampleName == "long pad" && length == longFrames)
            return true;

        // Any sample other than the long file must be the built-in one; anything else fails here.
        EXPECT_EQ (p.sampleName, "default");
        return false;
    }

    // folders is built in the base class first, so its root exists when this path is made.
    const juce::File sampleFile { folders.root.getChildFile ("Drive/long pad.wav") };
};

TEST_F (LongSampleOnADriveFixture, AProjectKeepsNamingItsMissingSampleAndPlaysItOnceItIsBack)
{
    enum class Project { hostState, preset };
    enum class File { present, missing, backAgain };   // at the first opening; back before the save is reopened

    struct Case { const char* what; Project project; File file; };
    const Case cases[] = {
        { "host state, file present",    Project::hostState, File::present },
        { "host state, file missing",    Project::hostState, File::missing },
        { "host state, file back again", Project::hostState, File::backAgain },
        { "preset, file present",        Project::preset,    File::present },
        { "preset, file missing",        Project::preset,    File::missing },
        { "preset, file back again",     Project::preset,    File::backAgain },
    };

    const auto path = sampleFile.getFullPathName();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts mounted, so that the saving instance can load the file.
        setDriveMounted (true);

        // The project as saved while the file was there: a host's state
        // block, or a preset that names the file without a copy beside it.
        const auto folder = folders.getUserFolder().getChildFile (c.what);
        folder.createDirectory();
        juce::MemoryBlock stateBlock;
        auto presetFile = folder.getChildFile ("Long.vlmp");

        if (c.project == Project::hostState)
        {
            VellumbraAudioProcessor saving;
            ASSERT_TRUE (saving.loadSampleFile (sampleFile));
            stateBlock = getState (saving);
        }
        else
        {
            // The preset names the file only by samplePath, with no copy beside it.
            TemporaryPresetFolders::writePreset (presetFile, {}, {}, props ({ { "samplePath", path } }));
        }

        const auto open = [&] (VellumbraAudioProcessor& p)
        {
            // ASSERT_TRUE in the lambda returns only from the lambda, and the checks after the
            // call still run.
            if (c.project == Project::hostState)
                setState (p, stateBlock);
            else
                ASSERT_TRUE (p.loadPresetFile (presetFile, false));
        };

        // Opened in a new instance, then saved both ways.
        setDriveMounted (c.file == File::present);
        VellumbraAudioProcessor opened;
        open (opened);

        EXPECT_EQ (playsTheLongFile (opened), c.file == File::present);
        EXPECT_FALSE (opened.presetModified.load());

        const auto savedState = getState (opened);
        const auto stateXml = xmlOf (savedState);
        // Even when the file is missing, the save keeps its path, and a 31-second sample is never
        // embedded.
        EXPECT_EQ (stateXml->getStringAttribute ("samplePath"), path);
        EXPECT_FALSE (stateXml->hasAttribute ("sampleDataEnc"));

        const auto savedPreset = folder.getChildFile ("Saved.vlmp");
        ASSERT_TRUE (PresetSaver::savePreset (opened, savedPreset));
        const auto presetXml = juce::parseXML (savedPreset);
        ASSERT_NE (presetXml, nullptr);
        EXPECT_EQ (presetXml->getStringAttribute ("samplePath"), path);
        EXPECT_FALSE (presetXml->hasAttribute ("sampleDataEnc"));
        // The saved preset carries sampleRel only when the file was loaded at opening.
        EXPECT_EQ (presetXml->hasAttribute ("sampleRel"), c.file == File::present);

        // What was saved, reopened in another new instance.
        setDriveMounted (c.file != File::missing);
        stateBlock = savedState;
        presetFile = savedPreset;
        VellumbraAudioProcessor reopened;
        open (reopened);

        // A save made while the file was missing still plays it once it is back.
        EXPECT_EQ (playsTheLongFile (reopened), c.file != File::missing);
        EXPECT_EQ (xmlOf (getState (reopened))->getStringAttribute ("samplePath"), path);
    }
}
