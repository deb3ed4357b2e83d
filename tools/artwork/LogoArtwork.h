#pragma once

#include "ArtworkStyle.h"

/**
    The logo animation: 60 frames of 88 x 40 in a sheet of 10 columns and 6
    rows, the instrument's name under a small moving waveform.

    The editor plays the first row in a loop for a while, then frames 10 to 59
    forward and back again. So the first row is a seamless cycle of a gently
    running wave, and frames 10 to 59 carry on from it: the wave swells and a
    light sweeps across the name, and both settle back by the last frame.
*/
juce::Image drawLogoSheet (const ArtworkFonts& fonts);
