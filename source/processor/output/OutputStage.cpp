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
    const juce::dsp::ProcessSpec spec { newSampleRate, (juce::uint32) maximumBlockSize, 2 };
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
    bool isZeroOfEitherSign (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            if (! Silence::isZeroOfEitherSign (buffer.getReadPointer (ch), numSamples))
                return false;

        return true;
    }

    /**
        The Preamp's shaper for one sample of one channel: a 250 Hz one-pole
        (its state t) splits the driven signal; the highs pass a symmetric
        clip, the lows an asymmetric one whose offset the high-pass after it
        removes.
    */
    inline float shapeSample (float input, float& t, float coefficient, float drive, float gain) noexcept
    {
        const auto x = drive * input;
        const auto s = t + coefficient * (x - t);
        t = s;
        return gain * (2.0f * fastTanh ((x - s) * 0.5f) + fastTanh (0.7f * (s + 0.17f * s * s)) / 0.7f);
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

        auto s = tracker;
        const auto y = shapeSample (0.0f, s, trackerCoefficient, 1.0f, g);

        if (s != tracker || y != 0.0f)
            return false;
    }

    return true;
}

namespace
{
    /** The Preamp's shaper (see shapeSample) for both channels. */
    class StereoShaper
    {
    public:
        using Frame = StereoBiquad::Frame;

        StereoShaper (const float (&trackers)[2], float trackerCoefficient) noexcept
           #if VELLUMBRA_BIQUAD_SSE && VELLUMBRA_FAST_TANH_SSE
            : tracker (_mm_setr_ps (trackers[0], trackers[1], 0.0f, 0.0f)),
              coefficient (_mm_set1_ps (trackerCoefficient))
           #else
            : tracker { trackers[0], trackers[1] }, coefficient (trackerCoefficient)
           #endif
        {
        }

        Frame shape (Frame input, float drive, float gain) noexcept
        {
           #if VELLUMBRA_BIQUAD_SSE && VELLUMBRA_FAST_TANH_SSE
            // Left and right in lanes 0 and 1; the four tanh in one call.
            const auto x = _mm_mul_ps (_mm_set1_ps (drive), input);
            const auto s = _mm_add_ps (tracker, _mm_mul_ps (coefficient, _mm_sub_ps (x, tracker)));
            tracker = s;
            const auto highs = _mm_mul_ps (_mm_sub_ps (x, s), _mm_set1_ps (0.5f));
            const auto lows = _mm_mul_ps (_mm_set1_ps (0.7f), _mm_add_ps (s, _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (0.17f), s), s)));
            const auto clipped = fastTanh (_mm_movelh_ps (highs, lows));
            const auto sum = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (2.0f), clipped),
                                         _mm_div_ps (_mm_movehl_ps (clipped, clipped), _mm_set1_ps (0.7f)));
            return _mm_mul_ps (_mm_set1_ps (gain), sum);
           #else
            return StereoBiquad::makeFrame (shapeSample (StereoBiquad::leftOf (input), tracker[0], coefficient, drive, gain),
                                            shapeSample (StereoBiquad::rightOf (input), tracker[1], coefficient, drive, gain));
           #endif
        }

        void store (float (&trackers)[2]) const noexcept
        {
           #if VELLUMBRA_BIQUAD_SSE && VELLUMBRA_FAST_TANH_SSE
            trackers[0] = _mm_cvtss_f32 (tracker);
            trackers[1] = _mm_cvtss_f32 (_mm_shuffle_ps (tracker, tracker, _MM_SHUFFLE (1, 1, 1, 1)));
           #else
            trackers[0] = tracker[0];
            trackers[1] = tracker[1];
           #endif
        }

    private:
       #if VELLUMBRA_BIQUAD_SSE && VELLUMBRA_FAST_TANH_SSE
        __m128 tracker, coefficient;
       #else
        float tracker[2];
        float coefficient;
       #endif
    };
}

void PreampStage::process (juce::AudioBuffer<float>& buffer)
{
    jassert (buffer.getNumChannels() == 2);
    const auto numSamples = buffer.getNumSamples();

    // Silence through a stage at rest: the high-pass's zero state makes every
    // output a positive zero, whatever the sign of the zeros coming in.
    if (isAtRest() && isZeroOfEitherSign (buffer, numSamples))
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
    StereoShaper shaper (trackerState, trackerCoefficient);

    const auto run = [&] (auto&& nextGains)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto [d, g] = nextGains();
            const auto toned = high.step (low.step (Filter::makeFrame (left[i], right[i])));
            const auto out = dcBlock.step (shaper.shape (toned, d, g));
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
    shaper.store (trackerState);

    // The tracker's step can vanish before the tracker does (denormals
    // flushed, or at the smallest of them); rung out, it is silence.
    for (auto& tracker : trackerState)
        tracker = Silence::snap (tracker);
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
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    if (isAtRest())
    {
        // While no peak passes the ceiling the resting gain holds, so the
        // block is only scaled; and while nothing then passes the knee the
        // soft clip leaves it as it is. (Scaling by a positive gain keeps the
        // order of magnitudes, so the largest tells for all.)
        const auto peak = juce::jmax (buffer.getMagnitude (0, 0, numSamples), buffer.getMagnitude (1, 0, numSamples));

        if (peak <= ceiling && peak * gain <= knee)
        {
            // Silence times a positive gain is the same silence.
            if (peak > 0.0f)
            {
                juce::FloatVectorOperations::multiply (left, gain, numSamples);
                juce::FloatVectorOperations::multiply (right, gain, numSamples);
            }

            return;
        }
    }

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
    auto i = 0;

    for (; i < numSamples; ++i)
    {
        const auto next = gain + (target - gain) * (gain > target ? fall : rise);

        // Once a step leaves the gain where it is, it stays there for the
        // rest of the block: the remainder is one constant scaling.
        if (next == gain)
            break;

        gain = next;
        left[i] *= gain;
        right[i] *= gain;
    }

    if (i < numSamples)
    {
        juce::FloatVectorOperations::multiply (left + i, gain, numSamples - i);
        juce::FloatVectorOperations::multiply (right + i, gain, numSamples - i);
    }
}
