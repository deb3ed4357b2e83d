#include "SmashCompressor.h"

namespace
{
    // Everything entering a band is raised by this much before detection, and stays raised.
    const float bandPreGain = std::pow (10.0f, 0.3f);

    constexpr float detectorOffsetDb = 2.5f;
    constexpr float kneeWidthDb = 6.0f;

    // Keeps the logarithm finite on silence (about -120 dB, far below every threshold).
    constexpr float silenceFloor = 1.0e-12f;

    // Each band's detector works with 0.3 times its stored attack and release.
    constexpr float timeScale = 0.3f;

    float detectorCoefficient (float milliseconds, double sampleRate) noexcept
    {
        const auto scaled = timeScale * milliseconds;
        return 1.0f - std::exp (-1.0f / (float) (scaled * 0.001 * sampleRate));
    }

    void copyChannels (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source,
                       int numChannels, int numSamples) noexcept
    {
        for (int channel = 0; channel < numChannels; ++channel)
            destination.copyFrom (channel, 0, source, channel, 0, numSamples);
    }
}

//==============================================================================
SmashBand::SmashBand (float thresholdDecibels, float attackMilliseconds, float releaseMilliseconds) noexcept
    : thresholdDb (thresholdDecibels), attackMs (attackMilliseconds), releaseMs (releaseMilliseconds),
      kneeStartMeanSquare (std::pow (10.0f, (thresholdDecibels - detectorOffsetDb - 0.5f * kneeWidthDb) / 10.0f))
{
}

float SmashBand::levelAboveThresholdDb() const noexcept
{
    // 10 log10 (x), through the faster base-2 logarithm.
    constexpr auto decibelsPerOctave = 3.0102999566f;
    return decibelsPerOctave * std::log2 (meanSquare + silenceFloor) + detectorOffsetDb - thresholdDb;
}

float SmashBand::gainChangeDb (float d) noexcept
{
    constexpr auto slope = -0.4285714f;     // 1 / 1.75 - 1

    if (2.0f * d > kneeWidthDb)
        return slope * d;

    if (2.0f * d > -kneeWidthDb)
        return slope * (d + kneeWidthDb * 0.5f) * (d + kneeWidthDb * 0.5f) / (2.0f * kneeWidthDb);

    return 0.0f;
}

float SmashBand::currentGain() const noexcept
{
    if (meanSquare + silenceFloor <= kneeStartMeanSquare)
        return 1.0f;

    // decibelsToGain (10^(dB / 20), nothing below -100 dB), through the faster 2^x.
    constexpr auto octavesPerDecibel = 0.1660964047f;   // log2 (10) / 20
    const auto changeDb = gainChangeDb (levelAboveThresholdDb());
    return changeDb > -100.0f ? std::exp2 (changeDb * octavesPerDecibel) : 0.0f;
}

//==============================================================================
SmashCompressor::SmashCompressor()
    : bands {{ { -21.8f, 156.0f, 364.0f },      // low, below the lower crossover
               { -23.2f, 102.0f, 282.0f },      // mid
               { -22.0f, 79.5f, 219.0f } }}     // high, above the upper crossover
{
}

void SmashCompressor::prepare (double sampleRate, int blockSize)
{
    using Type = StereoLinkwitzRiley::Type;
    spec = { sampleRate, (juce::uint32) blockSize, 2 };

    const std::pair<Type, float> settings[] { { Type::lowpass, lowCrossoverHz },
                                              { Type::highpass, lowCrossoverHz },
                                              { Type::lowpass, highCrossoverHz },
                                              { Type::highpass, highCrossoverHz },
                                              { Type::allpass, highCrossoverHz } };

    for (size_t i = 0; i < crossovers.size(); ++i)
    {
        crossovers[i].prepare (sampleRate);
        crossovers[i].setType (settings[i].first);
        crossovers[i].setCutoffFrequency (settings[i].second);
    }

    for (auto& band : bands)
    {
        band.meanSquare = 0.0f;
        band.attackCoefficient = detectorCoefficient (band.attackMs, sampleRate);
        band.releaseCoefficient = detectorCoefficient (band.releaseMs, sampleRate);
    }

    for (auto& bandBuffer : bandBuffers)
        if (bandBuffer.getNumChannels() != 2 || bandBuffer.getNumSamples() != blockSize)
            bandBuffer.setSize (2, blockSize);
}

void SmashCompressor::reset() noexcept
{
    for (auto& crossover : crossovers)
        crossover.reset();

    for (auto& band : bands)
        band.meanSquare = 0.0f;
}

void SmashCompressor::process (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    auto& [low, mid, high] = bandBuffers;

    for (auto& bandBuffer : bandBuffers)
    {
        // Grows only when a block is longer than every one before it.
        if (bandBuffer.getNumChannels() != 2 || bandBuffer.getNumSamples() != numSamples)
            bandBuffer.setSize (2, numSamples, false, false, true);

        copyChannels (bandBuffer, buffer, numChannels, numSamples);
    }

    // Low: LP 98.3, then AP 1660 to match the phase of the two bands above.
    // Mid: HP 98.3, LP 1660. High: HP 98.3, HP 1660. With equal gains the
    // three add up to an all-pass of the input.
    StereoLinkwitzRiley::processTogether (crossovers[0], low, crossovers[1], mid, numSamples);
    copyChannels (high, mid, numChannels, numSamples);
    StereoLinkwitzRiley::processTogether (crossovers[2], mid, crossovers[3], high, numSamples);
    crossovers[4].process (low, numSamples);

    buffer.clear();

    for (size_t b = 0; b < bands.size(); ++b)
    {
        computeBandGain (bands[b], bandBuffers[b], numSamples, numChannels);

        for (int channel = 0; channel < numChannels; ++channel)
            buffer.addFrom (channel, 0, bandBuffers[b], channel, 0, numSamples);
    }
}

void SmashCompressor::computeBandGain (SmashBand& band, juce::AudioBuffer<float>& bandBuffer,
                                       int numSamples, int numChannels) noexcept
{
    auto* const* channels = bandBuffer.getArrayOfWritePointers();
    const auto channelShare = 1.0f / (float) numChannels;

    for (int i = 0; i < numSamples; ++i)
    {
        auto sumOfSquares = 0.0f;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            channels[ch][i] *= bandPreGain;
            sumOfSquares += channels[ch][i] * channels[ch][i];
        }

        const auto ms = sumOfSquares * channelShare;
        band.meanSquare += (ms - band.meanSquare) * (ms > band.meanSquare ? band.attackCoefficient
                                                                          : band.releaseCoefficient);

        const auto gain = band.currentGain();

        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] *= gain;
    }
}
