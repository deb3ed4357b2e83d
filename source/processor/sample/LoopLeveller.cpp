#include "LoopLeveller.h"

#include <algorithm>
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
        The largest part of the correction that keeps every window
        of the loop within the range of level that the loop as read spans,
        with the window past its end, give or take the tolerance (the given
        one for a raise, always the tight one for a cut). Where the
        level moves within the loop rather than drifting across it, its two
        ends say little about the drift, and the full correction would make
        the loop louder or quieter than the sample ever is.

        A window is taken to move by the gain at its first frame. A fade
        falls within every window too, so the loop's first window as read
        stands below the level the loop starts at, where the levelled loop
        stays: measured this way, every window of an exponential fade levels
        to exactly the first window's level, however steep the fade.
    */
    double limitToOwnRange (const std::vector<double>& power, int length, int windowLength, double correctionDb,
                            double raiseToleranceDb)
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
        auto limited = correctionDb;

        for (const auto& window : windows)
        {
            if (window.start == 0 || window.start > length - windowLength)
                continue;

            const auto toLimitDb = correctionDb > 0.0 ? loudest + raiseToleranceDb - window.levelDb
                                                      : quietest - LoopLeveller::rangeToleranceDb - window.levelDb;
            const auto bound = toLimitDb * (double) length / (double) window.start;
            limited = correctionDb > 0.0 ? std::min (limited, bound) : std::max (limited, bound);
        }

        return limited;
    }

    /** The drift across the loop and how far its windows can be trusted to have measured it. */
    struct Drift
    {
        double db = 0.0;            // how much louder the loop's first stretch is than the one past its end
        double toleranceDb = 0.0;   // how far a raise may take the loop past its own range, and the ends stray from the drift
    };

    /**
        Compares the loop's first stretch with the stretch of the same length
        just past its end, then window by window: the windows' own drifts
        scatter about the whole stretch's by the fade's unevenness where the
        loop fades, and by tens of dB where its two stretches hold different
        parts of repeating hits. A long stretch whose windows agree earns the
        wide tolerance; one window, or windows that disagree, keep it tight.
    */
    Drift measureDrift (const std::vector<double>& power, int length, int windowLength, int stretch)
    {
        Drift drift;
        drift.db = juce::jlimit (-LoopLeveller::maxCorrectionDb, LoopLeveller::maxCorrectionDb,
                                 10.0 * std::log10 (windowPower (power, 0, stretch) / windowPower (power, length, stretch)));

        auto squares = 0.0;
        auto windows = 0;

        for (int start = 0; start + windowLength <= stretch; start += windowLength)
        {
            const auto first = windowPower (power, start, windowLength);
            const auto pastEnd = windowPower (power, length + start, windowLength);

            if (first >= silentPower && pastEnd >= silentPower)
            {
                squares += juce::square (10.0 * std::log10 (first / pastEnd) - drift.db);
                ++windows;
            }
        }

        const auto standardErrorDb = windows > 0 ? std::sqrt (squares) / (double) windows : 0.0;
        const auto byLength = juce::jlimit (0.0, 1.0, (double) (windows - 1) / (double) (LoopLeveller::trustedStretchWindows - 1));
        const auto byAgreement = juce::jlimit (0.0, 1.0, 2.0 - standardErrorDb / LoopLeveller::trustedStandardErrorDb);
        drift.toleranceDb = LoopLeveller::rangeToleranceDb
                          + std::min (byLength, byAgreement) * (LoopLeveller::trustedRangeToleranceDb - LoopLeveller::rangeToleranceDb);
        return drift;
    }

    /**
        The largest part of a raise that keeps every frame of the loop under
        the sample's peak, give or take the tight tolerance: a frame at j moves
        by the correction times j / length. A loop that holds the sample's
        loudest frames near its start can still be raised at its end.
    */
    double limitToCeiling (const juce::AudioBuffer<float>& loop, int length, double correctionDb, float samplePeak)
    {
        if (correctionDb <= 0.0 || ! std::isfinite (samplePeak))
            return correctionDb;

        const auto ceiling = (double) samplePeak * juce::Decibels::decibelsToGain (LoopLeveller::rangeToleranceDb);

        // No frame gets more than the wrap's gain, so only frames that gain
        // would take over the ceiling need their own bound.
        auto wrapGain = juce::Decibels::decibelsToGain (correctionDb);

        for (int channel = 0; channel < loop.getNumChannels(); ++channel)
        {
            const auto* x = loop.getReadPointer (channel);

            for (int j = 1; j < length; ++j)
            {
                const auto magnitude = (double) std::abs (x[j]);

                if (magnitude * wrapGain > ceiling)
                {
                    const auto roomDb = std::max (0.0, juce::Decibels::gainToDecibels (ceiling / magnitude));
                    const auto bound = roomDb * (double) length / (double) j;

                    if (bound < correctionDb)
                    {
                        correctionDb = bound;
                        wrapGain = juce::Decibels::decibelsToGain (correctionDb);
                    }
                }
            }
        }

        return correctionDb;
    }
}

double LoopLeveller::correctionAtWrapDb (const juce::AudioBuffer<float>& loop, int length, int windowLength, float peakCeiling)
{
    if (windowLength < 1 || length < windowLength || loop.getNumChannels() == 0)
        return 0.0;

    // As many whole windows past the end as the buffer holds, up to the loop's length.
    const auto stretch = std::min (loop.getNumSamples() - length, length) / windowLength * windowLength;

    if (stretch < windowLength)
        return 0.0;

    const auto power = framePowers (loop, length + stretch);
    const auto startPower = windowPower (power, 0, windowLength);
    const auto pastEndPower = windowPower (power, length, windowLength);

    // Sound in both end windows means sound in both stretches as well.
    if (startPower < silentPower || pastEndPower < silentPower)
        return 0.0;

    // The two end windows are what meet at the wrap; they lie off the drift
    // by the sound's own unevenness, which the correction follows as far as
    // the drift's tolerance allows.
    const auto drift = measureDrift (power, length, windowLength, stretch);
    const auto endsDb = juce::jlimit (drift.db - drift.toleranceDb, drift.db + drift.toleranceDb,
                                      10.0 * std::log10 (startPower / pastEndPower));
    const auto correctionDb = juce::jlimit (-maxCorrectionDb, maxCorrectionDb, endsDb);

    return limitToCeiling (loop, length, limitToOwnRange (power, length, windowLength, correctionDb, drift.toleranceDb), peakCeiling);
}

void LoopLeveller::levelLoop (juce::AudioBuffer<float>& loop, int length, int windowLength, float peakCeiling)
{
    const auto atWrapDb = correctionAtWrapDb (loop, length, windowLength, peakCeiling);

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
