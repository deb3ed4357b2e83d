#include "WobbleEffect.h"

#include "SinePhasor.h"
#include "TempoSync.h"

double WobbleEffect::syncedRateHz (int index, double bpm) noexcept
{
    return juce::jlimit (minimumRateHz, maximumRateHz, divisionRateHz (index, bpm));
}

void WobbleEffect::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    line.allocate (8 + (int) (0.1 * newSampleRate));
    lfoPhase = 0.0f;
    smoothedDelay = -1.0f;

    for (auto* smoothed : { &rate, &depth })
        smoothed->reset ((int) (0.05 * newSampleRate));

    rate.setCurrentAndTargetValue (2.0f);
    depth.setCurrentAndTargetValue (0.5f);

    onsetEnvelope = 1.0f;
    onsetDelayMs = 0.0f;
    onsetCountdown = 0;
}

void WobbleEffect::reset() noexcept
{
    line.clear();
    smoothedDelay = -1.0f;
}

void WobbleEffect::setParameters (float rateHz, float depthPercent, float onsetDelayMilliseconds) noexcept
{
    rate.setTargetValue (rateHz);
    depth.setTargetValue (depthPercent * 0.01f);
    onsetDelayMs = onsetDelayMilliseconds;
}

void WobbleEffect::restartOnset() noexcept
{
    onsetCountdown = onsetDelayMs >= minimumOnsetDelayMs ? (int) (onsetDelayMs * 0.001f * (float) sampleRate) : 0;
}

WobbleEffect::BlockConstants WobbleEffect::blockConstants() const noexcept
{
    const auto fs = (float) sampleRate;
    return { fs,
             1.0f - std::exp (-1.0f / (0.003f * fs)),
             1.0f - std::exp (-1.0f / (0.2f * fs)),
             1.0f - std::exp (-1.0f / (0.025f * fs)),
             0.003f * fs };
}

inline float WobbleEffect::nextDelay (const BlockConstants& k, float r, float dp, float sine) noexcept
{
    if (onsetCountdown > 0)
    {
        --onsetCountdown;
        onsetEnvelope += (0.0f - onsetEnvelope) * k.onsetFall;
    }
    else
    {
        onsetEnvelope += (1.0f - onsetEnvelope) * k.onsetRise;
    }

    // The delay swings by up to the depth either way around base + depth,
    // so it never falls below the 3 ms base.
    const auto depthSamples = dp * 0.016f * k.fs;
    const auto target = k.baseDelay + depthSamples + sine * depthSamples * onsetEnvelope;

    if (smoothedDelay < 0.0f)
        smoothedDelay = target;

    smoothedDelay += (target - smoothedDelay) * k.delaySmoothing;

    lfoPhase += r / k.fs;

    if (lfoPhase >= 1.0f)
        lfoPhase -= 1.0f;

    return smoothedDelay;
}

void WobbleEffect::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto k = blockConstants();
    float* const channels[] { buffer.getWritePointer (0), buffer.getWritePointer (1) };

    // While the rate glides, the phase step changes at every sample and the
    // sine is computed directly; at a steady rate a rotating phasor gives it.
    const auto rateSteady = ! rate.isSmoothing();
    SinePhasor oscillator;
    oscillator.start (lfoPhase, rate.getTargetValue() / k.fs);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto r = rate.getNextValue();
        const auto dp = depth.getNextValue();
        const auto sine = rateSteady ? oscillator.next() : std::sin (juce::MathConstants<float>::twoPi * lfoPhase);
        const auto read = line.behindWrite (nextDelay (k, r, dp, sine));

        for (int c = 0; c < 2; ++c)
        {
            line.write (c, channels[c][i]);
            channels[c][i] = read.readFrom (line.lines[(size_t) c]);
        }

        line.advance();
    }

    line.countSilentWrites (buffer.getNumSamples());
}

bool WobbleEffect::isAtRest() const noexcept
{
    return line.holdsOnlyZeros() && ! (rate.isSmoothing() || depth.isSmoothing());
}

void WobbleEffect::skipSilence (int numSamples) noexcept
{
    // The lines hold only zeros, so nothing is heard, but the modulation goes
    // on exactly as process moves it: a note arriving later meets the same delay.
    const auto k = blockConstants();
    const auto r = rate.getTargetValue();
    const auto dp = depth.getTargetValue();
    SinePhasor oscillator;
    oscillator.start (lfoPhase, r / k.fs);

    for (int i = 0; i < numSamples; ++i)
        nextDelay (k, r, dp, oscillator.next());

    line.advance (numSamples);
}
