#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Finds and decodes skin images: PNG files named after the skin in the user
    and the factory "Skins" folders.

    Skin files come from anywhere (downloads, other people), so they are read
    as untrusted data: only PNG content is accepted, an image far larger than
    the editor is refused from its header before anything is decoded, and the
    pixels are decoded by libpng's simplified interface, which reports a
    damaged or truncated file instead of crashing the host. The decoded image
    is opaque: transparent pixels are laid over black, so that nothing of an
    earlier frame shows through the opaque editor.
*/
struct SkinLoader
{
    /** The largest skin accepted: four times the design size in each direction. */
    static constexpr int maxWidth = 2800;
    static constexpr int maxHeight = 2160;

    /** Larger files are not read at all. */
    static constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;

    /** The extension of skin files, compared without regard to case. */
    static constexpr const char* skinExtension = ".png";

    /** An opaque image of PNG data; an invalid image when the data is not a usable PNG. */
    static juce::Image decodePng (const void* data, size_t numBytes);

    /** decodePng of a file's content; an invalid image when it cannot be read. */
    static juce::Image loadSkinFile (const juce::File& file);

    /** True for a skin name that can only name a file inside a skin folder. */
    static bool isUsableSkinName (const juce::String& name);

    /** The skin file of that name directly inside folder; an empty file when there is none. */
    static juce::File findSkinFile (const juce::File& folder, const juce::String& name);

    /**
        The image of a skin: the user folder's file when it decodes, else the
        factory folder's; an invalid image when neither gives one.
    */
    static juce::Image loadSkin (const juce::String& name);

    /**
        The names of all skins of both folders, each once (the user folder's
        spelling first, with regard to case), sorted naturally.
    */
    static juce::StringArray findSkinNames();

    /** True for a file name with the skin extension in any case. */
    static bool hasSkinExtension (const juce::File& file);
};
