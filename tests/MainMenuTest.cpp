#include "helpers/EditorMenusTestAccess.h"
#include "helpers/FakeFileChooser.h"
#include "helpers/PresetFolders.h"
#include "helpers/SampleFiles.h"

#include "editor/FolderOpener.h"
#include "editor/SkinLoader.h"

#include <gtest/gtest.h>

namespace
{
    /** The menu as lines: "---" for a separator, "Folder/" before a submenu's items, "text#id", "*" when ticked. */
    void describe (const juce::PopupMenu& menu, const juce::String& prefix, juce::StringArray& lines)
    {
        // Walks one level of the menu; each submenu recurses with its name added to the prefix, so
        // item x in Bass inside Factory becomes "Factory/Bass/x#100".
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();

            if (item.isSeparator)
                lines.add (prefix + "---");
            else if (item.subMenu != nullptr)
                describe (*item.subMenu, prefix + item.text + "/", lines);
            else
                lines.add (prefix + item.text + "#" + juce::String (item.itemID) + (item.isTicked ? "*" : ""));
        }
    }

    juce::StringArray describe (const juce::PopupMenu& menu)
    {
        juce::StringArray lines;
        describe (menu, {}, lines);
        return lines;
    }

    juce::File writePng (const juce::File& file, juce::Colour colour, int width = 7, int height = 5)
    {
        juce::Image image (juce::Image::ARGB, width, height, false);
        image.clear (image.getBounds(), colour);
        // The skin folders may not exist yet.
        file.getParentDirectory().createDirectory();
        // Deleted first because juce::FileOutputStream appends to an existing file, which would
        // leave the old image in front of the new one.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (image, stream);
        return file;
    }

    class MainMenuFixture  : public ::testing::Test
    {
    protected:
        juce::File factory (const juce::String& path) const    { return folders.getFactoryFolder().getChildFile (path); }
        juce::File user (const juce::String& path) const       { return folders.getUserFolder().getChildFile (path); }
        juce::File userSkin (const juce::String& name) const   { return folders.getUserFolder().getChildFile ("Skins/" + name); }
        juce::File factorySkin (const juce::String& name) const
        {
            // Factory skins sit in a Skins folder beside the factory preset folder, while user
            // skins sit in a Skins folder inside the user folder.
            return folders.getFactoryFolder().getSiblingFile ("Skins").getChildFile (name);
        }

        void writePresets (const juce::File& folder, const juce::StringArray& paths)
        {
            for (const auto& path : paths)
                TemporaryPresetFolders::writePreset (folder.getChildFile (path), { { "tune", 1.0f } });
        }

        TemporaryPresetFolders folders;
    };
}

//==============================================================================
TEST_F (MainMenuFixture, EveryPresetItemNamesTheProcessorsEntryOfItsId)
{
    // Samples folders are skipped whatever their case, and the extension matches in any case.
    // Empty folders and the text file stay out, and the link from Ideas back to the user folder
    // adds no items.
    writePresets (folders.getFactoryFolder(), { "A.vlmp", "Bass/x.vlmp", "samples/y.vlmp", "Keys/SAMPLES/z.vlmp",
                                                "Keys/Soft/k1.vlmp", "Keys/k2.vlmp", "PAD.VLMP" });
    writePresets (folders.getUserFolder(), { "B.vlmp", "Ideas/d1.vlmp", "Samples/s.vlmp", "mine.Vlmp" });
    user ("Empty/Deeper").createDirectory();
    factory ("Keys/OnlyEmpty/Nothing").createDirectory();
    TemporaryPresetFolders::writeText (user ("notes.txt"), "not a preset");
    ASSERT_TRUE (folders.getUserFolder().createSymbolicLink (user ("Ideas/loop"), true));

    MainMenu mainMenu;
    const auto menu = mainMenu.build ({});
    const auto list = VellumbraAudioProcessor::getPresetList();

    // Ids count up from 100 through the factory presets and then the user presets, with subfolders
    // listed before files in each folder. Factory presets sit under a Factory submenu, user
    // presets sit at the top level, and the default skin is ticked because build was given an
    // empty skin name.
    EXPECT_EQ (describe (menu), juce::StringArray ({
        "Load sample (wav/aif)...#1", "Save preset...#2", "Open preset folder#3", "---",
        "Factory/Bass/x#100", "Factory/Keys/Soft/k1#101", "Factory/Keys/k2#102", "Factory/A#103", "Factory/PAD#104", "---",
        "Ideas/d1#105", "B#106", "mine#107", "---",
        "Skin/(Default)#59999*" }));

    // Walked flat, every preset item is the list's entry of that position.
    int presetItems = 0;

    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();

        // Skips the fixed items and the skin items; only ids in the preset range map to the list.
        if (item.itemID < MainMenu::firstPresetItemId || item.itemID > MainMenu::lastPresetItemId)
            continue;

        ++presetItems;
        ASSERT_LT (item.itemID - 100, list.size());
        // A preset id minus 100 is its index in the processor's list, so id 103 is the fourth
        // entry, Factory A.
        const auto& entry = list.getReference (item.itemID - 100);
        EXPECT_EQ (item.text, entry.getFileNameWithoutExtension()) << item.itemID;
        EXPECT_EQ (mainMenu.getPresetFile (item.itemID), entry);
    }

    EXPECT_EQ (presetItems, list.size());
    EXPECT_EQ (mainMenu.getPresetFiles(), list);
}

TEST_F (MainMenuFixture, WithoutFactoryPresetsTheUserPresetsStartAtOneHundred)
{
    // No case leaves a visible factory preset, so neither the Factory submenu nor its separator
    // appears, and B takes id 100.
    const struct { const char* name; bool makeFactoryFolder; juce::StringArray factoryPresets; } cases[] = {
        { "no factory folder", false, {} },
        { "presets only in Samples folders", true, { "Samples/a.vlmp", "sAmPlEs/b.vlmp" } },
        { "only empty subfolders", true, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        folders.getFactoryFolder().deleteRecursively();

        if (c.makeFactoryFolder)
        {
            factory ("Empty/Deeper").createDirectory();
            writePresets (folders.getFactoryFolder(), c.factoryPresets);
        }

        writePresets (folders.getUserFolder(), { "B.vlmp" });

        MainMenu mainMenu;
        // The skin name "x" matches nothing, so the default skin item is not ticked.
        EXPECT_EQ (describe (mainMenu.build ("x")), juce::StringArray ({
            "Load sample (wav/aif)...#1", "Save preset...#2", "Open preset folder#3", "---",
            "B#100", "---", "Skin/(Default)#59999" }));
    }
}

TEST_F (MainMenuFixture, PresetsPastTheLastIdStayOutOfTheSkinRange)
{
    // 59,899 ids fit between 100 and 59998; one preset more must not take 59999.
    const auto folder = folders.getUserFolder();
    folder.createDirectory();

    // Five-digit names make the files sort in number order; the last one, p59899, has no id left
    // for it.
    for (int i = 0; i < 59900; ++i)
        ASSERT_TRUE (folder.getChildFile ("p" + juce::String (i).paddedLeft ('0', 5) + ".vlmp").create().wasOk());

    MainMenu mainMenu;
    const auto menu = mainMenu.build ({});
    int presetItems = 0, highest = 0, defaultSkinItems = 0;

    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto id = it.getItem().itemID;

        // The default skin item is counted to show that no preset took its id.
        if (id == MainMenu::defaultSkinItemId)
            ++defaultSkinItems;
        else if (id >= MainMenu::firstPresetItemId)
        {
            ++presetItems;
            highest = juce::jmax (highest, id);
        }
    }

    EXPECT_EQ (presetItems, 59899);
    EXPECT_EQ (highest, 59998);
    EXPECT_EQ (defaultSkinItems, 1);
    // Id 59998 is index 59898, the last preset that is kept.
    EXPECT_EQ (mainMenu.getPresetFile (59998).getFileName(), "p59898.vlmp");
}

TEST_F (MainMenuFixture, SkinsAreSortedNaturallyOnceEachWithTheCurrentOneTicked)
{
    writePng (userSkin ("Night.png"), juce::Colours::red);
    writePng (userSkin ("Skin10.png"), juce::Colours::red);
    writePng (factorySkin ("Night.png"), juce::Colours::blue);
    writePng (factorySkin ("skin2.PNG"), juce::Colours::blue);
    writePng (userSkin ("a:b.png"), juce::Colours::red);     // a name no skin can have
    writePng (userSkin ("back\\slash.png"), juce::Colours::red);
    TemporaryPresetFolders::writeText (userSkin ("readme.txt"), "text");
    userSkin ("Folder.png").createDirectory();

    // "night" differs from "Night" only in case and ticks nothing, so matching is case-sensitive;
    // "gone" names no skin and also ticks nothing.
    const struct { const char* skinName; const char* ticked; } cases[] = {
        { "Night", "Night" }, { "", "(Default)" }, { "gone", "" }, { "night", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.skinName);
        MainMenu mainMenu;
        auto lines = describe (mainMenu.build (c.skinName));
        // Drops every line before the Skin submenu, whichever form the default line takes.
        lines.removeRange (0, lines.indexOf ("Skin/(Default)#59999") < 0 ? lines.indexOf ("Skin/(Default)#59999*")
                                                                         : lines.indexOf ("Skin/(Default)#59999"));
        // Natural order puts skin2 before Skin10, ignoring case. Night exists in both folders but
        // appears once. The names containing ':' or '\\', the text file and the folder named like
        // a PNG are all left out.
        juce::StringArray expected { "Skin/(Default)#59999", "Skin/Night#60000", "Skin/skin2#60001", "Skin/Skin10#60002" };

        // Ticks the expected line whose name equals the case's ticked name exactly.
        for (auto& line : expected)
            if (line.fromFirstOccurrenceOf ("/", false, false).upToFirstOccurrenceOf ("#", false, false) == c.ticked)
                line += "*";

        EXPECT_EQ (lines, expected);
        EXPECT_EQ (mainMenu.getSkinNames(), juce::StringArray ({ "Night", "skin2", "Skin10" }));
        EXPECT_EQ (mainMenu.getSkinName (60001), "skin2");
        EXPECT_EQ (mainMenu.getSkinName (60099), "Skin10");   // past the list: the last name
        EXPECT_EQ (mainMenu.getSkinName (59999), "");
    }
}

//==============================================================================
TEST_F (MainMenuFixture, ChoosingAPresetLoadsThatFileWhereverItStandsNow)
{
    writePresets (folders.getUserFolder(), { "b.vlmp", "c.vlmp" });
    TemporaryPresetFolders::writePreset (user ("c.vlmp"), { { "tune", 5.0f } }, "Night");

    VellumbraAudioProcessor processor;
    VellumbraEditor editor (processor);
    MainMenu mainMenu;
    mainMenu.build ({});
    // When the menu is built, id 101 is the second user preset, c.vlmp.
    ASSERT_EQ (mainMenu.getPresetFile (101), user ("c.vlmp"));

    // A preset added in front since the menu was built moves c to index 2.
    writePresets (folders.getUserFolder(), { "a.vlmp" });
    // The menu recorded the file itself, so c loads even though it now stands at index 2, and both
    // the processor and the editor take that current index.
    EditorMenusTestAccess::chooseFromMainMenu (editor, 101, mainMenu);
    EXPECT_EQ (processor.presetName, "c");
    // The skin name comes from the preset file.
    EXPECT_EQ (processor.skinName, "Night");
    EXPECT_EQ (processor.currentPresetIndex.load(), 2);
    EXPECT_EQ (EditorMenusTestAccess::chosenPresetIndex (editor), 2);
    EXPECT_FLOAT_EQ (processor.valueTreeState.getRawParameterValue ("tune")->load(), 5.0f);

    // Once its file is gone the item does nothing, not even load its neighbour.
    ASSERT_TRUE (user ("b.vlmp").deleteFile());
    processor.presetName = "kept";
    // Id 100 still points at b's file, which no longer exists.
    EditorMenusTestAccess::chooseFromMainMenu (editor, 100, mainMenu);
    EXPECT_EQ (processor.presetName, "kept");
}

TEST_F (MainMenuFixture, ChoosingASkinMarksThePresetModifiedEvenWhenItIsTheSameOne)
{
    writePng (userSkin ("Night.png"), juce::Colours::red);
    VellumbraAudioProcessor processor;
    VellumbraEditor editor (processor);
    MainMenu mainMenu;
    mainMenu.build ({});

    for (int round = 0; round < 2; ++round)
    {
        // Reset each round so that this choice must set the flag; the second round picks the skin
        // that is already in use.
        processor.presetModified = false;
        const auto counter = processor.skinChangeCounter.load();
        EditorMenusTestAccess::chooseFromMainMenu (editor, MainMenu::firstSkinItemId, mainMenu);
        EXPECT_EQ (processor.skinName, "Night");
        EXPECT_EQ (processor.skinChangeCounter.load(), counter + 1);
        EXPECT_TRUE (processor.presetModified.load());
        // The red pixel shows that the user skin's PNG became the background.
        EXPECT_EQ (EditorMenusTestAccess::backgroundImage (editor).getPixelAt (3, 3), juce::Colours::red);
    }

    EditorMenusTestAccess::chooseFromMainMenu (editor, MainMenu::defaultSkinItemId, mainMenu);
    EXPECT_EQ (processor.skinName, "");
    // The default background is 700 wide, the design width at zoom 1.
    EXPECT_EQ (EditorMenusTestAccess::backgroundImage (editor).getWidth(), 700);

    // A dismissed menu changes nothing.
    processor.presetModified = false;
    const auto counter = processor.skinChangeCounter.load();
    // Id 0 is what a dismissed menu returns.
    EditorMenusTestAccess::chooseFromMainMenu (editor, 0, mainMenu);
    EXPECT_FALSE (processor.presetModified.load());
    EXPECT_EQ (processor.skinChangeCounter.load(), counter);
}

TEST_F (MainMenuFixture, OpenPresetFolderHandsTheFolderToTheOpenerAsOneArgument)
{
    juce::Array<juce::File> opened;
    // Records the folder instead of launching a program, and is cleared again after the choice.
    FolderOpener::setOpener ([&] (const juce::File& folder) { opened.add (folder); });

    VellumbraAudioProcessor processor;
    VellumbraEditor editor (processor);
    MainMenu mainMenu;
    mainMenu.build ({});
    // The user folder is deleted, so choosing the item has to create it again.
    folders.getUserFolder().deleteRecursively();
    EditorMenusTestAccess::chooseFromMainMenu (editor, MainMenu::openPresetFolderItemId, mainMenu);
    FolderOpener::setOpener (nullptr);

    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], folders.getUserFolder());
    EXPECT_TRUE (folders.getUserFolder().isDirectory());   // made again before it is shown

    // Whatever the folder is called, it reaches the program as one argument, without a shell.
    const juce::File odd ("/tmp/a $(touch x) 'b\" c");
    // Spaces, quotes and $(...) in the path must all stay inside a single argument.
    EXPECT_EQ (FolderOpener::getCommandFor (odd), juce::StringArray ("xdg-open", odd.getFullPathName()));
}

TEST (FolderOpener, AFinishedProcessIsCollected)
{
    // The real opener on a machine that may lack xdg-open: nothing may be left behind either way.
    const auto before = FolderOpener::getNumRunningProcesses();
    FolderOpener::open (juce::File::getSpecialLocation (juce::File::tempDirectory));

    // Pumps the message loop up to 100 times for 100 ms each, about 10 s in all, until the count
    // drops back.
    for (int i = 0; i < 100 && FolderOpener::getNumRunningProcesses() > before; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    // Expects zero running processes, not the earlier count.
    EXPECT_EQ (FolderOpener::getNumRunningProcesses(), 0);
}

TEST_F (MainMenuFixture, TheSampleChooserLoadsAChosenFileAndIgnoresTheRest)
{
    FakeFileChooser chooser;
    VellumbraAudioProcessor processor;
    VellumbraEditor editor (processor);
    MainMenu mainMenu;
    mainMenu.build ({});

    EditorMenusTestAccess::chooseFromMainMenu (editor, MainMenu::loadSampleItemId, mainMenu);
    // The fake records each request instead of showing a dialog.
    ASSERT_EQ (chooser.requests.size(), 1u);
    const auto& request = chooser.requests.front();
    EXPECT_EQ (request.title, "Load sample");
    EXPECT_EQ (request.flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);

    const auto patterns = juce::StringArray::fromTokens (request.patterns, ";", {});

    // The patterns are split on ';' and must contain each listed case form of the extensions.
    for (const auto* pattern : { "*.wav", "*.WAV", "*.aif", "*.AIFF", "*.flac", "*.Flac", "*.mp3", "*.ogg", "*.m4a" })
        EXPECT_TRUE (patterns.contains (pattern)) << pattern;

    // Cancelled, or not a file: nothing happens.
    processor.presetName = "before";
    // An empty file stands for a cancelled dialog.
    ASSERT_TRUE (chooser.answer ({}));
    EXPECT_EQ (processor.presetName, "before");
    EXPECT_EQ (processor.sampleName, "default");

    EditorMenusTestAccess::chooseFromMainMenu (editor, MainMenu::loadSampleItemId, mainMenu);
    // A path with no file behind it is ignored as well.
    ASSERT_TRUE (chooser.answer (user ("missing.wav")));
    EXPECT_EQ (processor.presetName, "before");

    const ScratchFolder scratch;
    const auto sample = scratch.file ("Low Pad.WAV");
    // A 220 Hz tone of 22050 samples at 44.1 kHz, half a second, saved with an upper-case
    // extension.
    ASSERT_TRUE (writeAudioFile (sample, makeHarmonicTone (220.0, 44100.0, 22050), 44100.0));
    EditorMenusTestAccess::chooseFromMainMenu (editor, MainMenu::loadSampleItemId, mainMenu);
    ASSERT_TRUE (chooser.answer (sample));
    // Both names come from the file name without its extension.
    EXPECT_EQ (processor.sampleName, "Low Pad");
    EXPECT_EQ (processor.presetName, "Low Pad");
    EXPECT_EQ (processor.samplePath.get(), sample.getFullPathName());
}
