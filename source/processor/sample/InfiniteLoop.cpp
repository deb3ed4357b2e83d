#include "InfiniteLoop.h"
#include "LoopLeveller.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
    double windowEnergy (const float* mono, int start, int length)
    {
        double sum = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const auto x = (double) mono[start + i];
            sum += x * x;
        }

        return sum;
    }

    /** Normalised correlation of the windows at a and b; energyA is the first window's energy. */
    double similarity (const float* mono, int a, int b, int length, double energyA)
    {
        double cross = 0.0, energyB = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const auto x = (double) mono[a + i];
            const auto y = (double) mono[b + i];
            cross += x * y;
            energyB += y * y;
        }

        // The small constant keeps silent windows from dividing by zero.
        return cross / std::sqrt (energyA * energyB + 1.0e-12);
    }

    /** The channels summed frame by frame over the sample's real frames. */
    std::vector<float> mixToMono (const juce::AudioBuffer<float>& sample, int numFrames)
    {
        std::vector<float> mono ((size_t) numFrames, 0.0f);

        for (int channel = 0; channel < sample.getNumChannels(); ++channel)
        {
            const auto* source = sample.getReadPointer (channel);

            for (int i = 0; i < numFrames; ++i)
                mono[(size_t) i] += source[i];
        }

        return mono;
    }

    /**
        The vertex of the parabola through a peak's value and its neighbours'
        (the three similarities at lag - 1, lag and lag + 1): where between
        frames the peak lies, for a period measured to a fraction of a frame.
    */
    double peakBetweenFrames (int lag, double before, double at, double after)
    {
        const auto denominator = before - 2.0 * at + after;

        if (std::abs (denominator) <= 1.0e-12)
            return (double) lag;

        return (double) lag + juce::jlimit (-0.5, 0.5, 0.5 * (before - after) / denominator);
    }

    /**
        The period measured on the loop's first 50 ms, searched down to the
        same lowest pitch as pitch detection: past the lobe every signal has
        around lag 0, the first peak that comes within 90 % of the best one,
        climbed to its top and placed between frames. Every whole number of
        periods correlates about as well as one, so the first such peak is the
        period and not one of its multiples.
    */
    double refinePeriod (const float* mono, int numFrames, int loopStart, double rate, double period)
    {
        const auto windowLength = (int) (0.05 * rate);
        const auto lagMin = std::max ((int) (rate / 4000.0), 2);
        const auto lagMax = std::min ((int) (rate / 25.0), numFrames - windowLength - loopStart - 2);

        if (lagMax <= lagMin)
            return period;

        const auto energy = windowEnergy (mono, loopStart, windowLength);
        std::vector<double> similarities ((size_t) lagMax + 1, 0.0);

        for (int lag = 1; lag <= lagMax; ++lag)
            similarities[(size_t) lag] = similarity (mono, loopStart, loopStart + lag, windowLength, energy);

        auto firstLag = 1;

        while (firstLag < lagMax && similarities[(size_t) firstLag] > 0.0)
            ++firstLag;

        firstLag = std::max (firstLag, lagMin);

        if (firstLag >= lagMax)
            return period;

        const auto top = *std::max_element (similarities.begin() + firstLag, similarities.end());

        if (top <= 0.0)
            return period;

        auto lag = firstLag;

        while (similarities[(size_t) lag] <= 0.9 * top)
            ++lag;

        while (lag < lagMax && similarities[(size_t) lag + 1] > similarities[(size_t) lag])
            ++lag;

        if (lag <= firstLag || lag >= lagMax)
            return (double) lag;

        return peakBetweenFrames (lag, similarities[(size_t) lag - 1], similarities[(size_t) lag], similarities[(size_t) lag + 1]);
    }

    /**
        The local frequency every 10 ms over the loop: the best lag within 6 %
        either side of the period, placed between frames, so that the track
        holds the pitch to a small fraction of a cent rather than to whole frames.
    */
    std::vector<double> trackPitch (const float* mono, int numFrames, int loopStart, int bestLag,
                                    double rate, double period, int hop)
    {
        std::vector<double> track;
        const auto windowLength = (int) (0.05 * rate);
        const auto lagLo = std::max ((int) (0.94 * period), 2);
        const auto lagHi = (int) std::ceil (1.06 * period);
        const auto end = std::min (loopStart + bestLag + (int) (0.06 * rate), numFrames);
        std::vector<double> similarities ((size_t) (lagHi - lagLo + 1));

        for (int position = loopStart; position + lagHi + windowLength < end; position += hop)
        {
            const auto energy = windowEnergy (mono, position, windowLength);
            auto best = 0;

            for (int lag = lagLo; lag <= lagHi; ++lag)
            {
                const auto index = (size_t) (lag - lagLo);
                similarities[index] = similarity (mono, position, position + lag, windowLength, energy);

                if (similarities[index] > similarities[(size_t) best])
                    best = (int) index;
            }

            const auto last = (int) similarities.size() - 1;
            const auto periodLag = (best > 0 && best < last)
                                     ? peakBetweenFrames (lagLo + best, similarities[(size_t) best - 1],
                                                          similarities[(size_t) best], similarities[(size_t) best + 1])
                                     : (double) (lagLo + best);

            track.push_back (rate / periodLag);
        }

        return track;
    }

    /**
        One source position per loop frame, stepping through the sample by the
        ratio that brings the local pitch to the target (by at most 10 % either
        way), cut to a whole number of target periods.
    */
    void resampleToTarget (std::vector<double>& positions, const std::vector<double>& track,
                           int loopStart, int bestLag, double rate, int hop, double target)
    {
        const auto maxPositions = (size_t) (int) (1.5 * bestLag);
        const auto count = (int) track.size();
        auto x = (double) loopStart;

        while (x < (double) loopStart + bestLag && positions.size() < maxPositions)
        {
            positions.push_back (x);

            const auto u = (x - loopStart) / hop;
            const auto entry = u < 0.0 ? 0 : juce::jlimit (0, count - 1, (int) u);
            const auto fraction = juce::jlimit (0.0, 1.0, u - entry);
            const auto local = juce::jlimit (0.9 * target, 1.1 * target,
                                             (1.0 - fraction) * track[(size_t) entry]
                                               + fraction * track[(size_t) std::min (entry + 1, count - 1)]);
            x += target / local;
        }

        const auto targetPeriod = rate / target;
        const auto length = (int) (std::floor ((double) positions.size() / targetPeriod) * targetPeriod);
        positions.resize ((size_t) length);
    }

    void makePlainLoop (std::vector<double>& positions, int loopStart, int bestLag)
    {
        positions.clear();

        for (int j = 0; j < bestLag; ++j)
            positions.push_back ((double) (loopStart + j));
    }

    /**
        Reads the sample at each planned position, levels the result, then
        crossfades both ends and adds the guard frame.
    */
    void renderLoop (const juce::AudioBuffer<float>& sample, const InfiniteLoop::Plan& plan, double rate,
                     juce::AudioBuffer<float>& loopOut)
    {
        const auto n = sample.getNumSamples() - 1;
        const auto length = (int) plan.positions.size();
        const auto loopStart = plan.loopStart;
        const auto lastReadable = (double) (n - 2);

        // A resampled loop is levelled in its target's periods, a plain one in
        // the period the search used. What follows the loop's end reads on
        // past it, at the step the loop ended with: as much as the sample
        // still holds, up to one loop length, and never less than one window.
        const auto period = plan.targetHz.has_value() ? rate / *plan.targetHz : plan.period;
        const auto window = LoopLeveller::windowFor (period, rate, length);
        const auto lastStep = length > 1 ? plan.positions[(size_t) length - 1] - plan.positions[(size_t) length - 2] : 1.0;
        const auto positionOf = [&] (int j)
        {
            return j < length ? plan.positions[(size_t) j]
                              : plan.positions[(size_t) length - 1] + lastStep * (double) (j - length + 1);
        };
        const auto framesLeft = (int) std::floor ((lastReadable - plan.positions[(size_t) length - 1]) / lastStep);
        const auto pastEnd = std::max (window, std::min (framesLeft, length));

        loopOut.setSize (sample.getNumChannels(), length + pastEnd);

        for (int channel = 0; channel < sample.getNumChannels(); ++channel)
        {
            const auto* source = sample.getReadPointer (channel);
            auto* loop = loopOut.getWritePointer (channel);

            for (int j = 0; j < loopOut.getNumSamples(); ++j)
            {
                const auto p = std::min (positionOf (j), lastReadable);
                const auto i = (int) p;
                const auto f = (float) (p - i);
                loop[j] = (1.0f - f) * source[i] + f * source[i + 1];
            }
        }

        // Levelled before the crossfades, so that both still meet the sample's
        // own frames around the loop start.
        LoopLeveller::levelLoop (loopOut, length, window, sample.getMagnitude (0, n));
        loopOut.setSize (sample.getNumChannels(), length + 1, true);

        // At most 5 ms at each end, and never more than a quarter of the loop,
        // so that head and tail never overlap.
        const auto fadeLength = std::min (length / 4, (int) (0.005 * rate));

        for (int channel = 0; channel < sample.getNumChannels(); ++channel)
        {
            const auto* source = sample.getReadPointer (channel);
            auto* loop = loopOut.getWritePointer (channel);

            // Head: the loop starts on the sample's own frame at loopStart and
            // gives way to its own content. Tail: it ends on the frames that
            // precede loopStart, so a wrap continues as the sample itself does.
            for (int j = 0; j < fadeLength; ++j)
            {
                const auto w = (1.0f - std::cos ((float) j * 3.1415927f / (float) fadeLength)) * 0.5f;
                loop[j] = (1.0f - w) * source[std::min (loopStart + j, n - 1)] + w * loop[j];

                auto& tail = loop[length - fadeLength + j];
                tail = w * source[std::max (loopStart + j - fadeLength, 0)] + (1.0f - w) * tail;
            }

            loop[length] = loop[0];
        }
    }
}

//==============================================================================
double InfiniteLoop::nearestEqualTemperedPitch (double frequencyHz)
{
    return 440.0 * std::pow (2.0, std::round (12.0 * std::log2 (frequencyHz / 440.0)) / 12.0);
}

std::optional<InfiniteLoop::Plan> InfiniteLoop::planLoop (const juce::AudioBuffer<float>& sample, double rate, float pitchHz)
{
    const auto n = sample.getNumSamples() - 1;

    if (n < (int) (0.5 * rate))
        return {};

    const auto monoSignal = mixToMono (sample, n);
    const auto* mono = monoSignal.data();

    // Without a pitch, a 10 ms period paces the search.
    const auto hasPitch = pitchHz > 0.0f;
    auto period = hasPitch ? rate / (double) pitchHz : 0.01 * rate;
    const auto minLoop = (int) std::max (4.0 * period, 0.15 * rate);

    // Search from 40 % into the sample, or from 20 % when that leaves no room.
    const auto comparisonLength = (int) (0.08 * rate);
    const auto maxLengthFrom = [&] (int start) { return std::min (n - comparisonLength - start - 8, (int) (2.0 * rate)); };
    auto searchStart = (int) (0.4 * n);
    auto maxLength = maxLengthFrom (searchStart);

    if (maxLength <= minLoop)
    {
        searchStart = (int) (0.2 * n);
        maxLength = maxLengthFrom (searchStart);

        if (maxLength <= minLoop)
            return {};
    }

    const auto referenceEnergy = windowEnergy (mono, searchStart, comparisonLength);

    if (referenceEnergy < 1.0e-8)
        return {};

    // Coarse search over whole periods, at most about 400 candidates; the
    // earlier candidate wins a tie.
    const auto kMin = std::max ((juce::int64) std::ceil (minLoop / period), (juce::int64) 1);
    const auto kMax = std::max (kMin, (juce::int64) (maxLength / period));
    const auto kStep = std::max ((kMax - kMin) / 400, (juce::int64) 1);
    auto bestSimilarity = -2.0;
    auto bestLag = 0;

    for (auto k = kMin; k <= kMax; k += kStep)
    {
        const auto lag = std::llround ((double) k * period);

        if (searchStart + comparisonLength + lag >= n)
            break;

        const auto s = similarity (mono, searchStart, searchStart + (int) lag, comparisonLength, referenceEnergy);

        if (s > bestSimilarity)
        {
            bestSimilarity = s;
            bestLag = (int) lag;
        }
    }

    if (bestLag <= 0)
        return {};

    // Start at the first upward zero crossing within one period.
    auto loopStart = searchStart;

    for (int i = searchStart + 1; i <= searchStart + (int) period && i < n; ++i)
    {
        if (mono[i - 1] <= 0.0f && mono[i] > 0.0f)
        {
            loopStart = i;
            break;
        }
    }

    if (loopStart + bestLag + comparisonLength > n)
        bestLag = n - loopStart - comparisonLength;

    if (bestLag < minLoop)
        return {};

    Plan plan;
    plan.loopStart = loopStart;
    plan.bestLag = bestLag;

    std::vector<double> track;
    const auto hop = (int) (0.01 * rate);

    if (hasPitch)
    {
        period = refinePeriod (mono, n, loopStart, rate, period);

        // Below 100 Hz the 10 ms hop is no frame at all: no track, no target.
        if (hop > 0)
            track = trackPitch (mono, n, loopStart, bestLag, rate, period, hop);

        if (! track.empty())
            plan.targetHz = nearestEqualTemperedPitch (std::accumulate (track.begin(), track.end(), 0.0)
                                                         / (double) track.size());
    }

    plan.period = period;
    plan.positions.reserve ((size_t) bestLag + 64);

    if (plan.targetHz.has_value())
        resampleToTarget (plan.positions, track, loopStart, bestLag, rate, hop, *plan.targetHz);
    else
        makePlainLoop (plan.positions, loopStart, bestLag);

    // A resampled loop shorter than two periods or 50 ms gives way to the plain one.
    const auto minRendered = std::max ((int) (2.0 * period), (int) (0.05 * rate));

    if ((int) plan.positions.size() < minRendered)
        makePlainLoop (plan.positions, loopStart, bestLag);

    if (plan.positions.size() < 64)
        return {};

    return plan;
}

void InfiniteLoop::buildInfiniteLoop (const juce::AudioBuffer<float>& sample, double sampleRate, float pitchHz,
                                      juce::AudioBuffer<float>& loopOut, int& loopStartOut, int& loopLengthOut)
{
    loopStartOut = 0;
    loopLengthOut = 0;

    const auto plan = planLoop (sample, sampleRate, pitchHz);

    if (! plan.has_value())
        return;

    renderLoop (sample, *plan, sampleRate, loopOut);
    loopStartOut = plan->loopStart;
    loopLengthOut = (int) plan->positions.size();
}
