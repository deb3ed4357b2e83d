#include "LoopLeveller.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    /** Below this mean power a window is taken as silence, about -200 dBFS. */
    constexpr double silentPower = 1.0e-20;

    /** The power of all channels together (their mean), frame by frame, over the buffer's first numFrames frames. */
    std::vector<double> framePowers (const juce::AudioBuffer<float>& loop, int numFrames)
    {
        std::vector<double> power ((size_t) numFrames, 0.0);

        for (int channel = 0; channel < loop.getNumChannels(); ++channel)
        {
            const auto* x = loop.getReadPointer (channel);

            for (int i = 0; i < numFrames; ++i)
                power[(size_t) i] += (double) x[i] * (double) x[i];
        }

        for (auto& p : power)
            p /= (double) loop.getNumChannels();

        return power;
    }

    /** The mean power of the window of windowLength frames at start. */
    double windowPower (const std::vector<double>& power, int start, int windowLength)
    {
        auto sum = 0.0;

        for (int i = start; i < start + windowLength; ++i)
            sum += power[(size_t) i];

        return sum / (double) windowLength;
    }

    /** A window's first frame and its level in dB as read. */
    struct Window
    {
        int start;
        double levelDb;
    };

    /**
        The windows over the loop and the one past its end: an eighth of a
        window apart, so that a short event never falls between windows and
        counts for less than it is, and the loop's last window and the one
        past its end exactly. Silent windows are left out: silence has no
        level to keep within a range.
    */
    std::vector<Window> measureWindows (const std::vector<double>& power, int length, int windowLength)
    {
        std::vector<int> starts;

        for (int start = 0; start < length; start += std::max (windowLength / 8, 1))
            starts.push_back (start);

        starts.push_back (length - windowLength);
        starts.push_back (length);

        std::vector<Window> windows;

        for (auto start : starts)
        {
            const auto p = windowPower (power, start, windowLength);

            if (p >= silentPower)
                windows.push_back ({ start, 10.0 * std::log10 (p) });
        }

        return windows;
    }

    /**
        The largest part of the measured correction that keeps every window
        of the loop within the range of level that the loop as read spans,
        with the window past its end, give or take the tolerance. Where the
        level moves within the loop rather than drifting across it, its two
        ends say little about the drift, and the full correction would make
        the loop louder or quieter than the sample ever is.

        A window is taken to move by the gain at its first frame. A fade
        falls within every window too, so the loop's first window as read
        stands below the level the loop starts at, where the levelled loop
        stays: measured this way, every window of an exponential fade levels
        to exactly the first window's level, however steep the fade.
    */
    double limitToOwnRange (const std::vector<double>& power, int length, int windowLength, double measuredDb)
    {
        const auto windows = measureWindows (power, length, windowLength);
        auto quietest = std::numeric_limits<double>::max(), loudest = std::numeric_limits<double>::lowest();

        for (const auto& window : windows)
        {
            quietest = std::min (quietest, window.levelDb);
            loudest = std::max (loudest, window.levelDb);
        }

        // A window starting at s moves by the correction times s / length,
        // so each one bounds the correction by itself: a raise by how far it
        // lies under the loudest, a cut by how far it lies over the quietest.
        // Either bound keeps the correction's direction.
        auto correction = measuredDb;

        for (const auto& window : windows)
        {
            if (window.start == 0 || window.start > length - windowLength)
                continue;

            const auto toLimitDb = measuredDb > 0.0 ? loudest + LoopLeveller::rangeToleranceDb - window.levelDb
                                                    : quietest - LoopLeveller::rangeToleranceDb - window.levelDb;
            const auto bound = toLimitDb * (double) length / (double) window.start;
            correction = measuredDb > 0.0 ? std::min (correction, bound) : std::max (correction, bound);
        }

        return correction;
    }
}

double LoopLeveller::correctionAtWrapDb (const juce::AudioBuffer<float>& loop, int length, int windowLength)
{
    if (windowLength < 1 || length < windowLength || loop.getNumSamples() < length + windowLength
        || loop.getNumChannels() == 0)
        return 0.0;

    const auto power = framePowers (loop, length + windowLength);
    const auto startPower = windowPower (power, 0, windowLength);
    const auto pastEndPower = windowPower (power, length, windowLength);

    if (startPower < silentPower || pastEndPower < silentPower)
        return 0.0;

    const auto measuredDb = juce::jlimit (-maxCorrectionDb, maxCorrectionDb, 10.0 * std::log10 (startPower / pastEndPower));
    return limitToOwnRange (power, length, windowLength, measuredDb);
}

void LoopLeveller::levelLoop (juce::AudioBuffer<float>& loop, int length, int windowLength)
{
    const auto atWrapDb = correctionAtWrapDb (loop, length, windowLength);

    if (atWrapDb == 0.0)
        return;

    // The gain in nepers per frame: exp of it grows linearly in dB.
    const auto perFrame = atWrapDb / (double) length * std::log (10.0) / 20.0;

    for (int j = 0; j < length; ++j)
    {
        const auto gain = (float) std::exp (perFrame * (double) j);

        for (int channel = 0; channel < loop.getNumChannels(); ++channel)
            loop.getWritePointer (channel)[j] *= gain;
    }
}

int LoopLeveller::windowFor (double periodFrames, double sampleRate, int length)
{
    const auto periods = std::max (std::floor (0.04 * sampleRate / periodFrames), 1.0);
    return std::min ((int) std::lround (periods * periodFrames), length / 4);
}
