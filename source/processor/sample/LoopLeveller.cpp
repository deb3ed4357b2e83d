#include "LoopLeveller.h"

#include <cmath>

namespace
{
    /** The mean power over all channels of the window of frames [start, start + length). */
    double meanPower (const juce::AudioBuffer<float>& loop, int start, int length)
    {
        double sum = 0.0;

        for (int channel = 0; channel < loop.getNumChannels(); ++channel)
        {
            const auto* x = loop.getReadPointer (channel, start);

            for (int i = 0; i < length; ++i)
                sum += (double) x[i] * (double) x[i];
        }

        return sum / ((double) length * loop.getNumChannels());
    }
}

double LoopLeveller::correctionAtWrapDb (const juce::AudioBuffer<float>& loop, int length, int windowLength)
{
    if (windowLength < 1 || length < windowLength || loop.getNumSamples() < length + windowLength
        || loop.getNumChannels() == 0)
        return 0.0;

    // Below this a window is taken as silence, about -200 dBFS.
    constexpr double silent = 1.0e-20;
    const auto startPower = meanPower (loop, 0, windowLength);
    const auto pastEndPower = meanPower (loop, length, windowLength);

    if (startPower < silent || pastEndPower < silent)
        return 0.0;

    return juce::jlimit (-maxCorrectionDb, maxCorrectionDb, 10.0 * std::log10 (startPower / pastEndPower));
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
