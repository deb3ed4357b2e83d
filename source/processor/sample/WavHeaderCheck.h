#pragma once

#include <juce_core/juce_core.h>

/**
    Looks at a WAV header before JUCE's WAV reader parses it.

    JUCE's reader turns the channel count of a WAVE_FORMAT_EXTENSIBLE header
    into a speaker layout of that many channels, and past 128 of them it forms
    speaker values its own type cannot hold; and it adds an RF64 data length
    to the stream position without checking the sum. Neither may be reached
    with bytes from outside, so a header that claims more channels than the
    instrument reads, or a length that would wrap, is refused here first.
*/
struct WavHeaderCheck
{
    /**
        False when the stream holds a RIFF or RF64 WAV whose format chunks
        claim more than maxChannels channels, or whose RF64 data length would
        overflow; true otherwise (also for anything that is no WAV at all).
        Walks the chunks exactly as JUCE's reader does and leaves the stream
        where it was.
    */
    static bool isAcceptable (juce::InputStream& stream, int maxChannels);
};
