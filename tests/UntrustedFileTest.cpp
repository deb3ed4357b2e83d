/*
 * Tests UntrustedFile's guarded reading on real file-system objects in a fresh temporary folder:
 * regular files, symbolic links, named pipes, device files, folders and missing files.
 * isRegularFile, readAll and open must agree on what they accept. A stream must keep the length
 * its file had when it was opened. haveSameContent and copyTo must refuse whatever open refuses,
 * and a refused copy leaves its target unchanged. POSIX calls create the pipes and shorten files.
 */
#include "processor/UntrustedFile.h"

#include "helpers/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
    class UntrustedFiles  : public ::testing::Test
    {
    protected:
        // Each test gets its own folder, deleted with everything in it when the fixture is
        // destroyed.
        ~UntrustedFiles() override  { folder.deleteRecursively(); }

        juce::File write (const juce::String& name, const juce::String& text) const
        {
            const auto file = folder.getChildFile (name);
            file.replaceWithText (text);
            return file;
        }

        const juce::File folder = createUniqueTemporaryFolder ("untrusted-file");
    };

    // Reads from the stream's current position to its end.
    juce::String readStream (juce::InputStream& stream)
    {
        juce::MemoryBlock content;
        stream.readIntoMemoryBlock (content);
        return content.toString();
    }
}

TEST_F (UntrustedFiles, OnlyRegularFilesWithinTheLimitAreRead)
{
    const auto plain = write ("plain.txt", "twelve bytes");
    const auto link = folder.getChildFile ("link.txt");
    ASSERT_TRUE (plain.createSymbolicLink (link, false));
    const auto pipe = folder.getChildFile ("pipe.txt");
    // mkfifo returns 0 on success.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zero = folder.getChildFile ("zero.txt");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zero, false));
    const auto empty = folder.getChildFile ("null.txt");
    ASSERT_TRUE (juce::File ("/dev/null").createSymbolicLink (empty, false));
    const auto dangling = folder.getChildFile ("dangling.txt");
    ASSERT_TRUE (folder.getChildFile ("gone.txt").createSymbolicLink (dangling, false));
    const auto subfolder = folder.getChildFile ("folder.txt");
    ASSERT_TRUE (subfolder.createDirectory());

    // regular is what isRegularFile must say, following links. content is the text readAll must
    // return, or nullptr where readAll and open must both refuse. The plain file is 12 bytes, so a
    // limit of 12 is accepted and 11 refused.
    const struct { const char* what; juce::File file; juce::int64 limit; bool regular; const char* content; } cases[] = {
        { "a regular file", plain, 100, true, "twelve bytes" },
        { "exactly at the limit", plain, 12, true, "twelve bytes" },
        { "one byte over the limit", plain, 11, true, nullptr },
        { "a link to a regular file", link, 100, true, "twelve bytes" },
        { "a named pipe", pipe, 100, false, nullptr },
        { "a link to /dev/zero", zero, 100, false, nullptr },
        { "a link to /dev/null", empty, 100, false, nullptr },
        { "a link to nothing", dangling, 100, false, nullptr },
        { "a folder", subfolder, 100, false, nullptr },
        { "a missing file", folder.getChildFile ("missing.txt"), 100, false, nullptr },
        { "no file at all", juce::File(), 100, false, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto readable = c.content != nullptr;
        EXPECT_EQ (UntrustedFile::isRegularFile (c.file), c.regular);

        const auto content = UntrustedFile::readAll (c.file, c.limit);
        ASSERT_EQ (content.has_value(), readable);
        // open must fail in exactly the cases where readAll fails.
        EXPECT_EQ (UntrustedFile::open (c.file, c.limit) != nullptr, readable);

        if (readable)
        {
            EXPECT_EQ (content->toString(), c.content);
        }
    }
}

TEST_F (UntrustedFiles, AStreamReadsNoFurtherThanTheSizeTheFileHadWhenOpened)
{
    const auto file = write ("growing.txt", "0123456789");
    const auto stream = UntrustedFile::open (file, 1000);
    ASSERT_NE (stream, nullptr);

    // Another program goes on writing, past the limit too.
    file.appendText (juce::String::repeatedString ("x", 2000));
    // The length stays 10 after 2000 bytes are appended.
    EXPECT_EQ (stream->getTotalLength(), 10);
    EXPECT_EQ (readStream (*stream), "0123456789");
    EXPECT_TRUE (stream->isExhausted());

    // Positions beyond the end read nothing; the start reads again.
    EXPECT_TRUE (stream->setPosition (50));
    char byte = 0;
    EXPECT_EQ (stream->read (&byte, 1), 0);
    EXPECT_TRUE (stream->setPosition (4));
    EXPECT_EQ (readStream (*stream), "456789");

    // A file cut shorter since it was opened ends early, and is not read whole.
    const auto shrinking = write ("shrinking.txt", "0123456789");
    const auto shortened = UntrustedFile::open (shrinking, 1000);
    ASSERT_NE (shortened, nullptr);
    // The file is cut to 4 bytes after opening, so the stream ends after 4 bytes instead of its
    // recorded 10.
    ASSERT_EQ (::truncate (shrinking.getFullPathName().toRawUTF8(), 4), 0);
    EXPECT_EQ (readStream (*shortened), "0123");
}

TEST_F (UntrustedFiles, CopiesAndComparisonsReadOnlyWhatOpenAccepts)
{
    const auto source = write ("source.wav", "sample bytes");
    const auto same = write ("same.wav", "sample bytes");
    const auto other = write ("other.wav", "sample bytez");
    const auto pipe = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_TRUE (UntrustedFile::haveSameContent (source, same, 100));
    EXPECT_FALSE (UntrustedFile::haveSameContent (source, other, 100));
    // Files of 12 bytes over a limit of 5 are refused rather than compared, and a pipe is refused
    // even against itself.
    EXPECT_FALSE (UntrustedFile::haveSameContent (source, same, 5));
    EXPECT_FALSE (UntrustedFile::haveSameContent (pipe, pipe, 100));

    const auto copy = folder.getChildFile ("copy.wav");
    EXPECT_TRUE (UntrustedFile::copyTo (source, copy, 100));
    EXPECT_EQ (copy.loadFileAsString(), "sample bytes");

    // A refused source leaves the target as it was.
    for (const auto& refused : { pipe, folder.getChildFile ("missing.wav") })
    {
        SCOPED_TRACE (refused.getFileName());
        EXPECT_FALSE (UntrustedFile::copyTo (refused, copy, 100));
        EXPECT_EQ (copy.loadFileAsString(), "sample bytes");
    }

    // A source over the limit also leaves the copy as it was.
    EXPECT_FALSE (UntrustedFile::copyTo (other, copy, 5));
    EXPECT_EQ (copy.loadFileAsString(), "sample bytes");
    // Five files remain: source, same, other, pipe and copy.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 5);   // no temporary file left behind
}
