#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/**
    The one way to read a file that the instrument did not write itself: a
    sample, a preset, a skin.

    A path from a preset, a project or a folder listing can name anything: a
    named pipe, whose opening waits for a writer for ever; a device such as
    /dev/zero, which reports a size of 0 and never ends; a file that another
    program is still writing. So a file is opened only when, after following
    links, it is a regular file of at most the caller's limit, and nothing is
    read past the size it had when it was opened, however it grows meanwhile.
*/
struct UntrustedFile
{
    /** True for a path that, after following links, names a regular file. */
    static bool isRegularFile (const juce::File& file);

    /**
        A stream over the file's bytes, or nullptr when it is no regular file,
        cannot be opened or is larger than maxBytes. The stream's length is the
        size the file had when it was opened, and it reads no further.
    */
    static std::unique_ptr<juce::InputStream> open (const juce::File& file, juce::int64 maxBytes);

    /** The file's whole content, or nothing when open refuses it or it cannot be read whole. */
    static std::optional<juce::MemoryBlock> readAll (const juce::File& file, juce::int64 maxBytes);

    /**
        Copies the file's bytes, as open gives them, to target through a
        temporary file beside it; false, with target untouched, when open
        refuses the file or the copy fails.
    */
    static bool copyTo (const juce::File& file, const juce::File& target, juce::int64 maxBytes);

    /** True when open gives both files and they hold the same bytes. */
    static bool haveSameContent (const juce::File& first, const juce::File& second, juce::int64 maxBytes);
};
