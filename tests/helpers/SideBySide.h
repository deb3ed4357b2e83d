#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>
#include <utility>
#include <vector>

/**
    A stage and the arithmetic it must reproduce, fed the same stereo signal
    block by block and compared bit for bit.
*/
namespace SideBySide
{
    /** Single samples, two steady sizes and an uneven cycle. */
    inline const std::vector<std::pair<const char*, std::vector<int>>> blockings = {
        { "1", { 1 } }, { "64", { 64 } }, { "512", { 512 } }, { "uneven", { 1, 511, 37, 200, 3, 64, 1000 } }
    };

    /**
        Feeds signalAt (channel, index) in blocks cycling through sizes. Before
        each block beforeBlock (start) runs (settings for both sides); then
        fast and reference each process their own copy as (buffer, n, start).
        Returns the start of the first block whose output bits differ, or -1.
    */
    template <typename Signal, typename Before, typename Fast, typename Reference>
    int firstDifference (int totalSamples, const std::vector<int>& sizes, Signal&& signalAt,
                         Before&& beforeBlock, Fast&& fast, Reference&& reference)
    {
        for (int start = 0, b = 0; start < totalSamples; ++b)
        {
            const auto n = juce::jmin (sizes[(size_t) b % sizes.size()], totalSamples - start);
            juce::AudioBuffer<float> ours (2, n), theirs (2, n);

            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    ours.setSample (ch, i, signalAt (ch, start + i));

            theirs.makeCopyOf (ours);
            beforeBlock (start);
            fast (ours, n, start);
            reference (theirs, n, start);

            for (int ch = 0; ch < 2; ++ch)
                if (std::memcmp (ours.getReadPointer (ch), theirs.getReadPointer (ch), sizeof (float) * (size_t) n) != 0)
                    return start;

            start += n;
        }

        return -1;
    }
}
