#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

/**
    The two circular lines (left and right) that the doubler, the delay and the
    wobble each own, with one write position for both. The lines are sized only
    by allocate(), which runs in prepareToPlay; nothing else allocates.
*/
struct StereoDelayLine
{
    /** Where to read a line some fractional number of samples behind the write position. */
    struct ReadPosition
    {
        int index;      // the sample at or before the read point
        int next;       // the sample after it, wrapped
        float fraction; // 0 <= fraction < 1: the share of `next`

        float readFrom (const std::vector<float>& line) const noexcept
        {
            return (1.0f - fraction) * line[(std::size_t) index] + fraction * line[(std::size_t) next];
        }
    };

    /** Resizes both lines to the given length, clears them and rewinds the write position. */
    void allocate (int length);

    /** Silences both lines (positive zeros); the write position stays. */
    void clear() noexcept;

    /**
        The read position delaySamples behind the write position, which is
        held to 0 <= delaySamples <= lineLength - 1: a delay that is no number
        reads at the write position, never outside the line.
    */
    ReadPosition behindWrite (float delaySamples) const noexcept
    {
        if (! (delaySamples >= 0.0f))
            delaySamples = 0.0f;

        delaySamples = std::min (delaySamples, (float) (lineLength - 1));

        auto r = (float) writeIndex - delaySamples;

        while (r < 0.0f)
            r += (float) lineLength;

        auto index = (int) r;
        const auto fraction = r - (float) index;

        // A read point just below a whole number can round up to lineLength
        // itself when the line length is added in single precision: that is
        // sample 0 again, not a sample past the end.
        if (index >= lineLength)
            index -= lineLength;

        return { index, index + 1 < lineLength ? index + 1 : 0, fraction };
    }

    void write (int channel, float sample) noexcept    { lines[(std::size_t) channel][(std::size_t) writeIndex] = sample; }
    void advance() noexcept                            { writeIndex = writeIndex + 1 < lineLength ? writeIndex + 1 : 0; }

    /** Moves the write position on by numSamples without writing: for lines that hold only zeros. */
    void advance (int numSamples) noexcept             { writeIndex = (int) (((long long) writeIndex + numSamples) % lineLength); }

    /**
        Called after numSamples have been written and advanced over: keeps
        count of how many of the latest writes were positive zeros on both
        channels. Looks back only as far as the zeros go, so a line carrying
        sound costs one comparison.
    */
    void countSilentWrites (int numSamples) noexcept;

    /** True once the whole of both lines has been written with positive zeros. */
    bool holdsOnlyZeros() const noexcept               { return silentWrites >= lineLength; }

    std::array<std::vector<float>, 2> lines;
    int lineLength = 1;
    int writeIndex = 0;
    int silentWrites = 1;   // the latest writes that were positive zeros, up to lineLength
};
