#pragma once

#include <juce_graphics/juce_graphics.h>

/** The infinite-loop switch in the envelope screen: a 32 x 18 figure eight
    on the screen's black, in the given colour. */
juce::Image drawInfinityGlyph (juce::Colour colour);
