/*
 * Tests preset saving through the editor: what a written .vlmp file holds, when a sample is
 * embedded in it or copied into a Samples folder beside it, how presetName, presetFile and
 * presetModified follow a save that succeeded or failed, and when quickSave rewrites in place or
 * opens a save chooser. The fixture gives each test temporary preset folders, a scratch folder, a
 * processor and an editor on that processor. Saved files are read back as XML and loaded into
 * fresh processors to check the round trip. FakeFileChooser records each chooser request and plays
 * back the answer the test gives.
 */
#include "helpers/EditorMenusTestAccess.h"
#include "helpers/FakeFileChooser.h"
#include "helpers/PresetFolders.h"
#include "helpers/SampleFiles.h"

#include "editor/PresetSaver.h"

#include <gtest/gtest.h>

namespace
{
    // The low rate keeps the 31 s tone at 248000 samples, so the test file stays small.
    constexpr double longRate = 8000.0;

    /** A sample too long to embed (31 s), at its own pitch. */
    juce::File writeLongSample (const juce::File& file, double pitchHz)
    {
        // The parent is created first so nested scratch paths such as "a/pad.wav" can be written;
        // EXPECT is used because an ASSERT needs a void function.
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (writeAudioFile (file, makeHarmonicTone (pitchHz, longRate, (int) (31.0 * longRate)), longRate));
        return file;
    }

    std::unique_ptr<juce::XmlElement> readXml (const juce::File& file)
    {
        // parseXML returns nullptr when the file is missing or cannot be parsed.
        return juce::parseXML (file);
    }

    /** The root's attribute names, sorted and joined. */
    juce::String attributeNames (const juce::XmlElement& xml)
    {
        juce::StringArray names;

        for (int i = 0; i < xml.getNumAttributes(); ++i)
            names.add (xml.getAttributeName (i));

        // A case-sensitive sort joined with single spaces, so a single string comparison checks
        // the exact set of attribute names.
        names.sort (false);
        return names.joinIntoString (" ");
    }

    void setParameter (VellumbraAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        // convertTo0to1 turns real units into the normalised value the setter takes and clamps on
        // the way, so a cutoff of 2500 ends up at its range end of 100.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float rawValue (VellumbraAudioProcessor& processor, const char* id)
    {
        // The raw atomic holds real units, so two processors can be compared without converting.
        return processor.valueTreeState.getRawParameterValue (id)->load();
    }

    class PresetSaving  : public ::testing::Test
    {
    protected:
        juce::File user (const juce::String& path) const    { return folders.getUserFolder().getChildFile (path); }

        /** Gives the live tree root properties a preset has no place for, as a restored state does. */
        void restoreStateWithZoomAndStrangers()
        {
            // The tree is copied, given extra root properties and sent back through
            // copyXmlToBinary and setStateInformation, the same route a host's saved state takes.
            auto tree = processor.valueTreeState.copyState();
            tree.setProperty ("guiScale", 2.0, nullptr);
            tree.setProperty ("presetFile", "/somewhere/else.vlmp", nullptr);
            tree.setProperty ("stranger", "x", nullptr);
            juce::MemoryBlock block;
            processor.copyXmlToBinary (*tree.createXml(), block);
            processor.setStateInformation (block.getData(), (int) block.getSize());
        }

        // Declared before processor and editor, so the folders exist while they are built and are
        // destroyed only after them; the editor is declared after the processor it is constructed
        // with.
        TemporaryPresetFolders folders;
        ScratchFolder scratch;
        VellumbraAudioProcessor processor;
        VellumbraEditor editor { processor };
    };
}

//==============================================================================
TEST_F (PresetSaving, APresetRoundTripsThroughThePresetLoader)
{
    const auto sample = scratch.file ("short.wav");
    ASSERT_TRUE (writeAudioFile (sample, makeHarmonicTone (330.0, 44100.0, 44100), 44100.0));
    processor.loadSampleFile (sample);
    restoreStateWithZoomAndStrangers();
    // Loaded again after the restored state, so the save has both the sample and the extra root
    // properties to deal with.
    processor.loadSampleFile (sample);

    setParameter (processor, "attack", 123.0f);
    setParameter (processor, "dlPower", 1.0f);
    // Clamped to the cutoff's range end of 100 by setParameter.
    setParameter (processor, "cutoff", 2500.0f);
    // pbend is changed but is not written to the preset; the reloaded processor keeps 0.
    setParameter (processor, "pbend", 1.5f);
    processor.skinName = "Night";
    ASSERT_TRUE (processor.presetModified.load());

    // Only the last extension is dropped from the name, so the preset is named "Bass.old".
    const auto file = user ("Pads/Bass.old.vlmp");
    file.getParentDirectory().createDirectory();
    EditorMenusTestAccess::savePresetToFile (editor, file);

    EXPECT_EQ (processor.presetName, "Bass.old");
    EXPECT_EQ (processor.presetFile, file);
    EXPECT_FALSE (processor.presetModified.load());

    const auto xml = readXml (file);
    ASSERT_NE (xml, nullptr);
    // An embedded sample: no path to a copy, and nothing of the window or the state block.
    EXPECT_EQ (attributeNames (*xml), "presetName sampleDataEnc sampleDataName samplePath sampleRootOffset skin");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Bass.old");
    EXPECT_EQ (xml->getChildByAttribute ("id", "pbend"), nullptr);
    // 38 parameter elements: every parameter in the table except pbend.
    EXPECT_EQ (xml->getNumChildElements(), 38);
    EXPECT_FALSE (file.getSiblingFile ("Samples").exists());

    VellumbraAudioProcessor loaded;
    ASSERT_TRUE (loaded.loadPresetFile (file, false));

    // Unchanged parameters (release, tune, master) are compared too, so a value that was left out
    // or reloaded wrongly shows up as well.
    for (const auto* id : { "attack", "dlPower", "cutoff", "release", "tune", "master" })
        EXPECT_FLOAT_EQ (rawValue (loaded, id), rawValue (processor, id)) << id;

    EXPECT_FLOAT_EQ (rawValue (loaded, "pbend"), 0.0f);
    EXPECT_EQ (loaded.skinName, "Night");
    EXPECT_EQ (loaded.sampleName, "short");
    // The pitch detected from the embedded sample data must come within 0.5 Hz of the one found
    // from the original file.
    EXPECT_NEAR (loaded.detectedPitchHz.load(), processor.detectedPitchHz.load(), 0.5f);
}

TEST_F (PresetSaving, ALongSampleIsCopiedBesideThePresetOnlyWhileItsFileExists)
{
    const auto sample = writeLongSample (scratch.file ("pad.wav"), 220.0);
    processor.loadSampleFile (sample);
    const auto file = user ("Pads/My Pad.vlmp");
    file.getParentDirectory().createDirectory();
    EditorMenusTestAccess::savePresetToFile (editor, file);

    auto xml = readXml (file);
    ASSERT_NE (xml, nullptr);
    // No sampleData attributes: a long sample is referenced by its absolute path plus sampleRel, a
    // path relative to the preset's folder.
    EXPECT_EQ (attributeNames (*xml), "presetName samplePath sampleRel skin");
    EXPECT_EQ (xml->getStringAttribute ("sampleRel"), "Samples/pad.wav");
    EXPECT_EQ (xml->getStringAttribute ("samplePath"), sample.getFullPathName());
    EXPECT_TRUE (user ("Pads/Samples/pad.wav").hasIdenticalContentTo (sample));

    // With the original gone, the copy brings the sound back.
    ASSERT_TRUE (sample.deleteFile());
    VellumbraAudioProcessor loaded;
    // The original has been deleted, so the sound can only come from the copy found through
    // sampleRel; its 220 Hz pitch proves it.
    ASSERT_TRUE (loaded.loadPresetFile (file, false));
    EXPECT_EQ (loaded.sampleName, "pad");
    EXPECT_NEAR (loaded.detectedPitchHz.load(), 220.0f, 2.0f);

    // Saved again without its file: no copy, no "sampleRel"; the path stays.
    const auto second = user ("Elsewhere/Second.vlmp");
    second.getParentDirectory().createDirectory();
    // The processor still holds the sample, but its file no longer exists, so this save makes no
    // copy and keeps only the old path.
    EditorMenusTestAccess::savePresetToFile (editor, second);
    xml = readXml (second);
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->hasAttribute ("sampleRel"));
    EXPECT_EQ (xml->getStringAttribute ("samplePath"), sample.getFullPathName());
    EXPECT_FALSE (user ("Elsewhere/Samples").exists());
}

TEST_F (PresetSaving, TwoSamplesOfOneNameGetACopyEach)
{
    const auto low = writeLongSample (scratch.file ("a/pad.wav"), 220.0);
    // Two different files with the same name, told apart by pitch.
    const auto high = writeLongSample (scratch.file ("b/pad.wav"), 330.0);
    const auto folder = user ("Pads");
    folder.createDirectory();

    processor.loadSampleFile (low);
    EditorMenusTestAccess::savePresetToFile (editor, folder.getChildFile ("Low.vlmp"));
    processor.loadSampleFile (high);
    EditorMenusTestAccess::savePresetToFile (editor, folder.getChildFile ("High.vlmp"));
    // Saving again reuses the identical copy instead of making a third.
    EditorMenusTestAccess::savePresetToFile (editor, folder.getChildFile ("High.vlmp"));

    EXPECT_EQ (readXml (folder.getChildFile ("Low.vlmp"))->getStringAttribute ("sampleRel"), "Samples/pad.wav");
    // The name was taken by Low's copy, so High's copy gets " (2)" added before the extension.
    EXPECT_EQ (readXml (folder.getChildFile ("High.vlmp"))->getStringAttribute ("sampleRel"), "Samples/pad (2).wav");
    EXPECT_EQ (folder.getChildFile ("Samples").getNumberOfChildFiles (juce::File::findFiles), 2);

    ASSERT_TRUE (low.deleteFile());
    ASSERT_TRUE (high.deleteFile());

    // With both originals deleted, each preset must load its own copy, checked by pitch within 2
    // Hz.
    for (const auto& [name, pitch] : { std::pair { "Low", 220.0f }, std::pair { "High", 330.0f } })
    {
        SCOPED_TRACE (name);
        VellumbraAudioProcessor loaded;
        ASSERT_TRUE (loaded.loadPresetFile (folder.getChildFile (juce::String (name) + ".vlmp"), false));
        EXPECT_NEAR (loaded.detectedPitchHz.load(), pitch, 2.0f);
    }
}

TEST_F (PresetSaving, APresetThatWasNotWrittenDoesNotShowAsSaved)
{
    processor.presetName = "before";
    processor.presetFile = juce::File();
    processor.presetModified = true;

    // A parent path that is a file: no folder can be made there, even for root.
    const auto blocker = TemporaryPresetFolders::writeText (user ("blocker"), "a file");
    EditorMenusTestAccess::savePresetToFile (editor, blocker.getChildFile ("x.vlmp"));

    // A failed save leaves all three fields as they were set before it.
    EXPECT_EQ (processor.presetName, "before");
    EXPECT_EQ (processor.presetFile, juce::File());
    EXPECT_TRUE (processor.presetModified.load());
    EXPECT_FALSE (blocker.getChildFile ("x.vlmp").exists());
}

//==============================================================================
TEST_F (PresetSaving, QuickSaveRewritesAUserPresetAndAsksForAnythingElse)
{
    FakeFileChooser chooser;
    const auto mine = TemporaryPresetFolders::writePreset (user ("mine.vlmp"), { { "attack", 10.0f } });
    TemporaryPresetFolders::writePreset (folders.getFactoryFolder().getChildFile ("Factory One.vlmp"));

    // presetFile is asserted to be the user preset, so quickSave below works on that file.
    ASSERT_TRUE (processor.loadPresetByIndex (1, 1));
    ASSERT_EQ (processor.presetFile, mine);
    setParameter (processor, "attack", 321.0f);
    editor.quickSave();
    // A user preset is rewritten in place: no chooser request, modified cleared, and the new
    // attack value is in the file.
    EXPECT_TRUE (chooser.requests.empty());
    EXPECT_FALSE (processor.presetModified.load());
    EXPECT_DOUBLE_EQ (readXml (mine)->getChildByAttribute ("id", "attack")->getDoubleAttribute ("value"), 321.0);

    // A file outside the preset folders and a preset whose folder has been removed, used by the
    // cases below.
    const auto foreign = TemporaryPresetFolders::writeText (scratch.file ("notes.txt"), "keep me");
    const auto goneFolder = user ("gone/p.vlmp");
    TemporaryPresetFolders::writePreset (goneFolder);
    goneFolder.getParentDirectory().deleteRecursively();

    // Each case leaves presetFile somewhere quickSave must not write to directly, so every case
    // has to open the chooser.
    const struct { const char* name; std::function<void()> setUp; } cases[] = {
        { "factory preset", [&] { ASSERT_TRUE (processor.loadPresetByIndex (0, 1)); } },
        { "factory file named directly", [&] { processor.presetFile = folders.getFactoryFolder().getChildFile ("Factory One.vlmp"); } },
        { "removed folder", [&] { processor.presetFile = goneFolder; } },
        { "foreign path", [&] { processor.presetFile = foreign; } },
        { "no preset", [&] { processor.presetFile = juce::File(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        chooser.requests.clear();
        c.setUp();
        processor.presetModified = true;
        editor.quickSave();

        ASSERT_EQ (chooser.requests.size(), 1u);
        const auto& request = chooser.requests.front();
        EXPECT_EQ (request.title, "Save preset");
        EXPECT_EQ (request.initialFile, user ("preset.vlmp"));
        EXPECT_EQ (request.flags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                      | juce::FileBrowserComponent::warnAboutOverwriting);
        EXPECT_TRUE (processor.presetModified.load());
        // An empty answer is a cancel: nothing is written and the preset stays marked as modified.
        ASSERT_TRUE (chooser.answer ({}));   // cancelled: nothing written
        EXPECT_TRUE (processor.presetModified.load());
    }

    // Neither the foreign file nor the factory preset was overwritten; the factory file still has
    // the size of a freshly written default preset.
    EXPECT_EQ (foreign.loadFileAsString(), "keep me");
    EXPECT_EQ (folders.getFactoryFolder().getChildFile ("Factory One.vlmp").getSize(),
               TemporaryPresetFolders::writePreset (scratch.file ("ref.vlmp")).getSize());
}

TEST_F (PresetSaving, TheSaveChooserAddsTheExtensionWhenTheNameLacksIt)
{
    FakeFileChooser chooser;
    // The extension is added only when it is missing: "Lead.VLMP" is kept as typed, while
    // "Lead.old" gets ".vlmp" because ".old" is not the preset extension.
    const struct { const char* typed; const char* written; } cases[] = {
        { "Lead", "Lead.vlmp" }, { "Lead.VLMP", "Lead.VLMP" }, { "Lead.old", "Lead.old.vlmp" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        processor.presetFile = juce::File();
        editor.quickSave();
        ASSERT_TRUE (chooser.answer (user (c.typed)));
        EXPECT_TRUE (user (c.written).existsAsFile());
        EXPECT_EQ (processor.presetFile, user (c.written));
        EXPECT_EQ (processor.presetName, user (c.written).getFileNameWithoutExtension());
    }

    // "Lead" again, now that "Lead.vlmp" exists: the dialog comes back with the
    // full name, so that it asks before that preset is replaced.
    const auto before = user ("Lead.vlmp").loadFileAsString();
    // Changing attack means any write would alter the file, so the unchanged contents below show
    // that nothing was written.
    setParameter (processor, "attack", 77.0f);
    processor.presetFile = juce::File();
    chooser.requests.clear();
    editor.quickSave();
    ASSERT_TRUE (chooser.answer (user ("Lead")));
    // The second request is the dialog reopened with the completed name; the first answer wrote
    // nothing.
    ASSERT_EQ (chooser.requests.size(), 2u);
    EXPECT_EQ (chooser.requests.back().initialFile, user ("Lead.vlmp"));
    EXPECT_EQ (user ("Lead.vlmp").loadFileAsString(), before);
    // Cancelling the reopened dialog leaves the existing preset untouched.
    ASSERT_TRUE (chooser.answer ({}));
    EXPECT_EQ (user ("Lead.vlmp").loadFileAsString(), before);
}
