/*
 * Tests the preset library and the processor's preset loading against temporary factory and user
 * folders that each test writes itself. The library must list presets factory first, sort names
 * character by character ignoring case, skip folders named Samples, survive folder links and place
 * its folders under the two temporary bases. Loading a file must set the parameters quietly, tell
 * the host once, take the name from the file name and follow a sample path only inside the
 * preset's own folder. Index loads, steps and MIDI program changes are checked through an offline
 * host, and MIDI requests are served only once the message loop runs.
 */
#include "helpers/OfflineHost.h"
#include "helpers/PresetFolders.h"
#include "helpers/SampleFiles.h"

#include "processor/presets/PresetLibrary.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
    // The value is the parameter's plain value in its own units, not the 0 to 1 form. JUCE returns
    // null for an unknown id, so every id passed here must exist.
    float rawValue (VellumbraAudioProcessor& processor, const char* id)
    {
        return processor.valueTreeState.getRawParameterValue (id)->load();
    }

    /** Runs the message loop long enough for the processor's poll to serve pending preset requests. */
    void serveMessages()
    {
        // Waits five poll periods rather than one, so that at least one poll fires even if the
        // timer runs late; too short a wait leaves the request unserved and the checks after it
        // fail.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5 * VellumbraAudioProcessor::presetRequestPollMs);
    }

    // Counts the host notifications that a preset load sends, so a test can require no
    // per-parameter calls and exactly one change notice.
    struct ListenerCounts : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override   { ++parameterChanges; }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            ++changes;
            // Only the newest details are kept, which is enough when the count is expected to be
            // one.
            lastDetails = details;
        }

        int parameterChanges = 0, changes = 0;
        ChangeDetails lastDetails;
    };

    class PresetFixture : public ::testing::Test
    {
    protected:
        juce::File factory (const juce::String& relativePath) const    { return folders.getFactoryFolder().getChildFile (relativePath); }
        juce::File user (const juce::String& relativePath) const       { return folders.getUserFolder().getChildFile (relativePath); }

        void writePresets (const juce::File& folder, const juce::StringArray& relativePaths)
        {
            for (const auto& path : relativePaths)
                TemporaryPresetFolders::writePreset (folder.getChildFile (path));
        }

        /** The list with each entry shown as "factory/..." or "user/...". */
        juce::StringArray listedPaths() const
        {
            juce::StringArray shown;

            for (const auto& file : PresetLibrary::getPresetList())
            {
                // Any entry not under the factory folder is shown relative to the user folder.
                const auto inFactory = file.isAChildOf (folders.getFactoryFolder());
                const auto& base = inFactory ? folders.getFactoryFolder() : folders.getUserFolder();
                shown.add ((inFactory ? "factory/" : "user/") + file.getRelativePathFrom (base));
            }

            return shown;
        }

        // Each test gets its own folders, so presets written by one test never reach another.
        TemporaryPresetFolders folders;
    };

    /** Five user presets, p0 to p4, told apart by their attack: 10, 20, 30, 40, 50 ms. */
    class FivePresetsFixture : public PresetFixture
    {
    protected:
        // The presets are written before the host exists, so the processor starts with all five
        // files already in the user folder.
        FivePresetsFixture()
        {
            for (int i = 0; i < 5; ++i)
                TemporaryPresetFolders::writePreset (user ("p" + juce::String (i) + ".vlmp"), { { "attack", 10.0f * (float) (i + 1) } });

            host = std::make_unique<OfflineHost>();
        }

        VellumbraAudioProcessor& processor()    { return host->processor; }

        void breakPreset (int i)    { TemporaryPresetFolders::writeText (user ("p" + juce::String (i) + ".vlmp"), "not a preset"); }

        /** The preset that is loaded, told by its attack; -1 for none of the five. */
        int loadedPreset()
        {
            const auto attack = rawValue (processor(), "attack");
            // Worked: attack 30 gives round(3) − 1 = 2, and 30 is within 0.01 of 10 × 3, so 2.
            // Attack 77 gives round(7.7) − 1 = 7, but 77 is 3 away from 80, so −1.
            const auto i = juce::roundToInt (attack / 10.0f) - 1;
            return std::abs (attack - 10.0f * (float) (i + 1)) < 0.01f ? i : -1;
        }

        void sendMidi (std::initializer_list<juce::MidiMessage> messages)
        {
            juce::MidiBuffer midi;
            // Each event gets its own sample position in the order given, so the processor reads
            // them in that order within one block.
            int position = 0;

            for (const auto& message : messages)
                midi.addEvent (message, position++);

            host->processOneBlock (64, midi);
        }

        std::unique_ptr<OfflineHost> host;
    };
}

//==============================================================================
TEST_F (PresetFixture, ListFollowsTheWorkedExampleAndFactoryComesFirst)
{
    // Expected: folders come before files at each level and both sort ignoring case (bass, Keys,
    // then alpha, Zed); both Samples folders are dropped.
    writePresets (folders.getFactoryFolder(), { "bass/Samples/x.vlmp", "bass/Sub.vlmp", "Keys/A.vlmp", "Keys/b.vlmp",
                                                "Samples/y.vlmp", "alpha.vlmp", "Zed.vlmp" });
    writePresets (folders.getUserFolder(), { "Ideas/d1.vlmp", "my.vlmp" });

    const juce::StringArray expected { "factory/bass/Sub.vlmp", "factory/Keys/A.vlmp", "factory/Keys/b.vlmp",
                                       "factory/alpha.vlmp", "factory/Zed.vlmp", "user/Ideas/d1.vlmp", "user/my.vlmp" };
    EXPECT_EQ (listedPaths(), expected);

    writePresets (folders.getFactoryFolder(), { "aaa.vlmp" });
    // One more factory preset moves the last user entry from index 6 to 7, because every factory
    // entry comes before any user entry.
    EXPECT_EQ (listedPaths().indexOf ("user/my.vlmp"), 7);
}

TEST_F (PresetFixture, NamesSortCharacterByCharacterIgnoringCase)
{
    // The whole file name is compared character by character ignoring case: "Bass 2" < "Bass-2" <
    // "Bass." < "Bass2" < "Bassa" < "Bass_2", and "Pad 10" comes before "Pad 2" because digits are
    // not read as numbers. "LOUD.VLMP" is listed and "notes.txt" is not.
    writePresets (folders.getUserFolder(), { "Pad 2.vlmp", "Pad 10.vlmp", "Bass.vlmp", "Bass2.vlmp", "Bass 2.vlmp", "Bass-2.vlmp",
                                             "Bassa.vlmp", "Bass_2.vlmp", "LOUD.VLMP" });
    TemporaryPresetFolders::writeText (user ("notes.txt"), "not a preset");

    const juce::StringArray expected { "user/Bass 2.vlmp", "user/Bass-2.vlmp", "user/Bass.vlmp", "user/Bass2.vlmp",
                                       "user/Bassa.vlmp", "user/Bass_2.vlmp", "user/LOUD.VLMP", "user/Pad 10.vlmp",
                                       "user/Pad 2.vlmp" };
    EXPECT_EQ (listedPaths(), expected);

    struct Pair { const char* first; const char* second; };
    // Each pair is checked both ways, so the comparison must be strict; the folders differ on
    // purpose, so only the file names decide.
    for (const auto& pair : { Pair { "Pad 10.vlmp", "Pad 2.vlmp" }, Pair { "bass.vlmp", "BASS2.vlmp" }, Pair { "Bassa.vlmp", "bass_2.vlmp" } })
    {
        EXPECT_TRUE (PresetLibrary::compareFileNamesIgnoreCase (juce::File ("/x/" + juce::String (pair.first)), juce::File ("/y/" + juce::String (pair.second)))) << pair.first;
        EXPECT_FALSE (PresetLibrary::compareFileNamesIgnoreCase (juce::File ("/y/" + juce::String (pair.second)), juce::File ("/x/" + juce::String (pair.first)))) << pair.first;
    }
}

TEST_F (PresetFixture, SamplesFoldersAreSkippedAtAnyDepthInAnyCase)
{
    // Only a folder whose whole name is "samples" in some case is skipped: "Samples 2" stays, and
    // so does the hidden folder.
    writePresets (folders.getUserFolder(), { "SAMPLES/a.vlmp", "deep/er/samples/b.vlmp", "deep/er/d.vlmp",
                                             "Samples 2/c.vlmp", ".hidden/e.vlmp", "top.vlmp" });

    const juce::StringArray expected { "user/.hidden/e.vlmp", "user/deep/er/d.vlmp", "user/Samples 2/c.vlmp", "user/top.vlmp" };
    EXPECT_EQ (listedPaths(), expected);
}

TEST_F (PresetFixture, FolderLinksLeadingBackUpDoNotMakeScansEndless)
{
    writePresets (folders.getUserFolder(), { "a/p.vlmp", "top.vlmp" });
    // Three links: to the user folder itself, to the folder that holds the link, and to the user
    // folder's parent. The list and both searches below must finish, and each real preset is
    // listed once.
    ASSERT_TRUE (folders.getUserFolder().createSymbolicLink (user ("a/loop"), true));
    ASSERT_TRUE (user ("a").createSymbolicLink (user ("a/self"), true));
    ASSERT_TRUE (folders.getUserFolder().getParentDirectory().createSymbolicLink (user ("a/up"), true));

    const juce::StringArray expected { "user/a/p.vlmp", "user/top.vlmp" };
    EXPECT_EQ (listedPaths(), expected);
    // A name that matches nothing gives an empty File; "TOP" finds top.vlmp, so a name is matched
    // without its extension and ignoring case. The first preset is the one in the subfolder,
    // matching the list order.
    EXPECT_EQ (PresetLibrary::findPresetByName (folders.getUserFolder(), "nothing"), juce::File());
    EXPECT_EQ (PresetLibrary::findPresetByName (folders.getUserFolder(), "TOP"), user ("top.vlmp"));
    EXPECT_EQ (PresetLibrary::findFirstPreset (folders.getUserFolder()), user ("a/p.vlmp"));
}

TEST_F (PresetFixture, FoldersAreBuiltOnTheTwoBaseFolders)
{
    EXPECT_EQ (PresetLibrary::getFactoryPresetFolder(), folders.getFactoryFolder());
    EXPECT_EQ (PresetLibrary::getFactorySkinFolder(), folders.root.getChildFile ("common/Quill Marsh/Vellumbra/Skins"));
    EXPECT_EQ (PresetLibrary::getUserSkinFolder(), user ("Skins"));

    // The user folder does not exist until it is asked for; asking creates it, while the factory
    // folder is left uncreated.
    EXPECT_FALSE (folders.getUserFolder().exists());
    EXPECT_EQ (PresetLibrary::getUserPresetFolder(), folders.getUserFolder());
    EXPECT_TRUE (folders.getUserFolder().isDirectory());
    EXPECT_FALSE (folders.getFactoryFolder().exists());
}

//==============================================================================
TEST_F (PresetFixture, ApplyingAPresetSetsEveryParameterWithoutListenersAndTellsTheHostOnce)
{
    // attack is within range; fdRegen 150 must read back as 95 and tune 3.14159 as 3.14; bogus
    // names no parameter. The presetName attribute is ignored, since the name comes from the file
    // name.
    const auto file = TemporaryPresetFolders::writePreset (factory ("Leads/My Sound.vlmp"),
                                                           { { "attack", 12.5f }, { "fdRegen", 150.0f }, { "tune", 3.14159f }, { "bogus", 1.0f } },
                                                           {}, [] { juce::StringPairArray a; a.set ("presetName", "ignored"); return a; }());
    // A second entry for a parameter does not count.
    auto xml = juce::parseXML (file);
    // The duplicate is appended after the first attack entry; the expected 12.5 means the later
    // 999 is ignored.
    auto* duplicate = xml->createNewChildElement ("PARAM");
    duplicate->setAttribute ("id", "attack");
    duplicate->setAttribute ("value", 999.0);
    xml->writeTo (file);

    VellumbraAudioProcessor processor;
    auto* pitchBend = processor.valueTreeState.getParameter ("pbend");
    // pbend and release are moved away before loading; the preset leaves them out, and afterwards
    // they must read 0 and 240, so loading does not keep their old values.
    pitchBend->setValueNotifyingHost (pitchBend->convertTo0to1 (5.0f));
    processor.valueTreeState.getParameter ("release")->setValueNotifyingHost (0.9f);
    processor.skinName = "old";
    processor.presetModified = true;
    const auto skinChanges = processor.skinChangeCounter.load();

    ListenerCounts counts;
    processor.addListener (&counts);
    ASSERT_TRUE (processor.loadPresetFile (file, true));
    processor.removeListener (&counts);

    EXPECT_FLOAT_EQ (rawValue (processor, "attack"), 12.5f);
    EXPECT_FLOAT_EQ (rawValue (processor, "fdRegen"), 95.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "tune"), 3.14f);
    EXPECT_FLOAT_EQ (rawValue (processor, "pbend"), 0.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "release"), 240.0f);

    // The parameter objects and the live tree agree with the raw values.
    EXPECT_NEAR (processor.valueTreeState.getParameter ("attack")->convertFrom0to1 (processor.valueTreeState.getParameter ("attack")->getValue()), 12.5f, 1.0e-3f);
    const auto live = processor.valueTreeState.state.getChildWithProperty ("id", "fdRegen");
    EXPECT_EQ ((double) live["value"], 95.0);

    // The load must reach the host only as one change notice marking parameter info, program and
    // latency, and not as per-parameter calls.
    EXPECT_EQ (counts.parameterChanges, 0);
    EXPECT_EQ (counts.changes, 1);
    EXPECT_TRUE (counts.lastDetails.parameterInfoChanged && counts.lastDetails.programChanged && counts.lastDetails.latencyChanged);
    EXPECT_FALSE (counts.lastDetails.nonParameterStateChanged);
    EXPECT_FALSE (processor.presetModified.load());

    // This preset names no skin, so the skin is cleared and the skin counter goes up by exactly
    // one.
    EXPECT_EQ (processor.skinName, "");
    EXPECT_EQ (processor.skinChangeCounter.load(), skinChanges + 1);
    EXPECT_EQ (processor.presetName, "My Sound");
    EXPECT_EQ (processor.presetFile, juce::File());

    // A user preset becomes the target of a quick save.
    const auto userFile = TemporaryPresetFolders::writePreset (user ("mine.v2.vlmp"), {}, "Night");
    ASSERT_TRUE (processor.loadPresetFile (userFile, false));
    EXPECT_EQ (processor.presetFile, userFile);
    // Only the last extension is removed from "mine.v2.vlmp". The attack, left out of this preset,
    // must read 4 and not the 12.5 set by the last load.
    EXPECT_EQ (processor.presetName, "mine.v2");
    EXPECT_EQ (processor.skinName, "Night");
    EXPECT_FLOAT_EQ (rawValue (processor, "attack"), 4.0f);
}

TEST_F (PresetFixture, APresetThatDoesNotParseChangesNothing)
{
    VellumbraAudioProcessor processor;
    processor.presetName = "kept";
    processor.presetModified = true;

    // Plain text, an empty file, a self-referencing entity, a processing instruction with text
    // after it, and 50000 unclosed elements. Each must fail without changing the name or the
    // modified flag.
    const juce::String texts[] = { "not xml", {}, "<!DOCTYPE P [<!ENTITY a \"&a;&a;\">]><P skin=\"&a;\"/>", "<P><?x?>y</P>",
                                   "<P>" + juce::String::repeatedString ("<a>", 50000) };

    for (const auto& text : texts)
    {
        const auto file = TemporaryPresetFolders::writeText (user ("broken.vlmp"), text);
        EXPECT_FALSE (processor.loadPresetFile (file, false));
        EXPECT_EQ (processor.presetName, "kept");
        EXPECT_TRUE (processor.presetModified.load());
    }

    // Invalid UTF-8 that would make JUCE's parser run without end.
    const char invalidText[] = "<a><?x \xf1\xf1\xf1\xf1\xf1\xf1?><b/></a>";
    // One byte less than the array is written, so the terminating zero does not go into the file.
    user ("invalid.vlmp").replaceWithData (invalidText, sizeof (invalidText) - 1);
    EXPECT_FALSE (processor.loadPresetFile (user ("invalid.vlmp"), false));

    EXPECT_FALSE (processor.loadPresetFile (user ("missing.vlmp"), false));
}

TEST_F (PresetFixture, APresetBringsItsSampleFromItsOwnFolder)
{
    user ("Bass/Samples").createDirectory();
    // A 24-bit WAV inside a Samples folder beside the preset.
    writeAudioFile (user ("Bass/Samples/tone.wav"), makeSine (110.0, 48000.0, 4000), 48000.0, 24);
    const auto preset = TemporaryPresetFolders::writePreset (user ("Bass/Deep.vlmp"), {}, {},
                                                             [] { juce::StringPairArray a; a.set ("sampleRel", "Samples/tone.wav"); return a; }());
    const auto withoutSample = TemporaryPresetFolders::writePreset (user ("Bass/Lost.vlmp"), {}, {},
                                                                    [] { juce::StringPairArray a; a.set ("sampleRel", "Samples/gone.wav"); return a; }());
    VellumbraAudioProcessor processor;

    // sampleRel is resolved against the preset's own folder, Bass, and sampleName is the file name
    // without its extension.
    ASSERT_TRUE (processor.loadPresetFile (preset, false));
    EXPECT_EQ (processor.sampleName, "tone");
    EXPECT_FALSE (processor.presetModified.load());

    ASSERT_TRUE (processor.loadPresetFile (withoutSample, false));
    // A sample that cannot be found does not stop the preset from loading; the sample loaded
    // before stays.
    EXPECT_EQ (processor.sampleName, "tone");
    EXPECT_EQ (processor.presetName, "Lost");
}

TEST_F (PresetFixture, APresetsRelativeSamplePathIsFollowedOnlyInsideItsFolderAndOnlyToAFile)
{
    // Sample files outside the preset's folder, one inside it, and a named
    // pipe inside it: opening a pipe would wait for a writer for ever.
    user ("Bass/Samples").createDirectory();
    writeAudioFile (user ("outside.wav"), makeSine (110.0, 48000.0, 4000), 48000.0, 24);
    writeAudioFile (user ("Bass/Samples/inside.wav"), makeSine (110.0, 48000.0, 4000), 48000.0, 24);
    TemporaryPresetFolders::writeText (user ("Bass/Samples/broken.wav"), "not audio");
    ASSERT_EQ (mkfifo (user ("Bass/Samples/pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);

    // samplePath afterwards: the file loaded, else a missing file the preset names.
    const auto inside = user ("Bass/Samples/inside.wav").getFullPathName();
    const auto pipe = user ("Bass/Samples/pipe.wav").getFullPathName();
    const auto missing = user ("Unmounted/gone.wav").getFullPathName();

    // A sampleRel that passes through "..", even one that ends inside the folder, uses backslashes
    // or is an absolute path is refused, and so is a pipe named by either attribute. samplePath
    // ends as the file that loaded, or as the missing file the preset names, or empty when it
    // names a pipe.
    struct Case { juce::String sampleRel, samplePath; bool loads; juce::String expectedPath; };
    const Case cases[] = {
        { "Samples/inside.wav", {}, true, inside },
        { "Samples/../Samples/inside.wav", {}, false, {} },
        { "../outside.wav", {}, false, {} },
        { "Samples/../../outside.wav", {}, false, {} },
        { "Samples\\..\\..\\outside.wav", {}, false, {} },
        { user ("outside.wav").getFullPathName(), {}, false, {} },
        { "Samples/pipe.wav", {}, false, {} },
        { {}, pipe, false, {} },
        { "Samples/inside.wav", pipe, true, inside },
        { "Samples/inside.wav", missing, true, inside },
        { "Samples/broken.wav", missing, false, missing },
        { "../outside.wav", missing, false, missing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRel + " | " + c.samplePath);
        juce::StringPairArray attributes;
        attributes.set ("sampleRel", c.sampleRel);
        attributes.set ("samplePath", c.samplePath);
        const auto preset = TemporaryPresetFolders::writePreset (user ("Bass/Case.vlmp"), {}, {}, attributes);

        VellumbraAudioProcessor processor;
        // The preset itself always loads; only the sample depends on the case.
        ASSERT_TRUE (processor.loadPresetFile (preset, false));
        EXPECT_EQ (processor.sampleName, c.loads ? "inside" : "default");
        EXPECT_EQ (processor.samplePath.get(), c.expectedPath);
    }
}

//==============================================================================
TEST_F (FivePresetsFixture, LoadByIndexClampsAndPassesOverBrokenPresetsInItsDirection)
{
    // Indexes are clamped to 0..4. A broken preset is passed over in the given direction, wrapping
    // at both ends: from 0 going down it reaches 4, and from 3 going up past broken 3, 4 and 0 it
    // reaches 1.
    struct Case { int index, direction; std::vector<int> broken; int expected; };
    const Case cases[] = {
        { -5, 1, {}, 0 },
        { 12, 1, {}, 4 },
        { 2, 1, { 2 }, 3 },
        { 2, -1, { 2 }, 1 },
        { 0, -1, { 0 }, 4 },
        { 4, 1, { 4 }, 0 },
        { 3, 1, { 3, 4, 0 }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.index) + " " + juce::String (c.direction));

        // All five presets are rewritten for each case, undoing the files the last case broke.
        for (int i = 0; i < 5; ++i)
            TemporaryPresetFolders::writePreset (user ("p" + juce::String (i) + ".vlmp"), { { "attack", 10.0f * (float) (i + 1) } });

        for (auto i : c.broken)
            breakPreset (i);

        EXPECT_TRUE (processor().loadPresetByIndex (c.index, c.direction));
        EXPECT_EQ (processor().currentPresetIndex.load(), c.expected);
        EXPECT_EQ (loadedPreset(), c.expected);
        EXPECT_EQ (processor().presetName, "p" + juce::String (c.expected));
    }
}

TEST_F (FivePresetsFixture, NothingChangesWhenNoPresetLoads)
{
    // The index and name are set first, so a failed load can be seen to leave them untouched.
    processor().currentPresetIndex = 1;
    processor().presetName = "kept";

    for (int i = 0; i < 5; ++i)
        breakPreset (i);

    EXPECT_FALSE (processor().loadPresetByIndex (2, 1));
    EXPECT_FALSE (processor().stepPreset (-1));
    EXPECT_EQ (processor().currentPresetIndex.load(), 1);
    EXPECT_EQ (processor().presetName, "kept");

    // With no user folder at all the list is empty, and both calls must still fail cleanly.
    folders.getUserFolder().deleteRecursively();
    EXPECT_FALSE (processor().loadPresetByIndex (0, 1));
    EXPECT_FALSE (processor().stepPreset (1));
}

TEST_F (FivePresetsFixture, StepsCountFromTheCurrentPresetAndWrap)
{
    struct Case { int current, delta, expected; };
    // Worked: 1 + 7 = 8 wraps to 3, and 3 − 9 = −6 wraps to 4. With no current preset (−1), a step
    // of 1 gives the first preset and −1 gives the last.
    const Case cases[] = {
        { -1, 1, 0 }, { -1, -1, 4 }, { -1, 3, 2 },
        { 4, 1, 0 }, { 0, -1, 4 }, { 1, 7, 3 }, { 3, -9, 4 },
        { 9, 1, 0 },                        // a list that has become shorter
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.current) + " + " + juce::String (c.delta));
        processor().currentPresetIndex = c.current;
        EXPECT_TRUE (processor().stepPreset (c.delta));
        EXPECT_EQ (processor().currentPresetIndex.load(), c.expected);
        EXPECT_EQ (loadedPreset(), c.expected);
    }
}

TEST_F (FivePresetsFixture, MidiProgramChangesAndStepsLoadPresetsOnTheMessageThread)
{
    using M = juce::MidiMessage;

    // Bank 0/0 and program 2 select entry 2. Processing the block only records the request; the
    // load happens once messages are served.
    sendMidi ({ M::controllerEvent (1, 0, 0), M::controllerEvent (1, 32, 0), M::programChange (1, 2) });
    EXPECT_EQ (loadedPreset(), -1);     // nothing happens on the audio thread
    serveMessages();
    EXPECT_EQ (processor().currentPresetIndex.load(), 2);
    EXPECT_EQ (loadedPreset(), 2);

    // The program first, then the steps; steps add up, and only the newest
    // program change counts.
    sendMidi ({ M::programChange (1, 3), M::programChange (1, 0), M::controllerEvent (1, 116, 127), M::controllerEvent (1, 116, 64) });
    serveMessages();
    EXPECT_EQ (loadedPreset(), 2);

    sendMidi ({ M::controllerEvent (1, 117, 64), M::controllerEvent (1, 116, 63), M::controllerEvent (1, 117, 10) });
    serveMessages();
    EXPECT_EQ (loadedPreset(), 1);

    // Bank 0/1, program 0 selects entry 128: past the end, so the last one.
    sendMidi ({ M::controllerEvent (1, 0, 0), M::controllerEvent (1, 32, 1), M::programChange (1, 0) });
    serveMessages();
    EXPECT_EQ (processor().currentPresetIndex.load(), 4);
    EXPECT_EQ (loadedPreset(), 4);
}

TEST_F (FivePresetsFixture, AProgramChangeToTheCurrentPresetLoadsNothing)
{
    using M = juce::MidiMessage;
    auto* attack = processor().valueTreeState.getParameter ("attack");

    ASSERT_TRUE (processor().loadPresetByIndex (4, 1));
    // attack is moved away from the loaded preset's value, so a reload of entry 4 would show up as
    // attack no longer reading 77 and the modified flag being cleared.
    attack->setValueNotifyingHost (attack->convertTo0to1 (77.0f));

    for (const auto bank : { 0, 1 })        // entry 4, then entry 128 (clamped to 4)
    {
        sendMidi ({ M::controllerEvent (1, 0, 0), M::controllerEvent (1, 32, bank), M::programChange (1, bank == 0 ? 4 : 0) });
        serveMessages();
        EXPECT_NEAR (rawValue (processor(), "attack"), 77.0f, 1.0e-3f);
        EXPECT_TRUE (processor().presetModified.load());
    }
}

//==============================================================================
TEST_F (PresetFixture, TheDefaultPresetIsFoundByNameElseTheFirstFactoryPresetElseNothing)
{
    struct Case
    {
        const char* what;
        juce::StringArray factoryPresets, userPresets;
        juce::String brokenFactoryPreset;
        juce::String expectedName;
        int expectedIndex;
    };

    const Case cases[] = {
        { "by name, in any case, at any depth", { "aaa.vlmp", "Bass/Deep/bass - 303 WOBNIK.vlmp" }, {}, {}, "bass - 303 WOBNIK", 0 },
        { "by name inside a Samples folder", { "aaa.vlmp", "Samples/Bass - 303 Wobnik.vlmp" }, {}, {}, "Bass - 303 Wobnik", -1 },
        { "the first in list order", { "a.vlmp", "z/first.vlmp" }, { "mine.vlmp" }, {}, "first", 0 },
        { "no factory preset", {}, { "mine.vlmp" }, {}, "init - load a preset or sample", -1 },
        { "a default that does not parse", { "a.vlmp" }, {}, "Bass - 303 Wobnik.vlmp", "init - load a preset or sample", -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both subfolders of the temporary root are removed, so no preset from the last case is
        // left.
        folders.root.getChildFile ("common").deleteRecursively();
        folders.root.getChildFile ("documents").deleteRecursively();

        for (const auto& path : c.factoryPresets)
            TemporaryPresetFolders::writePreset (factory (path), { { "decay", 1234.0f } }, "Factory Skin");

        for (const auto& path : c.userPresets)
            TemporaryPresetFolders::writePreset (user (path), { { "decay", 555.0f } });

        if (c.brokenFactoryPreset.isNotEmpty())
            TemporaryPresetFolders::writeText (factory (c.brokenFactoryPreset), "not a preset");

        VellumbraAudioProcessor processor;
        // A factory preset was applied when an index is expected, or when a preset inside a
        // Samples folder was found by name and so has no index. Decay 1234 and the factory skin
        // show that load; 180 and an empty skin show that nothing was applied.
        const auto loaded = c.expectedIndex >= 0 || c.expectedName.startsWith ("Bass");
        EXPECT_EQ (processor.presetName, c.expectedName);
        EXPECT_EQ (processor.currentPresetIndex.load(), c.expectedIndex);
        // The preset file stays empty even when a factory preset is applied at startup.
        EXPECT_EQ (processor.presetFile, juce::File());
        EXPECT_FALSE (processor.presetModified.load());
        EXPECT_FLOAT_EQ (rawValue (processor, "decay"), loaded ? 1234.0f : 180.0f);
        EXPECT_EQ (processor.skinName, loaded ? "Factory Skin" : "");
    }
}
