#include "FrameEnlarger.h"

#include "Painting.h"

#include <cstring>

namespace
{
    /** The source row or column a window row or column shows: the one under its centre. */
    int sourceIndexOf (int index, int sourceSize, int size) noexcept
    {
        return juce::jmin (sourceSize - 1, (int) (((double) index + 0.5) * sourceSize / size));
    }

    /** The first and one past the last byte in which two rows differ; both 0 when they are the same. */
    std::pair<int, int> differingBytes (const juce::uint8* a, const juce::uint8* b, int numBytes) noexcept
    {
        if (std::memcmp (a, b, (size_t) numBytes) == 0)
            return { 0, 0 };

        // Eight bytes at a time from each end, then byte by byte.
        int first = 0, end = numBytes;

        const auto sameWord = [a, b] (int offset)
        {
            juce::uint64 x, y;
            std::memcpy (&x, a + offset, sizeof (x));
            std::memcpy (&y, b + offset, sizeof (y));
            return x == y;
        };

        while (first + 8 <= end && sameWord (first))
            first += 8;

        while (a[first] == b[first])
            ++first;

        while (end - 8 >= first && sameWord (end - 8))
            end -= 8;

        while (a[end - 1] == b[end - 1])
            --end;

        return { first, end };
    }
}

void FrameEnlarger::reset()
{
    windowFrameMatches = false;
}

const juce::Image& FrameEnlarger::update (const juce::Image& designFrame, int width, int height)
{
    jassert (designFrame.getFormat() == juce::Image::RGB && width > 0 && height > 0);

    if (windowFrame.getWidth() != width || windowFrame.getHeight() != height)
    {
        windowFrame = juce::Image (juce::Image::RGB, width, height, false);
        windowFrameMatches = false;
    }

    const auto sourceWidth = designFrame.getWidth(), sourceHeight = designFrame.getHeight();

    // Reductions are smoothed, which mixes neighbouring rows: they are made whole.
    if (width < sourceWidth || height < sourceHeight)
    {
        Painting::scaleInto (designFrame, windowFrame);
        windowFrameMatches = false;
        return windowFrame;
    }

    if (windowFrameMatches && shownDesign.getBounds() == designFrame.getBounds())
    {
        enlargeChanges (designFrame);
    }
    else
    {
        prepareMapping (sourceWidth, sourceHeight, width, height);
        enlargeFully (designFrame);
        windowFrameMatches = true;
    }

    return windowFrame;
}

void FrameEnlarger::prepareMapping (int sourceWidth, int sourceHeight, int width, int height)
{
    sourceColumnOf.resize ((size_t) width);
    firstColumnOf.assign ((size_t) sourceWidth + 1, width);
    firstRowOf.assign ((size_t) sourceHeight + 1, height);

    for (int x = width; --x >= 0;)
    {
        sourceColumnOf[(size_t) x] = sourceIndexOf (x, sourceWidth, width);
        firstColumnOf[(size_t) sourceColumnOf[(size_t) x]] = x;
    }

    for (int y = height; --y >= 0;)
        firstRowOf[(size_t) sourceIndexOf (y, sourceHeight, height)] = y;

    // A source column or row that no window one shows starts where the next one does.
    for (auto* firsts : { &firstColumnOf, &firstRowOf })
        for (auto i = firsts->size() - 1; i-- > 0;)
            (*firsts)[i] = juce::jmin ((*firsts)[i], (*firsts)[i + 1]);
}

void FrameEnlarger::enlargeFully (const juce::Image& designFrame)
{
    {
        const juce::Image::BitmapData from (designFrame, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (windowFrame, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < from.height; ++y)
            enlargeSpan (from, to, y, 0, from.width);
    }

    if (shownDesign.getBounds() != designFrame.getBounds() || shownDesign.getFormat() != designFrame.getFormat())
    {
        shownDesign = designFrame.createCopy();
        return;
    }

    const juce::Image::BitmapData from (designFrame, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData shown (shownDesign, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < from.height; ++y)
        std::memcpy (shown.getLinePointer (y), from.getLinePointer (y), (size_t) (from.width * from.pixelStride));
}

void FrameEnlarger::enlargeChanges (const juce::Image& designFrame)
{
    const juce::Image::BitmapData from (designFrame, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData shown (shownDesign, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData to (windowFrame, juce::Image::BitmapData::readWrite);
    const auto stride = from.pixelStride;

    for (int y = 0; y < from.height; ++y)
    {
        const auto* line = from.getLinePointer (y);
        auto* shownLine = shown.getLinePointer (y);
        const auto [first, end] = differingBytes (line, shownLine, from.width * stride);

        if (first == end)
            continue;

        const auto firstX = first / stride, endX = (end + stride - 1) / stride;
        enlargeSpan (from, to, y, firstX, endX);
        std::memcpy (shownLine + firstX * stride, line + firstX * stride, (size_t) ((endX - firstX) * stride));
    }
}

void FrameEnlarger::enlargeSpan (const juce::Image::BitmapData& from, const juce::Image::BitmapData& to,
                                 int sourceY, int firstSourceX, int endSourceX) const
{
    const auto stride = to.pixelStride;
    const auto firstX = firstColumnOf[(size_t) firstSourceX], endX = firstColumnOf[(size_t) endSourceX];
    const auto firstY = firstRowOf[(size_t) sourceY], endY = firstRowOf[(size_t) sourceY + 1];

    if (firstX >= endX || firstY >= endY)
        return;

    const auto* sourceLine = from.getLinePointer (sourceY);
    auto* line = to.getLinePointer (firstY);
    int x = firstX;

    if (stride == 3)
    {
        // Each pixel is copied as four bytes, the fourth being the first byte
        // of the next source pixel: the next copy overwrites it, and where the
        // stretch ends the window pixel there shows that very source pixel.
        // The last source column is copied as three, so no read passes the row.
        const auto fourByteEnd = juce::jmin (endX, firstColumnOf[(size_t) from.width - 1]);

        for (; x < fourByteEnd; ++x)
        {
            juce::uint32 pixel;
            std::memcpy (&pixel, sourceLine + 3 * sourceColumnOf[(size_t) x], 4);
            std::memcpy (line + 3 * x, &pixel, 4);
        }

        for (; x < endX; ++x)
            std::memcpy (line + 3 * x, sourceLine + 3 * sourceColumnOf[(size_t) x], 3);
    }
    else
    {
        for (; x < endX; ++x)
            std::memcpy (line + stride * x, sourceLine + stride * sourceColumnOf[(size_t) x], (size_t) stride);
    }

    // The other window rows showing this source row are copies of the first.
    const auto* firstLine = line + stride * firstX;

    for (int y = firstY + 1; y < endY; ++y)
        std::memcpy (to.getLinePointer (y) + stride * firstX, firstLine, (size_t) (stride * (endX - firstX)));
}
