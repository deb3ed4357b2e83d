/*
 * Tests skin loading, the zoom menu and file drops on the editor. SkinLoader::decodePng is fed
 * whole, cut, corrupted, oversized and non-PNG bytes. The Skins fixture's temporary user and
 * factory folders test lookup order and fallback to the factory copy or the built-in background.
 * They also test names reaching outside the skin folders, and refusal of pipes, device links,
 * folders and files over maxFileBytes without blocking. The zoom test walks the menu's four
 * choices, and the drop tests check extension matching and which dropped file loads.
 */
#include "helpers/EditorMenusTestAccess.h"
#include "helpers/PresetFolders.h"
#include "helpers/SampleFiles.h"

#include "editor/SkinLoader.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Encoding in memory lets a test cut or corrupt the bytes before they are written or decoded.
    juce::MemoryBlock encodePng (const juce::Image& image)
    {
        juce::MemoryOutputStream stream;
        juce::PNGImageFormat().writeImageToStream (image, stream);
        return stream.getMemoryBlock();
    }

    // An odd width gives the extra column to the right half: width 41 gives 20 columns on the left
    // and 21 on the right.
    juce::Image halves (int width, int height, juce::Colour left, juce::Colour right)
    {
        juce::Image image (juce::Image::ARGB, width, height, false);
        image.clear ({ 0, 0, width / 2, height }, left);
        image.clear ({ width / 2, 0, width - width / 2, height }, right);
        return image;
    }

    juce::File writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        // The Skins subfolder may not exist yet in fresh temporary folders, so the parent is
        // created first.
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    /** The PNG with one byte of its first IDAT chunk's data changed, so that its checksum fails. */
    juce::MemoryBlock withBadChecksum (juce::MemoryBlock png)
    {
        auto* bytes = static_cast<char*> (png.getData());

        // The search starts after the 8-byte PNG signature; the i + 12 bound keeps the write at i
        // + 6 inside the block.
        for (size_t i = 8; i + 12 < png.getSize(); ++i)
        {
            if (std::memcmp (bytes + i, "IDAT", 4) == 0)
            {
                // i + 6 lies two bytes into the chunk's data, past its four type bytes, so the
                // data no longer matches the stored checksum.
                bytes[i + 6] ^= 0x55;
                break;
            }
        }

        // With no IDAT found the bytes come back unchanged.
        return png;
    }

    /** A header claiming a huge image, with nothing after it. */
    juce::MemoryBlock hugeHeader()
    {
        const juce::uint8 header[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                       0, 1, 0x86, 0xa0, 0, 1, 0x86, 0xa0, 8, 6, 0, 0, 0, 0, 0, 0, 0 };
        return { header, sizeof (header) };
    }

    // JPEG bytes are a readable image but not a PNG, so they check that decodePng refuses other
    // formats.
    juce::MemoryBlock jpegOf (const juce::Image& image)
    {
        juce::MemoryOutputStream stream;
        juce::JPEGImageFormat().writeImageToStream (image, stream);
        return stream.getMemoryBlock();
    }

    /** A point of the design surface where the overlay drawn over the background is see-through. */
    juce::Point<int> transparentOverlayPoint (juce::Rectangle<int> within)
    {
        const auto overlay = juce::ImageCache::getFromMemory (BinaryData::vst_design_base_png, BinaryData::vst_design_base_pngSize);

        // Scans row by row and returns the first see-through point; {-1, -1} means none, which the
        // caller rejects with ASSERT_GE.
        for (int y = within.getY(); y < within.getBottom(); ++y)
            for (int x = within.getX(); x < within.getRight(); ++x)
                if (overlay.getPixelAt (x, y).getAlpha() == 0)
                    return { x, y };

        return { -1, -1 };
    }

    // The folders member gives each test fresh temporary user and factory folders, made before the
    // test body and removed after it.
    class Skins  : public ::testing::Test
    {
    protected:
        juce::File userSkin (const juce::String& name) const    { return folders.getUserFolder().getChildFile ("Skins/" + name); }
        juce::File factorySkin (const juce::String& name) const
        {
            // Factory skins sit in a Skins folder beside the factory folder, while user skins sit
            // inside the user folder.
            return folders.getFactoryFolder().getSiblingFile ("Skins").getChildFile (name);
        }

        TemporaryPresetFolders folders;
    };
}

//==============================================================================
TEST (SkinLoader, RefusesWhatIsNotAWholePngOfAnAcceptedSize)
{
    const auto good = encodePng (halves (40, 30, juce::Colours::red, juce::Colours::blue));
    // 2801 is one pixel wider than the 2800 x 2160 case below that decodes, so the width limit
    // lies between them.
    const auto large = encodePng (juce::Image (juce::Image::RGB, 2801, 10, true));

    const struct { const char* name; juce::MemoryBlock bytes; bool decodes; } cases[] = {
        { "whole", good, true },
        { "truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2), false },
        { "cut inside the header", juce::MemoryBlock (good.getData(), 20), false },
        { "bad checksum", withBadChecksum (good), false },
        { "header claims 100000 x 100000", hugeHeader(), false },
        { "wider than the largest skin", large, false },
        { "largest skin", encodePng (juce::Image (juce::Image::RGB, 2800, 2160, true)), true },
        { "JPEG", jpegOf (juce::Image (juce::Image::RGB, 40, 30, true)), false },
        { "empty", {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (SkinLoader::decodePng (c.bytes.getData(), c.bytes.getSize()).isValid(), c.decodes);
    }

    // (5, 5) lies in the left half, x < 20, and (35, 25) in the right, so the decoded content is
    // checked too.
    const auto image = SkinLoader::decodePng (good.getData(), good.getSize());
    EXPECT_EQ (image.getWidth(), 40);
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (35, 25), juce::Colours::blue);
}

TEST (SkinLoader, TransparentPixelsLieOverBlack)
{
    // All four pixels start fully transparent; pixel 3 stays that way.
    juce::Image image (juce::Image::ARGB, 4, 1, true);
    image.setPixelAt (0, 0, juce::Colours::white.withAlpha (0.0f));
    // Half-alpha red over black gives red near 128, hence the tolerance of 2 below for rounding.
    image.setPixelAt (1, 0, juce::Colour (0x80ff0000));
    image.setPixelAt (2, 0, juce::Colours::green);
    const auto png = encodePng (image);

    const auto skin = SkinLoader::decodePng (png.getData(), png.getSize());
    ASSERT_TRUE (skin.isValid());
    EXPECT_FALSE (skin.hasAlphaChannel());
    // Fully transparent pixels become black whatever their colour, white here.
    EXPECT_EQ (skin.getPixelAt (0, 0), juce::Colours::black);
    EXPECT_NEAR (skin.getPixelAt (1, 0).getRed(), 128, 2);
    EXPECT_EQ (skin.getPixelAt (1, 0).getGreen(), 0);
    EXPECT_EQ (skin.getPixelAt (2, 0), juce::Colours::green);
    EXPECT_EQ (skin.getPixelAt (3, 0), juce::Colours::black);
}

TEST_F (Skins, TheUserFolderWinsAndADamagedUserSkinFallsBack)
{
    const auto red = encodePng (halves (700, 540, juce::Colours::red, juce::Colours::red));
    const auto blue = encodePng (halves (700, 540, juce::Colours::blue, juce::Colours::blue));
    // Night exists in both folders in different colours. Other.PNG, with an upper-case extension,
    // exists only in the factory folder. escape.png sits in the user folder outside Skins, for the
    // escaping names below.
    writeBytes (userSkin ("Night.png"), red);
    writeBytes (factorySkin ("Night.png"), blue);
    writeBytes (factorySkin ("Other.PNG"), blue);
    writeBytes (folders.getUserFolder().getChildFile ("escape.png"), red);

    VellumbraAudioProcessor processor;
    VellumbraEditor editor (processor);
    const auto builtIn = juce::ImageCache::getFromMemory (BinaryData::vst_design_png, BinaryData::vst_design_pngSize);

    const auto showSkin = [&] (const juce::String& name)
    {
        processor.skinName = name;
        ++processor.skinChangeCounter;
        EditorMenusTestAccess::applySkin (editor);   // what the timer does when it sees the counter move
        return EditorMenusTestAccess::backgroundImage (editor);
    };

    EXPECT_EQ (showSkin ("Night").getPixelAt (10, 10), juce::Colours::red);
    // Other is found despite the upper-case extension, and from the factory folder.
    EXPECT_EQ (showSkin ("Other").getPixelAt (10, 10), juce::Colours::blue);

    const struct { const char* name; juce::MemoryBlock bytes; } damaged[] = {
        { "truncated", juce::MemoryBlock (red.getData(), red.getSize() - 40) },
        { "bad checksum", withBadChecksum (red) },
        { "not a PNG", jpegOf (juce::Image (juce::Image::RGB, 700, 540, true)) },
    };

    for (const auto& c : damaged)
    {
        SCOPED_TRACE (c.name);
        writeBytes (userSkin ("Night.png"), c.bytes);
        // A damaged user Night falls back to the factory Night, blue, not to the built-in
        // background.
        EXPECT_EQ (showSkin ("Night").getPixelAt (10, 10), juce::Colours::blue);
    }

    // Names that would reach outside the skin folders name no file at all.
    for (const auto* name : { "../escape", "..\\escape", "C:escape", "", "missing" })
    {
        SCOPED_TRACE (name);
        // An empty or missing name also gives the built-in background.
        EXPECT_EQ (showSkin (name).getPixelAt (10, 10), builtIn.getPixelAt (10, 10));
        EXPECT_EQ (processor.skinName, name);   // the name stays, as presets and states hold it
    }
}

TEST_F (Skins, ASkinThatIsNoRegularFileOrTooLargeShowsTheBuiltInBackgroundAtOnce)
{
    const auto red = encodePng (halves (700, 540, juce::Colours::red, juce::Colours::red));
    const auto builtIn = juce::ImageCache::getFromMemory (BinaryData::vst_design_png, BinaryData::vst_design_pngSize);
    const auto skinFolder = userSkin ({});
    ASSERT_TRUE (skinFolder.createDirectory());

    // A whole red skin with zeros after it, one byte past the limit: read at
    // all, it would show red. The file is sparse, so it takes no disk space.
    const auto large = writeBytes (userSkin ("Large.png"), red);
    // truncate lengthens the file to one byte over maxFileBytes.
    ASSERT_EQ (::truncate (large.getFullPathName().toRawUTF8(), SkinLoader::maxFileBytes + 1), 0);

    // A FIFO, links to endless devices and a folder with a PNG name are not regular files.
    ASSERT_EQ (::mkfifo (userSkin ("Pipe.png").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (userSkin ("Zero.png"), false));
    ASSERT_TRUE (juce::File ("/dev/urandom").createSymbolicLink (userSkin ("Noise.png"), false));
    ASSERT_TRUE (userSkin ("Folder.png").createDirectory());

    // Should an open of the pipe wait for a writer, this writer comes after
    // five seconds, so that the test fails on its time instead of hanging.
    std::atomic<bool> finished { false };
    std::thread rescuer ([&finished, pipe = userSkin ("Pipe.png").getFullPathName()]
    {
        // Waits up to 500 x 10 ms, five seconds, leaving early once the test ends.
        for (int waited = 0; ! finished && waited < 500; ++waited)
            juce::Thread::sleep (10);

        while (! finished)
        {
            // A non-blocking write open of a FIFO fails while no reader has it open, so it retries
            // every 10 ms until a waiting reader lets it through.
            const auto descriptor = ::open (pipe.toRawUTF8(), O_WRONLY | O_NONBLOCK);

            if (descriptor >= 0)
                ::close (descriptor);

            juce::Thread::sleep (10);
        }
    });

    const auto preset = folders.getUserFolder().getChildFile ("Skinned.vlmp");

    // The pipe first, while the writer above is still far off.
    for (const auto* name : { "Pipe", "Large", "Zero", "Noise", "Folder" })
    {
        SCOPED_TRACE (name);
        VellumbraAudioProcessor processor;
        // The skin name arrives through a preset file, and the preset must load and keep the name.
        ASSERT_TRUE (processor.loadPresetFile (TemporaryPresetFolders::writePreset (preset, {}, name), false));
        ASSERT_EQ (processor.skinName, name);

        // The time covers loadSkin and the editor's construction; three seconds stays under the
        // writer's five-second delay.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        EXPECT_FALSE (SkinLoader::loadSkin (name).isValid());
        VellumbraEditor editor (processor);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 3000.0);
        EXPECT_EQ (EditorMenusTestAccess::backgroundImage (editor).getPixelAt (10, 10), builtIn.getPixelAt (10, 10));
    }

    // Set before join, or the writer loop never ends.
    finished = true;
    rescuer.join();

    // The same red skin within the limit shows.
    writeBytes (userSkin ("Large.png"), red);
    EXPECT_EQ (SkinLoader::loadSkin ("Large").getPixelAt (10, 10), juce::Colours::red);
}

TEST_F (Skins, ASkinOfAnotherSizeIsStretchedOverTheWholeSurface)
{
    // Twice the design size, red on the left and blue on the right.
    writeBytes (userSkin ("Big.png"), encodePng (halves (1400, 1080, juce::Colours::red, juce::Colours::blue)));
    VellumbraAudioProcessor processor;
    processor.skinName = "Big";
    VellumbraEditor editor (processor);
    ASSERT_EQ (EditorMenusTestAccess::backgroundImage (editor).getWidth(), 1400);

    // Searching left of x = 340 and right of x = 360 keeps the points clear of the colour boundary
    // at design x = 350.
    const auto leftPoint = transparentOverlayPoint ({ 0, 0, 340, 540 });
    const auto rightPoint = transparentOverlayPoint ({ 360, 0, 340, 540 });
    ASSERT_GE (leftPoint.x, 0);
    ASSERT_GE (rightPoint.x, 0);

    const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds());
    EXPECT_EQ (snapshot.getPixelAt (leftPoint.x, leftPoint.y), juce::Colours::red);
    EXPECT_EQ (snapshot.getPixelAt (rightPoint.x, rightPoint.y), juce::Colours::blue);
}

//==============================================================================
TEST (Zoom, TheMenuTicksTheCurrentZoomAndEachChoiceResizesAndIsKept)
{
    // Ids 1 to 4 map to factors, and each size is 700 x 540 times the factor.
    const struct { int id; float factor; int width, height; } items[] = {
        { 1, 0.5f, 350, 270 }, { 2, 1.0f, 700, 540 }, { 3, 2.0f, 1400, 1080 }, { 4, 3.0f, 2100, 1620 },
    };

    VellumbraAudioProcessor processor;
    VellumbraEditor editor (processor);

    for (const auto& chosen : items)
    {
        SCOPED_TRACE (chosen.factor);
        const auto modified = processor.presetModified.load();
        EditorMenusTestAccess::chooseZoom (editor, chosen.id);
        EXPECT_EQ (editor.getWidth(), chosen.width);
        EXPECT_EQ (editor.getHeight(), chosen.height);
        EXPECT_EQ (processor.guiScale.load(), chosen.factor);
        // Changing the zoom must not mark the preset modified.
        EXPECT_EQ (processor.presetModified.load(), modified);

        // seen counts menu items so each is compared with the table entry at the same position.
        int seen = 0;

        const auto menu = EditorMenusTestAccess::zoomMenu (editor);

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            const auto& expected = items[seen++];
            EXPECT_EQ (item.itemID, expected.id);
            // e.g. factor 0.5 gives "Zoom 50%".
            EXPECT_EQ (item.text, "Zoom " + juce::String (juce::roundToInt (expected.factor * 100)) + "%");
            EXPECT_EQ (item.isTicked, expected.id == chosen.id);
        }

        EXPECT_EQ (seen, 4);

        // The next editor opens at the chosen zoom.
        VellumbraEditor next (processor);
        // A new editor opens at the scale the processor stores.
        EXPECT_EQ (next.getWidth(), chosen.width);
    }

    // Dismissed: nothing changes.
    EditorMenusTestAccess::chooseZoom (editor, 0);
    EXPECT_EQ (editor.getWidth(), 2100);
    EXPECT_EQ (processor.guiScale.load(), 3.0f);
}

//==============================================================================
TEST (Drop, AudioFileExtensionsInAnyCase)
{
    // Matching ignores case. ".wave" and ".wma" are refused. "/a/wav" has no extension, and
    // "/a/x.wav/take" has the extension on a folder.
    const struct { const char* path; bool accepted; } cases[] = {
        { "/a/pad.wav", true }, { "/a/PAD.WAV", true }, { "/a/x.Mp3", true }, { "/a/x.FLAC", true },
        { "/a/x.aif", true }, { "/a/x.AIFF", true }, { "/a/x.ogg", true }, { "/a/x.m4a", true },
        { "/a/x.wave", false }, { "/a/x.wma", false }, { "/a/wav", false }, { "/a/x.wav/take", false },
        { "/a/x.txt", false }, { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (VellumbraEditor::isAudioFile (c.path), c.accepted) << c.path;
}

TEST (Drop, OnlyTheFirstAudioFileLoadsAndAFailedLoadKeepsTheName)
{
    const ScratchFolder scratch;
    const auto low = scratch.file ("Low.WAV");
    const auto high = scratch.file ("high.wav");
    // 22050 samples at 44100 Hz give half-second tones at 220 and 330 Hz.
    ASSERT_TRUE (writeAudioFile (low, makeHarmonicTone (220.0, 44100.0, 22050), 44100.0));
    ASSERT_TRUE (writeAudioFile (high, makeHarmonicTone (330.0, 44100.0, 22050), 44100.0));
    const auto text = TemporaryPresetFolders::writeText (scratch.file ("notes.txt"), "text");

    VellumbraAudioProcessor processor;
    VellumbraEditor editor (processor);

    EXPECT_FALSE (editor.isInterestedInFileDrag ({ text.getFullPathName() }));
    EXPECT_FALSE (editor.isInterestedInFileDrag ({}));
    const juce::StringArray dropped { text.getFullPathName(), low.getFullPathName(), high.getFullPathName() };
    // One audio file among others is enough for the drag to be accepted.
    EXPECT_TRUE (editor.isInterestedInFileDrag (dropped));

    editor.fileDragEnter (dropped, 10, 10);
    EXPECT_TRUE (EditorMenusTestAccess::fileDragHover (editor));
    // A non-zero offset makes its reset to 0 by the drop visible.
    EditorMenusTestAccess::nameScrollOffset (editor) = 5.0f;
    editor.filesDropped (dropped, 10, 10);
    EXPECT_FALSE (EditorMenusTestAccess::fileDragHover (editor));
    // Low is the first audio file in the list; the text file is skipped and high is ignored. The
    // names drop the extension.
    EXPECT_EQ (processor.sampleName, "Low");
    EXPECT_EQ (processor.presetName, "Low");
    EXPECT_NEAR (processor.detectedPitchHz.load(), 220.0f, 2.0f);
    EXPECT_EQ (EditorMenusTestAccess::nameScrollOffset (editor), 0.0f);
    EXPECT_TRUE (processor.presetModified.load());

    // Files that do not load leave the sample and the name shown.
    const auto folderNamedLikeASample = scratch.file ("x.wav");
    ASSERT_TRUE (folderNamedLikeASample.createDirectory());
    // A folder named like a sample, a WAV holding only a header and an M4A stub cannot load.
    const auto damaged = TemporaryPresetFolders::writeText (scratch.file ("damaged.wav"), "RIFF....WAVEfmt ");
    const auto m4a = TemporaryPresetFolders::writeText (scratch.file ("song.m4a"), "....ftypM4A ");
    // A preset name unlike the sample name shows whether a failed drop renames anything.
    processor.presetName = "My Sound";

    for (const auto& file : { folderNamedLikeASample, damaged, m4a })
    {
        SCOPED_TRACE (file.getFileName());
        editor.filesDropped ({ file.getFullPathName() }, 0, 0);
        EXPECT_EQ (processor.sampleName, "Low");
        EXPECT_EQ (processor.presetName, "My Sound");
    }
}
