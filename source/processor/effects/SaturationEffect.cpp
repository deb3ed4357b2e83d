#include "SaturationEffect.h"

#include "FastTanh.h"
#include "Silence.h"

namespace
{
    float driveGainFor (float driveDb) noexcept     { return juce::Decibels::decibelsToGain (driveDb); }
    float makeupGainFor (float driveDb) noexcept    { return juce::Decibels::decibelsToGain (-0.64f * driveDb); }

    // The bias makes the curve asymmetric (it tops out at +1.1022 and -0.9152);
    // the offset cancels the bias at zero input, exactly (the curve is odd, so
    // zero comes out as zero, not as a resting offset of a few millionths),
    // and the scale brings the slope at zero back to the drive gain.
    constexpr float bias = 0.093f;
    const float offset = fastTanh (bias);
    constexpr float slopeCorrection = 1.0087f;
}

void SaturationEffect::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    splitState[0] = splitState[1] = 0.0f;

    const auto rampSamples = (int) (0.02 * newSampleRate);
    const std::pair<juce::SmoothedValue<float>*, float> startValues[] { { &driveGain, driveGainFor (6.0f) },
                                                                        { &makeupGain, makeupGainFor (6.0f) },
                                                                        { &toneAmount, 0.0f },
                                                                        { &wetMix, 1.0f } };
    for (auto [smoothed, value] : startValues)
    {
        smoothed->reset (rampSamples);
        smoothed->setCurrentAndTargetValue (value);
    }
}

void SaturationEffect::reset() noexcept
{
    splitState[0] = splitState[1] = 0.0f;
}

void SaturationEffect::setParameters (float driveDb, float tonePercent, float mixPercent) noexcept
{
    driveGain.setTargetValue (driveGainFor (driveDb));
    makeupGain.setTargetValue (makeupGainFor (driveDb));
    toneAmount.setTargetValue (tonePercent / 100.0f);
    wetMix.setTargetValue (mixPercent / 100.0f);
}

void SaturationEffect::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto a = std::exp (-juce::MathConstants<float>::twoPi * 800.0f / (float) sampleRate);
    const auto numChannels = buffer.getNumChannels();
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto d = driveGain.getNextValue();
        const auto k = makeupGain.getNextValue();
        const auto t = toneAmount.getNextValue();
        const auto w = wetMix.getNextValue();

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto x = channels[ch][i];
            const auto shaped = (fastTanh (d * x - bias) + offset) * slopeCorrection * k;

            // An 800 Hz one-pole splits the shaped signal; the tone tilts the
            // two parts against each other (neutral at 0).
            auto& split = splitState[juce::jmin (ch, 1)];
            split += (shaped - split) * (1.0f - a);
            const auto low = split;
            const auto high = shaped - low;

            channels[ch][i] = (high * (1.0f + 0.7f * t) + low * (1.0f - 0.7f * t)) * w + x * (1.0f - w);
        }
    }

    // With denormals flushed, the one-pole's step can vanish before its state does.
    for (auto& split : splitState)
        split = Silence::snap (split);
}

bool SaturationEffect::isAtRest() const noexcept
{
    return splitState[0] == 0.0f && splitState[1] == 0.0f
        && ! (driveGain.isSmoothing() || makeupGain.isSmoothing() || toneAmount.isSmoothing() || wetMix.isSmoothing());
}
