#include "StereoDelayLine.h"

#include <algorithm>

void StereoDelayLine::allocate (int length)
{
    lineLength = length;

    for (auto& line : lines)
        line.assign ((size_t) length, 0.0f);

    writeIndex = 0;
}

void StereoDelayLine::clear() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
}
