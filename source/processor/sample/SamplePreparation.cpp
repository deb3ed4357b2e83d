#include "SamplePreparation.h"

#include <cmath>
#include <vector>

namespace
{
    /** The largest absolute value of any channel over the sample's real frames. */
    float findPeak (const juce::AudioBuffer<float>& sample, int numFrames)
    {
        auto peak = 0.0f;

        for (int channel = 0; channel < sample.getNumChannels(); ++channel)
            peak = std::max (peak, sample.getMagnitude (channel, 0, numFrames));

        return peak;
    }
}

juce::AudioBuffer<float> SamplePreparation::createBuiltInSample()
{
    juce::AudioBuffer<float> sample (1, builtInSampleFrames);
    auto* data = sample.getWritePointer (0);

    for (int i = 0; i < builtInSampleFrames; ++i)
    {
        const auto t = (double) i / builtInSampleRate;
        data[i] = (float) ((0.35 * std::sin (3287.683815751027 * t)
                            + std::sin (1643.8419078755135 * t)
                            + 0.12 * std::sin (4931.525723626541 * t))
                           * 0.3 * std::exp (-3.0 * t));
    }

    return sample;
}

void SamplePreparation::repairNearSilentChannel (juce::AudioBuffer<float>& sample)
{
    if (sample.getNumChannels() < 2)
        return;

    const auto frames = sample.getNumSamples();
    const auto rms0 = sample.getRMSLevel (0, 0, frames);
    const auto rms1 = sample.getRMSLevel (1, 0, frames);
    const auto louder = rms1 > rms0 ? 1 : 0;
    const auto loud = std::max (rms0, rms1);
    const auto quiet = std::min (rms0, rms1);

    if (! (loud > 0.0f && 0.001f * loud > quiet))
        return;

    for (int channel = 0; channel < sample.getNumChannels(); ++channel)
        if (channel != louder)
            sample.copyFrom (channel, 0, sample, louder, 0, frames);
}

void SamplePreparation::normaliseSampleLevel (juce::AudioBuffer<float>& sample, double sampleRate)
{
    const auto n = sample.getNumSamples() - 1;
    const auto channels = sample.getNumChannels();

    if (n < 1 || channels == 0)
        return;

    const auto peak = findPeak (sample, n);

    if (peak < 1.0e-5f)
        return;

    const auto window = std::max ((int) (0.05 * sampleRate), 64);

    if (window > n)
        return;

    // The loudest 50 ms, in windows that overlap by half; the first is always
    // taken. Compared as start <= n - window, so that no sum of frame numbers
    // can pass the largest int.
    auto maxRms = 0.0f;

    for (int start = 0; start <= n - window; start += window / 2)
    {
        double sum = 0.0;

        for (int channel = 0; channel < channels; ++channel)
        {
            const auto* data = sample.getReadPointer (channel, start);

            for (int i = 0; i < window; ++i)
                sum += (double) data[i] * (double) data[i];
        }

        maxRms = std::max (maxRms, (float) std::sqrt (sum / ((double) channels * window)));
    }

    if (maxRms < 1.0e-6f)
        return;

    const auto peakTarget = (float) std::pow (10.0, -0.3);   // -6 dBFS
    const auto rmsLimit = (float) std::pow (10.0, -0.7);     // -14 dBFS
    sample.applyGain (std::min (peakTarget / peak, rmsLimit / maxRms));
}

float SamplePreparation::detectPitch (const juce::AudioBuffer<float>& sample, double sampleRate)
{
    // The window's size and place come from the whole buffer, guard frame included.
    const auto length = sample.getNumSamples();
    const auto windowLength = std::min (length / 2, 16384);

    if (windowLength < 2048)
        return 0.0f;

    const auto start = std::max (std::min (length / 4, length - windowLength - 1), 0);

    std::vector<float> w ((size_t) windowLength, 0.0f);

    for (int channel = 0; channel < sample.getNumChannels(); ++channel)
    {
        const auto* data = sample.getReadPointer (channel, start);

        for (int i = 0; i < windowLength; ++i)
            w[(size_t) i] += data[i];
    }

    auto sum = 0.0f;

    for (auto x : w)
        sum += x;

    const auto mean = sum / (float) windowLength;

    for (auto& x : w)
        x -= mean;

    // 25 Hz to 4000 Hz where the window allows. The correlation is taken
    // from lag 1 on, so that the zero-lag lobe can be skipped even where the
    // period is shorter than the shortest lag searched.
    const auto minLag = std::max ((int) (sampleRate / 4000.0), 2);
    const auto maxLag = std::min ((int) (sampleRate / 25.0), windowLength / 2);

    if (maxLag <= minLag)
        return 0.0f;

    // Every lag compares the same M frames.
    const auto compared = windowLength - maxLag;
    double energy0 = 0.0;

    for (int i = 0; i < compared; ++i)
        energy0 += (double) w[(size_t) i] * (double) w[(size_t) i];

    if (energy0 < 1.0e-9)
        return 0.0f;

    std::vector<float> r ((size_t) maxLag + 1, 0.0f);

    for (int lag = 1; lag <= maxLag; ++lag)
    {
        double cross = 0.0, energyLag = 0.0;
        const auto* shifted = w.data() + lag;

        for (int i = 0; i < compared; ++i)
        {
            cross += (double) w[(size_t) i] * (double) shifted[i];
            energyLag += (double) shifted[i] * (double) shifted[i];
        }

        r[(size_t) lag] = (float) (cross / std::sqrt (energy0 * energyLag + 1.0e-12));
    }

    // Skip the first positive lobe: the signal correlating with itself at short lags.
    auto firstLag = 1;

    while (firstLag < maxLag && r[(size_t) firstLag] > 0.0f)
        ++firstLag;

    if (firstLag == maxLag)
        firstLag = 1;

    firstLag = std::max (firstLag, minLag);

    auto top = firstLag;

    for (int lag = firstLag + 1; lag <= maxLag; ++lag)
        if (r[(size_t) lag] > r[(size_t) top])
            top = lag;

    if (r[(size_t) top] < 0.5f)
        return 0.0f;

    // Every whole number of periods correlates about as well as one, a pure
    // tone's almost equally: the period is the first peak that comes within
    // 88 % of the best, climbed to its top.
    auto period = firstLag;

    while (r[(size_t) period] <= 0.88f * r[(size_t) top])
        ++period;

    while (period < maxLag && r[(size_t) period + 1] > r[(size_t) period])
        ++period;

    // The vertex of the parabola through the period's lag and its neighbours.
    auto lag = (float) period;

    if (firstLag < period && period < maxLag)
    {
        const auto a = r[(size_t) period - 1], b = r[(size_t) period], c = r[(size_t) period + 1];
        const auto den = a - 2.0f * b + c;

        if (std::abs (den) > 1.0e-9f)
            lag = (float) period + 0.5f * (a - c) / den;
    }

    return (float) (sampleRate / (double) lag);
}

int SamplePreparation::findSampleStart (const juce::AudioBuffer<float>& sample, double sampleRate)
{
    const auto n = sample.getNumSamples() - 1;

    if (n < 1 || sample.getNumChannels() == 0)
        return 0;

    const auto peak = findPeak (sample, n);

    if (peak <= 0.0f)
        return 0;

    const auto threshold = (float) std::pow (10.0, -2.5) * peak;   // 50 dB below the peak

    // The first frame at which any channel rises above the threshold: each
    // channel is scanned only up to the earliest onset found so far.
    auto onset = n;

    for (int channel = 0; channel < sample.getNumChannels(); ++channel)
    {
        const auto* data = sample.getReadPointer (channel);

        for (int i = 0; i < onset; ++i)
        {
            if (std::abs (data[i]) > threshold)
            {
                onset = i;
                break;
            }
        }
    }

    if (onset == n)
        return 0;

    return std::max (onset - (int) (0.001 * sampleRate), 0);
}
