#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/**
    Lays a translucent colour over areas of an image, giving exactly the
    pixels that filling them through a juce::Graphics gives.

    The renderer blends each channel of an RGB pixel on its own, so for one
    colour every channel's result is a function of that channel alone: the
    veil asks the renderer once for all 256 values of each channel and then
    looks them up, which is several times quicker than blending pixel by pixel.
*/
class ColourVeil
{
public:
    explicit ColourVeil (juce::Colour colour);

    /** Veils the part of area that lies inside image. */
    void apply (juce::Image& image, juce::Rectangle<int> area) const;

private:
    juce::Colour colour;

    // The result for each byte value, by the byte's place within a pixel.
    std::array<std::array<juce::uint8, 256>, 3> results {};
};
