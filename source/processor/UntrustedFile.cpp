/*
 * Lets outside files be read only when they are regular files within a size limit, through streams
 * that never read past the size fixed at opening. open is the single gate, and readAll, copyTo and
 * haveSameContent all go through it. On POSIX it opens without blocking, checks the open
 * descriptor again with fstat and wraps it in BoundedFileStream, which reads by offset and closes
 * the descriptor when destroyed. On Windows it limits a FileInputStream to the length it had when
 * opened.
 */
#include "UntrustedFile.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
   #if ! JUCE_WINDOWS
    /** Reads an open regular file with positioned reads, never past a length fixed when it was opened. */
    class BoundedFileStream final : public juce::InputStream
    {
    public:
        // The stream takes ownership of the descriptor and closes it on destruction, so the caller
        // must not close it.
        BoundedFileStream (int openDescriptor, juce::int64 lengthToRead)
            : descriptor (openDescriptor), length (lengthToRead)
        {
        }

        ~BoundedFileStream() override   { ::close (descriptor); }

        juce::int64 getTotalLength() override       { return length; }
        bool isExhausted() override                 { return position >= length; }
        juce::int64 getPosition() override          { return position; }

        bool setPosition (juce::int64 newPosition) override
        {
            // Seeking is clamped to the fixed length, so seeking past the end leaves the stream
            // exhausted; with length 100, setPosition (150) gives position 100.
            position = juce::jlimit ((juce::int64) 0, length, newPosition);
            return true;
        }

        int read (void* destination, int maxBytesToRead) override
        {
            auto* bytes = static_cast<char*> (destination);
            // A negative request counts as 0, and the count never passes the bytes left; with
            // length 100, position 90 and 64 asked, 10 are read.
            const auto wanted = (int) juce::jmin ((juce::int64) juce::jmax (0, maxBytesToRead), length - position);
            int done = 0;

            while (done < wanted)
            {
                // pread takes its own offset, so the descriptor's file offset plays no part in
                // where reading happens.
                const auto got = ::pread (descriptor, bytes + done, (size_t) (wanted - done), (off_t) (position + done));

                if (got < 0 && errno == EINTR)
                    continue;

                // A file cut shorter since it was opened simply ends early.
                if (got <= 0)
                    break;

                done += (int) got;
            }

            // Only the bytes actually read move the position, so a short read leaves it at the
            // real end of what was read.
            position += done;
            return done;
        }

    private:
        const int descriptor;
        const juce::int64 length;
        juce::int64 position = 0;

        JUCE_DECLARE_NON_COPYABLE (BoundedFileStream)
    };
   #endif
}

bool UntrustedFile::isRegularFile (const juce::File& file)
{
   #if JUCE_WINDOWS
    return file.existsAsFile();
   #else
    struct stat info;
    // stat follows links, and the default File is refused before its empty path reaches stat.
    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
   #endif
}

std::unique_ptr<juce::InputStream> UntrustedFile::open (const juce::File& file, juce::int64 maxBytes)
{
    // Looked at before opening too: opening a device can have effects of its own.
    if (! isRegularFile (file))
        return {};

   #if JUCE_WINDOWS
    auto stream = std::make_unique<juce::FileInputStream> (file);
    // A failed open becomes size -1 so that the size check below refuses it.
    const auto size = stream->openedOk() ? stream->getTotalLength() : (juce::int64) -1;

    if (size < 0 || size > maxBytes)
        return {};

    // The subregion owns the released stream and stops reading at the size found here.
    return std::make_unique<juce::SubregionStream> (stream.release(), 0, size, true);
   #else
    // Not blocking, so that a pipe put in the file's place meanwhile cannot
    // hold the open; what was opened is checked once more.
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (descriptor < 0)
        return {};

    struct stat info;

    // fstat checks what was actually opened; the path may have been replaced since isRegularFile
    // looked at it.
    if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode) || (juce::int64) info.st_size > maxBytes)
    {
        ::close (descriptor);
        return {};
    }

    return std::make_unique<BoundedFileStream> (descriptor, (juce::int64) info.st_size);
   #endif
}

std::optional<juce::MemoryBlock> UntrustedFile::readAll (const juce::File& file, juce::int64 maxBytes)
{
    const auto stream = open (file, maxBytes);

    if (stream == nullptr)
        return {};

    const auto size = stream->getTotalLength();

    // The whole content must fit in one MemoryBlock, whose size is a size_t.
    if ((juce::uint64) size > (juce::uint64) std::numeric_limits<size_t>::max())
        return {};

    try
    {
        juce::MemoryBlock content ((size_t) size);
        auto* bytes = static_cast<char*> (content.getData());
        // read takes an int count, so large files are read in 256 MiB chunks: a 600 MiB file takes
        // 256, 256 and 88 MiB.
        constexpr juce::int64 chunkBytes = 1 << 28;

        for (juce::int64 done = 0; done < size;)
        {
            const auto wanted = (int) juce::jmin (chunkBytes, size - done);
            const auto got = stream->read (bytes + done, wanted);

            // A file cut short since opening gives nothing rather than partial content.
            if (got <= 0)
                return {};

            done += got;
        }

        return content;
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

bool UntrustedFile::copyTo (const juce::File& file, const juce::File& target, juce::int64 maxBytes)
{
    const auto source = open (file, maxBytes);

    if (source == nullptr)
        return false;

    // If any step below fails, the temporary file is removed when this goes out of scope, and
    // target is never touched.
    juce::TemporaryFile temporary (target);

    {
        juce::FileOutputStream output (temporary.getFile());

        // Comparing the copied count with the length fixed at opening turns a file that shrank
        // meanwhile into a failure.
        if (! output.openedOk() || output.writeFromInputStream (*source, -1) != source->getTotalLength())
            return false;

        output.flush();

        if (output.getStatus().failed())
            return false;
    }

    // The target is replaced only after the output stream was flushed and closed at the end of the
    // scope above.
    return temporary.overwriteTargetFileWithTemporary();
}

bool UntrustedFile::haveSameContent (const juce::File& first, const juce::File& second, juce::int64 maxBytes)
{
    const auto firstStream = open (first, maxBytes);
    const auto secondStream = open (second, maxBytes);

    if (firstStream == nullptr || secondStream == nullptr
         || firstStream->getTotalLength() != secondStream->getTotalLength())
        return false;

    constexpr int bufferBytes = 1 << 16;
    juce::HeapBlock<char> firstBuffer (bufferBytes), secondBuffer (bufferBytes);

    for (;;)
    {
        const auto firstCount = firstStream->read (firstBuffer, bufferBytes);
        const auto secondCount = secondStream->read (secondBuffer, bufferBytes);

        // Different counts mean one file ended early, so the files differ; memcmp is given no
        // negative count.
        if (firstCount != secondCount || std::memcmp (firstBuffer, secondBuffer, (size_t) juce::jmax (0, firstCount)) != 0)
            return false;

        // Both streams ran out together, so every byte matched; two empty files end here on the
        // first pass.
        if (firstCount <= 0)
            return true;
    }
}
