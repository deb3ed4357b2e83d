#include "SmashCompressor.h"

#include "Silence.h"

#include <algorithm>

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
}

//==============================================================================
SmashBand::SmashBand (float thresholdDecibels, float attackMilliseconds, float releaseMilliseconds) noexcept
    : thresholdDb (thresholdDecibels), attackMs (attackMilliseconds), releaseMs (releaseMilliseconds),
      kneeStartMeanSquare (std::pow (10.0f, (thresholdDecibels - detectorOffsetDb - 0.5f * kneeWidthDb) / 10.0f))
{
}

float SmashBand::levelAboveThresholdDb (float detectedMeanSquare) const noexcept
{
    // 10 log10 (x), through the faster base-2 logarithm.
    constexpr auto decibelsPerOctave = 3.0102999566f;
    return decibelsPerOctave * std::log2 (detectedMeanSquare + silenceFloor) + detectorOffsetDb - thresholdDb;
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

float SmashBand::gainFor (float detectedMeanSquare) const noexcept
{
    if (detectedMeanSquare + silenceFloor <= kneeStartMeanSquare)
        return 1.0f;

    // decibelsToGain (10^(dB / 20), nothing below -100 dB), through the faster 2^x.
    constexpr auto octavesPerDecibel = 0.1660964047f;   // log2 (10) / 20
    const auto changeDb = gainChangeDb (levelAboveThresholdDb (detectedMeanSquare));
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
    crossover.prepare (sampleRate, lowCrossoverHz, highCrossoverHz);

    for (auto& band : bands)
    {
        band.meanSquare = 0.0f;
        band.lastGain = 1.0f;
        band.attackCoefficient = detectorCoefficient (band.attackMs, sampleRate);
        band.releaseCoefficient = detectorCoefficient (band.releaseMs, sampleRate);
    }

    for (auto& bandBuffer : bandBuffers)
        if (bandBuffer.getNumChannels() != 2 || bandBuffer.getNumSamples() != blockSize)
            bandBuffer.setSize (2, blockSize);
}

void SmashCompressor::reset() noexcept
{
    crossover.reset();

    for (auto& band : bands)
    {
        band.meanSquare = 0.0f;
        band.lastGain = 1.0f;
    }
}

bool SmashCompressor::isAtRest() const noexcept
{
    return crossover.isClear()
        && std::all_of (bands.begin(), bands.end(), [] (const SmashBand& b) { return b.meanSquare == 0.0f && b.lastGain == 1.0f; });
}

void SmashCompressor::process (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);

    for (auto& bandBuffer : bandBuffers)
        if (bandBuffer.getNumChannels() != 2 || bandBuffer.getNumSamples() != numSamples)
            bandBuffer.setSize (2, numSamples, false, false, true);   // grows only past every earlier block

    // Low: LP 98.3, then AP 1660 to match the phase of the two bands above.
    // Mid: HP 98.3, LP 1660. High: HP 98.3, HP 1660. With equal gains the
    // three add up to an all-pass of the input.
    crossover.process (buffer.getReadPointer (0), buffer.getReadPointer (numChannels - 1),
                       bandBuffers[0].getArrayOfWritePointers(), bandBuffers[1].getArrayOfWritePointers(),
                       bandBuffers[2].getArrayOfWritePointers(), numSamples);

    for (size_t b = 0; b < bands.size(); ++b)
        computeBandGain (bands[b], bandBuffers[b], numSamples, numChannels);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* out = buffer.getWritePointer (channel);
        const auto* low = bandBuffers[0].getReadPointer (channel);
        const auto* mid = bandBuffers[1].getReadPointer (channel);
        const auto* high = bandBuffers[2].getReadPointer (channel);

        for (int i = 0; i < numSamples; ++i)
            out[i] = ((0.0f + low[i]) + mid[i]) + high[i];
    }
}

namespace
{
    template <int numChannels>
    void applyBandGain (SmashBand& band, float* const* channels, int numSamples, int gainInterval) noexcept
    {
        // Largest departure of the middle gain from the line between the ends
        // (relative) for which the line stands in for the gains: 0.01 dB.
        constexpr auto straightEnough = 1.0e-3f;

        constexpr auto channelShare = 1.0f / (float) numChannels;
        auto meanSquare = band.meanSquare;
        auto gain = band.lastGain;
        float detected[SmashCompressor::gainInterval];

        for (int start = 0; start < numSamples; start += gainInterval)
        {
            const auto length = juce::jmin (gainInterval, numSamples - start);

            for (int k = 0; k < length; ++k)
            {
                auto sumOfSquares = 0.0f;

                for (int ch = 0; ch < numChannels; ++ch)
                {
                    auto& sample = channels[ch][start + k];
                    sample *= bandPreGain;
                    sumOfSquares += sample * sample;
                }

                const auto ms = sumOfSquares * channelShare;
                meanSquare += (ms - meanSquare) * (ms > meanSquare ? band.attackCoefficient : band.releaseCoefficient);
                detected[k] = meanSquare;
            }

            const auto endGain = band.gainFor (meanSquare);

            if (endGain == gain && (endGain == 1.0f || band.gainFor (detected[length / 2]) == gain))
            {
                if (gain != 1.0f)
                    for (int ch = 0; ch < numChannels; ++ch)
                        juce::FloatVectorOperations::multiply (channels[ch] + start, gain, length);
            }
            else
            {
                const auto step = (endGain - gain) / (float) length;
                const auto middle = length / 2;
                const auto onLine = gain + step * (float) (middle + 1);
                const auto straight = length < 3 || std::abs (band.gainFor (detected[middle]) - onLine) <= straightEnough * endGain;

                for (int k = 0; k < length; ++k)
                {
                    // exact at the end of the stretch
                    const auto g = k + 1 == length ? endGain
                                 : straight ? gain + step * (float) (k + 1)
                                            : band.gainFor (detected[k]);

                    for (int ch = 0; ch < numChannels; ++ch)
                        channels[ch][start + k] *= g;
                }
            }

            gain = endGain;
        }

        // A detector that has fallen below -160 dB is at silence: with
        // denormals flushed it would otherwise stop a hair above zero.
        band.meanSquare = meanSquare < Silence::floor * Silence::floor ? 0.0f : meanSquare;
        band.lastGain = gain;
    }
}

void SmashCompressor::computeBandGain (SmashBand& band, juce::AudioBuffer<float>& bandBuffer,
                                       int numSamples, int numChannels) noexcept
{
    if (numChannels >= 2)
        applyBandGain<2> (band, bandBuffer.getArrayOfWritePointers(), numSamples, gainInterval);
    else
        applyBandGain<1> (band, bandBuffer.getArrayOfWritePointers(), numSamples, gainInterval);
}
