#include "OutputStage.h"

#include "processor/effects/FastTanh.h"
#include "processor/effects/Silence.h"

namespace
{
    float gainFromDecibels (float decibels) noexcept
    {
        return juce::Decibels::decibelsToGain (decibels);
    }

    float onePoleCoefficient (float sampleRate, float seconds) noexcept
    {
        return 1.0f - std::exp (-1.0f / (sampleRate * seconds));
    }
}

//==============================================================================
float PreampStage::driveGainFor (float amount) noexcept
{
    return gainFromDecibels (16.0f * amount);
}

float PreampStage::outputGainFor (float amount) noexcept
{
    const auto m = amount;
    return std::sin (juce::jmin (2.0f * m, 1.0f) * juce::MathConstants<float>::halfPi)
           * gainFromDecibels (2.0f * m * m - 15.9f * m - 2.5f * (1.0f - m));
}

double PreampStage::highShelfFrequencyFor (double rate) noexcept
{
    // At low host rates 12 kHz lies at or beyond Nyquist, where the shelf's
    // design has no stable solution.
    return juce::jmin (12000.0, 0.45 * rate);
}

void PreampStage::prepare (double newSampleRate, int maximumBlockSize)
{
    spec = { newSampleRate, (juce::uint32) maximumBlockSize, 2 };
    sampleRate = newSampleRate;

    updateTone (0.35f);
    lowShelf.prepare (spec);
    highShelf.prepare (spec);
    highPass.prepare (spec);

    trackerCoefficient = 1.0f - std::exp (-juce::MathConstants<float>::twoPi * 250.0f / (float) newSampleRate);
    trackerState[0] = trackerState[1] = 0.0f;

    for (auto* smoothed : { &driveGain, &outputGain })
        smoothed->reset ((int) (0.03 * newSampleRate));

    driveGain.setCurrentAndTargetValue (driveGainFor (0.35f));
    outputGain.setCurrentAndTargetValue (outputGainFor (0.35f));
}

void PreampStage::updateTone (float amount)
{
    using Coefficients = juce::dsp::IIR::ArrayCoefficients<double>;

    // Designed in double precision: at high rates the 8 Hz high-pass has its
    // poles within about 10^-4 of the unit circle. New coefficients keep the
    // filter states and allocate nothing, so this may run on the audio thread.
    lowShelf.setCoefficients (Coefficients::makeLowShelf (sampleRate, 70.0, 0.7, (double) gainFromDecibels (0.3f * amount)));
    highShelf.setCoefficients (Coefficients::makeHighShelf (sampleRate, highShelfFrequencyFor (sampleRate), 0.7,
                                                            (double) gainFromDecibels (0.4f * amount)));
    highPass.setCoefficients (Coefficients::makeHighPass (sampleRate, 8.0));
}

void PreampStage::setAmount (float amount)
{
    if (std::abs (amount - lastAmount) > 0.001f)
        updateTone (amount);

    lastAmount = amount;
    driveGain.setTargetValue (driveGainFor (amount));
    outputGain.setTargetValue (outputGainFor (amount));
}

namespace
{
    bool isSilent (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const auto* samples = buffer.getReadPointer (ch);

            for (int i = 0; i < numSamples; ++i)
                if (samples[i] != 0.0f)
                    return false;
        }

        return true;
    }
}

bool PreampStage::isAtRest() const noexcept
{
    if (driveGain.isSmoothing() || outputGain.isSmoothing()
         || ! (lowShelf.isAtRest() && highShelf.isAtRest() && highPass.isAtRest()))
        return false;

    // With denormals flushed the tracker comes to a stop a hair above zero
    // rather than at it. Silence then leaves it where it is, and the shaper
    // turns it into an exact zero, or the stage is not at rest. (Evaluated
    // in the caller's floating-point mode, the one process runs in.)
    const auto g = outputGain.getTargetValue();

    for (const auto tracker : trackerState)
    {
        if (tracker == 0.0f)
            continue;

        const auto s = tracker + trackerCoefficient * (0.0f - tracker);
        const auto y = g * (2.0f * fastTanh ((0.0f - s) * 0.5f) + fastTanh (0.7f * (s + 0.17f * s * s)) / 0.7f);

        if (s != tracker || y != 0.0f)
            return false;
    }

    return true;
}

namespace
{
    /**
        The Preamp's shaper for one sample: a 250 Hz one-pole splits the driven
        signal; the highs pass a symmetric clip, the lows an asymmetric one
        whose offset the high-pass after it removes.
    */
    inline float shape (float input, float& tracker, float trackerCoefficient, float drive, float gain) noexcept
    {
        const auto x = drive * input;
        const auto s = tracker + trackerCoefficient * (x - tracker);
        tracker = s;
        return gain * (2.0f * fastTanh ((x - s) * 0.5f) + fastTanh (0.7f * (s + 0.17f * s * s)) / 0.7f);
    }
}

void PreampStage::process (juce::AudioBuffer<float>& buffer)
{
    jassert (buffer.getNumChannels() == 2);
    const auto numSamples = buffer.getNumSamples();

    // Silence through a stage at rest: the high-pass's zero state makes every
    // output a positive zero, whatever the sign of the zeros coming in.
    if (isAtRest() && isSilent (buffer, numSamples))
    {
        buffer.clear();
        return;
    }

    // Shelves, shaper and high-pass in one pass, each frame through all four
    // with the filters' state in registers; the gains are read once while
    // they rest.
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    Filter::Stepper low (lowShelf), high (highShelf), dcBlock (highPass);
    auto trackerLeft = trackerState[0], trackerRight = trackerState[1];
    const auto c = trackerCoefficient;

    const auto run = [&] (auto&& nextGains)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto [d, g] = nextGains();
            const auto toned = high.step (low.step (Filter::makeFrame (left[i], right[i])));
            const auto shaped = Filter::makeFrame (shape (Filter::leftOf (toned), trackerLeft, c, d, g),
                                                   shape (Filter::rightOf (toned), trackerRight, c, d, g));
            const auto out = dcBlock.step (shaped);
            left[i] = Filter::leftOf (out);
            right[i] = Filter::rightOf (out);
        }
    };

    if (driveGain.isSmoothing() || outputGain.isSmoothing())
    {
        run ([this]
        {
            const auto d = driveGain.getNextValue();
            return std::pair { d, outputGain.getNextValue() };
        });
    }
    else
    {
        const auto gains = std::pair { driveGain.getTargetValue(), outputGain.getTargetValue() };
        run ([gains] { return gains; });
    }

    low.store (lowShelf);
    high.store (highShelf);
    dcBlock.store (highPass);
    // The tracker's step can vanish before the tracker does (denormals
    // flushed, or at the smallest of them); rung out, it is silence.
    trackerState[0] = Silence::snap (trackerLeft);
    trackerState[1] = Silence::snap (trackerRight);
}

//==============================================================================
void OutputLimiter::prepare (double sampleRate)
{
    gain = 1.0f;
    attackCoefficient = onePoleCoefficient ((float) sampleRate, 0.0015f);
    releaseCoefficient = onePoleCoefficient ((float) sampleRate, 0.1f);
}

float OutputLimiter::softClip (float sample) noexcept
{
    constexpr auto k = ceiling - knee;
    const auto magnitude = std::abs (sample);

    if (magnitude <= knee)
        return sample;

    return std::copysign (knee + k * std::tanh ((magnitude - knee) / k), sample);
}

bool OutputLimiter::isAtRest() const noexcept
{
    // Silence asks for a gain of 1, from below by the slow coefficient.
    return gain > 0.0f && gain <= 1.0f && gain + (1.0f - gain) * releaseCoefficient == gain;
}

void OutputLimiter::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    // A zero times a positive gain is the same zero, and the soft clip passes it.
    if (isAtRest() && isSilent (buffer, numSamples))
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto peak = juce::jmax (std::abs (left[i]), std::abs (right[i]));
        const auto target = peak > ceiling ? ceiling / peak : 1.0f;
        gain += (target - gain) * (gain > target ? attackCoefficient : releaseCoefficient);

        left[i] = softClip (left[i] * gain);
        right[i] = softClip (right[i] * gain);
    }
}

//==============================================================================
CutoffSettings CutoffSettings::fromPercent (float cutoffPercent, float sampleRate) noexcept
{
    const auto c = cutoffPercent / 100.0f;
    return { juce::jmin (0.45f * sampleRate, 40.0f * std::pow (500.0f, c)),
             0.1f + 0.25f * (1.0f - c),
             1.0f + 0.8f * (1.0f - c) };
}

//==============================================================================
float VoiceCountGain::targetFor (int soundingVoices) noexcept
{
    return 1.0f / std::sqrt ((float) juce::jmax (1, soundingVoices));
}

bool VoiceCountGain::isAtRest (int soundingVoices, float sampleRate) const noexcept
{
    const auto target = targetFor (soundingVoices);
    const auto step = gain > target ? onePoleCoefficient (sampleRate, 0.01f) : onePoleCoefficient (sampleRate, 0.15f);
    return gain + (target - gain) * step == gain;
}

void VoiceCountGain::process (juce::AudioBuffer<float>& mix, int numSamples, int soundingVoices, float sampleRate) noexcept
{
    const auto target = targetFor (soundingVoices);
    const auto fall = onePoleCoefficient (sampleRate, 0.01f);
    const auto rise = onePoleCoefficient (sampleRate, 0.15f);
    auto* left = mix.getWritePointer (0);
    auto* right = mix.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        gain += (target - gain) * (gain > target ? fall : rise);
        left[i] *= gain;
        right[i] *= gain;
    }
}
