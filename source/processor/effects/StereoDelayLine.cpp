/*
 * Sizes and clears the two lines and keeps the count of trailing silent writes that holdsOnlyZeros
 * relies on.
 */
#include "StereoDelayLine.h"

#include "Silence.h"

#include <algorithm>

void StereoDelayLine::allocate (int length)
{
    lineLength = length;

    for (auto& line : lines)
        line.assign ((size_t) length, 0.0f);

    writeIndex = 0;
    silentWrites = lineLength;
}

void StereoDelayLine::clear() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);

    silentWrites = lineLength;
}

void StereoDelayLine::countSilentWrites (int numSamples) noexcept
{
    const auto span = std::min (numSamples, lineLength);
    auto index = writeIndex;
    auto zeros = 0;

    while (zeros < span)
    {
        // Walks backwards from the latest write, wrapping at the start of the line.
        index = index > 0 ? index - 1 : lineLength - 1;

        if (! (Silence::isPositiveZero (lines[0][(std::size_t) index]) && Silence::isPositiveZero (lines[1][(std::size_t) index])))
            break;

        ++zeros;
    }

    // If every sample checked was zero, the run extends the earlier count. For example, length
    // 100, an earlier count of 30 and 20 new zeros give 50. Otherwise the count is the zeros
    // found.
    silentWrites = zeros == span ? (int) std::min ((long long) lineLength, (long long) silentWrites + numSamples) : zeros;
}
