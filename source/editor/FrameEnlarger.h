#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/**
    Keeps the editor's frame at the window's size in step with the frame it
    paints at design size.

    From one paint to the next only small areas of the surface change (the
    meters, the logo, a hovered control, a held key), so the enlarger keeps a
    copy of the design frame its window frame was made from, compares each new
    design frame with it row by row and enlarges again only the changed stretch
    of each changed row. The window frame always holds exactly the pixels
    Painting::scaleInto would make from the latest design frame.
*/
class FrameEnlarger
{
public:
    /** Brings the frame at the given window size up to date with designFrame
        (RGB) and returns it. */
    const juce::Image& update (const juce::Image& designFrame, int width, int height);

    /** Forgets what the window frame shows: the next update enlarges the whole frame. */
    void reset();

private:
    void prepareMapping (int sourceWidth, int sourceHeight, int width, int height);
    void enlargeFully (const juce::Image& designFrame);
    void enlargeChanges (const juce::Image& designFrame);
    void enlargeSpan (const juce::Image::BitmapData& from, const juce::Image::BitmapData& to,
                      int sourceY, int firstSourceX, int endSourceX) const;

    juce::Image windowFrame, shownDesign;
    bool windowFrameMatches = false;

    // For each source column, the first window column showing it, and the
    // window column each window column takes its pixel from; the same for rows.
    std::vector<int> firstColumnOf, sourceColumnOf, firstRowOf;
};
