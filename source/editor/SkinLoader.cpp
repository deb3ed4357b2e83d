/*
 * Finds skin files by name and decodes them into opaque images. decodePng reads the image size
 * straight from the PNG header bytes and refuses sizes outside the limits before libpng runs. It
 * then checks libpng's own header reading against the same limits, decodes to BGRA and lays each
 * pixel over black into an RGB image. loadSkinFile feeds it a file read up to a byte limit.
 * findSkinFile resolves a name inside one folder, loadSkin tries the user folder before the
 * factory one, and findSkinNames merges both folders' names.
 */
#include "SkinLoader.h"

#include "processor/UntrustedFile.h"
#include "processor/presets/PresetLibrary.h"

#include <png.h>

namespace
{
    constexpr juce::uint8 pngSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

    // Reads four bytes most significant first, as PNG stores its numbers: 00 00 02 BC gives 700.
    juce::uint32 readBigEndian (const juce::uint8* bytes)
    {
        return ((juce::uint32) bytes[0] << 24) | ((juce::uint32) bytes[1] << 16)
             | ((juce::uint32) bytes[2] << 8) | (juce::uint32) bytes[3];
    }

    /**
        The size the PNG header (the IHDR chunk that must come first) claims,
        read from the bytes themselves; false when they do not start like a PNG.
    */
    bool readHeaderSize (const juce::uint8* data, size_t numBytes, juce::uint32& width, juce::uint32& height)
    {
        // Signature, chunk length, "IHDR", width, height.
        if (numBytes < 24 || std::memcmp (data, pngSignature, sizeof (pngSignature)) != 0
             || std::memcmp (data + 12, "IHDR", 4) != 0)
            return false;

        // Width sits at byte 16 and height at 20, after the 8-byte signature, the 4-byte chunk
        // length and the 4-byte chunk type, hence the minimum of 24 bytes.
        width = readBigEndian (data + 16);
        height = readBigEndian (data + 20);
        return true;
    }

    // Zero in either direction is refused; 2800 x 2160 passes, while 2801 wide does not.
    bool isAcceptedSize (juce::uint32 width, juce::uint32 height)
    {
        return width > 0 && height > 0
            && width <= (juce::uint32) SkinLoader::maxWidth && height <= (juce::uint32) SkinLoader::maxHeight;
    }

    /** Frees libpng's reading state however the decoding ends. */
    struct PngImageReader
    {
        // The simplified API needs the version set before begin_read. The destructor frees
        // libpng's state on every return from decodePng once the reader exists.
        PngImageReader()        { image.version = PNG_IMAGE_VERSION; }
        ~PngImageReader()       { png_image_free (&image); }

        png_image image {};
    };
}

juce::Image SkinLoader::decodePng (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    juce::uint32 width = 0, height = 0;

    // The hand check comes first, so input that does not start like a PNG, or claims an oversized
    // image, never reaches libpng.
    if (bytes == nullptr || ! readHeaderSize (bytes, numBytes, width, height) || ! isAcceptedSize (width, height))
        return {};

    PngImageReader reader;

    // libpng's own reading of the header is checked again, since its width and height are the ones
    // the buffer below is sized from.
    if (png_image_begin_read_from_memory (&reader.image, data, numBytes) == 0
         || ! isAcceptedSize (reader.image.width, reader.image.height))
        return {};

    // Straight (not premultiplied) alpha from libpng; laid over black here,
    // as drawing the image over a black surface would.
    reader.image.format = PNG_FORMAT_BGRA;
    const auto w = (int) reader.image.width;
    const auto h = (int) reader.image.height;
    // Rows are packed at four bytes per pixel; at the largest accepted size this is 2800 * 4 *
    // 2160 bytes, about 24 MB.
    const auto rowBytes = (size_t) w * 4;
    juce::HeapBlock<juce::uint8> pixels (rowBytes * (size_t) h);

    // The stride passed is the packed row size. The format keeps alpha, so the blend below does
    // the compositing.
    if (png_image_finish_read (&reader.image, nullptr, pixels.get(), (png_int_32) rowBytes, nullptr) == 0)
        return {};

    juce::Image result (juce::Image::RGB, w, h, false, juce::SoftwareImageType());
    const juce::Image::BitmapData bitmap (result, juce::Image::BitmapData::writeOnly);

    // Scales a channel by alpha with rounding: 200 at alpha 128 gives (25600 + 127) / 255 = 100,
    // full alpha keeps 200, and zero alpha gives black.
    const auto overBlack = [] (juce::uint8 channel, juce::uint8 alpha)
    {
        return (juce::uint8) (((int) channel * (int) alpha + 127) / 255);
    };

    for (int y = 0; y < h; ++y)
    {
        const auto* source = pixels.get() + rowBytes * (size_t) y;
        auto* line = bitmap.getLinePointer (y);

        // BGRA order puts blue at 0, green at 1, red at 2 and alpha at 3; these are reordered into
        // an opaque pixel, stepping by the bitmap's own pixel stride.
        for (int x = 0; x < w; ++x, source += 4)
            reinterpret_cast<juce::PixelRGB*> (line + x * bitmap.pixelStride)
                ->setARGB (255, overBlack (source[2], source[3]), overBlack (source[1], source[3]), overBlack (source[0], source[3]));
    }

    return result;
}

juce::Image SkinLoader::loadSkinFile (const juce::File& file)
{
    // Reading stops at maxFileBytes; a larger or unreadable file gives no content and so an
    // invalid image.
    const auto content = UntrustedFile::readAll (file, maxFileBytes);

    if (! content.has_value())
        return {};

    return decodePng (content->getData(), content->getSize());
}

bool SkinLoader::isUsableSkinName (const juce::String& name)
{
    // Separators and the colon are refused, so that the name plus the extension forms one file
    // name within the folder.
    return name.isNotEmpty() && ! name.containsAnyOf ("\\/:");
}

bool SkinLoader::hasSkinExtension (const juce::File& file)
{
    return file.getFileExtension().equalsIgnoreCase (skinExtension);
}

juce::File SkinLoader::findSkinFile (const juce::File& folder, const juce::String& name)
{
    if (! isUsableSkinName (name) || ! folder.isDirectory())
        return {};

    // The plain ".png" spelling first, then the extension in another case.
    const auto exact = folder.getChildFile (name + skinExtension);

    if (exact.existsAsFile())
        return exact;

    // Sorted so that among several spellings, such as "Dark.PNG" and "Dark.Png", the same one is
    // chosen each time. The base name must match with regard to case.
    auto candidates = folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::yes);
    std::sort (candidates.begin(), candidates.end());

    for (const auto& file : candidates)
        if (hasSkinExtension (file) && file.getFileNameWithoutExtension() == name)
            return file;

    return {};
}

juce::Image SkinLoader::loadSkin (const juce::String& name)
{
    if (! isUsableSkinName (name))
        return {};

    // The factory folder is tried only when the user folder gives no valid image, whether its file
    // is missing or fails to decode.
    for (const auto& folder : { PresetLibrary::getUserSkinFolder(), PresetLibrary::getFactorySkinFolder() })
    {
        const auto image = loadSkinFile (findSkinFile (folder, name));

        if (image.isValid())
            return image;
    }

    return {};
}

juce::StringArray SkinLoader::findSkinNames()
{
    juce::StringArray names;

    for (const auto& folder : { PresetLibrary::getUserSkinFolder(), PresetLibrary::getFactorySkinFolder() })
    {
        if (! folder.isDirectory())
            continue;

        auto files = folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::yes);
        std::sort (files.begin(), files.end());

        for (const auto& file : files)
            if (hasSkinExtension (file) && isUsableSkinName (file.getFileNameWithoutExtension()))
                names.addIfNotAlreadyThere (file.getFileNameWithoutExtension(), false);
    }

    // Natural order puts "skin2" before "skin10".
    names.sortNatural();
    return names;
}
