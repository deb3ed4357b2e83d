#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

/**
    Takes the drift in level out of a rendered loop before its ends are
    crossfaded.

    The loop's length is chosen by how well its shape repeats, which says
    nothing about level: on a sample that fades, the loop carries the whole
    fade of its length, and every wrap would jump back up to the loud start.
    The leveller applies one gain across the loop, linear in dB over time: 1 at
    the first frame, and bringing the end to the start's level. That undoes an
    exponential fade (or swell) exactly, and leaves any movement within the
    loop, such as a tremolo, as it was.

    The drift is measured on as much of the sample as it holds past the loop's
    end, up to one loop length: the loop's first stretch against the stretch of
    the same length just past its end. On repeating hits both stretches hold
    the same hits, so the measure is of the drift and not of where in a hit the
    two ends fall. Within what that measure allows, the correction follows the
    loop's two end windows, which are what meet at the wrap.

    Where the level rises and falls within the loop (repeating hits, a spoken
    phrase), the gain never takes a part of the loop louder than the loudest
    part of the loop as read, nor quieter than its quietest, by more than a
    tolerance: where the full correction would, the largest part of it that
    does not is applied. The tolerance is tight while the drift rests on
    little evidence; once the stretch is long and its windows agree on the
    drift, a raise may let a recorded fade's own unevenness through (beating
    partials, a swell in a cymbal's wash). A cut never gets more than the
    tight tolerance: a loop that lies in one hit's tail, with the next hit
    just past its end, seems to swell as steadily as a fade falls. Nor is the
    loop ever raised above the sample's own peak by more than that.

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
        a part of it while the drift is measured on one window, or on windows
        that disagree. Half a dB is less than a listener hears as a change in
        a held sound, so a hit that the limit stops at its edge gains no
        accent to the ear; it is still more than the levels of whole periods,
        or of a bright noise's windows, scatter by.
    */
    static constexpr double rangeToleranceDb = 0.5;

    /**
        The same for a raise, once the drift is measured on at least
        trustedStretchWindows windows that agree on it. Recorded fades stray from a straight line in
        dB by a few dB (partials beat, a cymbal's wash swells and dips, a drum's
        decay speeds up), and a loop levelled along that line carries such a
        swell a few dB above the level it starts at; a bound tighter than that
        gives back most of a real correction, and the wrap jumps again.
    */
    static constexpr double trustedRangeToleranceDb = 6.0;

    /** How many measuring windows past the loop's end make a stretch long enough to trust. */
    static constexpr int trustedStretchWindows = 4;

    /**
        How far, in dB, the windows' own drifts may scatter about the
        stretch's drift (their standard error) while it is trusted in full;
        at twice this it is not trusted at all. Repeating hits whose ends fall
        at different points of a hit scatter by tens of dB.
    */
    static constexpr double trustedStandardErrorDb = 1.5;

    /**
        Levels the first length frames of every channel of loop. The buffer
        holds at least windowLength more frames after them: what the sample
        goes on to play past the loop's end, read as the loop is; the drift is
        measured on as many whole windows of those as there are, up to the
        loop's length. windowLength is a whole number of periods where the
        loop has a pitch, so the measure does not ripple with the waveform.
        No frame is raised above peakCeiling (the sample's own peak) by more
        than rangeToleranceDb. Nothing
        changes when the buffer holds less than one window past the end or
        either stretch holds no sound.
    */
    static void levelLoop (juce::AudioBuffer<float>& loop, int length, int windowLength,
                           float peakCeiling = std::numeric_limits<float>::infinity());

    /**
        The correction levelLoop applies at frame length (the wrap), in dB:
        positive raises a fading loop's end, negative lowers a swelling one's;
        within maxCorrectionDb, within the loop's own range of level and
        under the peak ceiling.
    */
    static double correctionAtWrapDb (const juce::AudioBuffer<float>& loop, int length, int windowLength,
                                      float peakCeiling = std::numeric_limits<float>::infinity());

    /**
        The measuring window for a loop with the given period in frames: the
        most whole periods that fit in 40 ms (at least one), and at most a
        quarter of the loop.
    */
    static int windowFor (double periodFrames, double sampleRate, int length);
};
