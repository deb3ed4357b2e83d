/*
 * Helpers behind EffectRunner::run. prepare settles an effect's fade at on or off. keepDryCopy
 * saves the mix before the effect runs, and crossfadeWithDry then blends that copy with the
 * processed mix sample by sample along the fade.
 */
#include "EffectRunner.h"

void EffectRunner::prepare (juce::SmoothedValue<float>& fade, bool& needsReset, bool on, double sampleRate)
{
    // A 30 ms fade is 1440 samples at 48 kHz.
    fade.reset ((int) (fadeSeconds * sampleRate));
    fade.setCurrentAndTargetValue (on ? 1.0f : 0.0f);
    // An effect that starts out off is cleared before it is first heard.
    needsReset = ! on;
}

void EffectRunner::keepDryCopy (const juce::AudioBuffer<float>& mix, juce::AudioBuffer<float>& dry)
{
    const auto numSamples = mix.getNumSamples();

    // Grows only when a block is longer than every one before it.
    dry.setSize (2, numSamples, false, false, true);

    for (int channel = 0; channel < 2; ++channel)
        dry.copyFrom (channel, 0, mix, channel, 0, numSamples);
}

void EffectRunner::crossfadeWithDry (juce::SmoothedValue<float>& fade, juce::AudioBuffer<float>& mix,
                                     const juce::AudioBuffer<float>& dry) noexcept
{
    auto* left = mix.getWritePointer (0);
    auto* right = mix.getWritePointer (1);
    const auto* dryLeft = dry.getReadPointer (0);
    const auto* dryRight = dry.getReadPointer (1);

    for (int i = 0; i < mix.getNumSamples(); ++i)
    {
        const auto f = fade.getNextValue();
        // A fade value of 0 gives the dry copy and 1 the processed mix; in between it blends
        // linearly.
        left[i] = (1.0f - f) * dryLeft[i] + f * left[i];
        right[i] = (1.0f - f) * dryRight[i] + f * right[i];
    }
}
