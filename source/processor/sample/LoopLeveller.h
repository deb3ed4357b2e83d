#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    Takes the drift in level out of a rendered loop before its ends are
    crossfaded.

    The loop's length is chosen by how well its shape repeats, which says
    nothing about level: on a sample that fades, the loop carries the whole
    fade of its length, and every wrap would jump back up to the loud start.
    The leveller compares the level of the loop's first frames with that of
    the frames the sample plays just past the loop's end, and applies one gain
    across the loop, linear in dB over time: 1 at the first frame, and
    bringing the end to the start's level. That undoes an exponential fade (or
    swell) exactly, and leaves any movement within the loop, such as a
    tremolo, as it was.

    Where the level rises and falls within the loop instead (repeating hits,
    a spoken phrase), its two ends can fall at different points of that
    movement and say little about any drift. So the gain never takes a part
    of the loop louder than the loudest part of the loop as read, nor quieter
    than its quietest: where the full correction would, the largest part of
    it that does not is applied.

    Every channel gets the same gain, measured on all channels together, so
    that a stereo image does not tilt.
*/
struct LoopLeveller
{
    /**
        The most the correction raises or lowers the loop's end, in dB. Beyond
        it the loop is mostly what is left of a fade, and raising it further
        would raise the recording's noise floor with it: 40 dB keeps a 16-bit
        recording's floor (-96 dBFS) under -56 dBFS, and still covers a fade
        of 20 dB a second over the longest loop there is (about 2 s).
    */
    static constexpr double maxCorrectionDb = 40.0;

    /**
        How far past the loop's own range of level, in dB, levelling may take
        a part of it. Half a dB is less than a listener hears as a change in
        a held sound, so a hit that the limit stops at its edge gains no
        accent to the ear. It is still more than the levels of whole periods,
        or of a bright noise's windows, scatter by, so such sounds still get
        their whole correction; a dark noise scatters more and may keep part
        of its fade.
    */
    static constexpr double rangeToleranceDb = 0.5;

    /**
        Levels the first length frames of every channel of loop. The buffer
        holds windowLength more frames after them: what the sample goes on to
        play past the loop's end, read as the loop is. The level of those is
        compared with the level of the loop's first windowLength frames, so
        both windows start at the same point of every cycle the loop holds
        (a whole number of periods where the loop has a pitch, so the measure
        does not ripple with the waveform), and the difference is the drift
        over exactly the loop's length. Nothing changes when the buffer holds
        no such frames or either window holds no sound.
    */
    static void levelLoop (juce::AudioBuffer<float>& loop, int length, int windowLength);

    /**
        The correction levelLoop applies at frame length (the wrap), in dB:
        positive raises a fading loop's end, negative lowers a swelling one's;
        within maxCorrectionDb and within the loop's own range of level.
    */
    static double correctionAtWrapDb (const juce::AudioBuffer<float>& loop, int length, int windowLength);

    /**
        The measuring window for a loop with the given period in frames: the
        most whole periods that fit in 40 ms (at least one), and at most a
        quarter of the loop.
    */
    static int windowFor (double periodFrames, double sampleRate, int length);
};
