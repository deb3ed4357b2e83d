#include "WobbleEffect.h"

#include "SinePhasor.h"
#include "TempoSync.h"

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define VELLUMBRA_WOBBLE_SSE 1
#else
 #define VELLUMBRA_WOBBLE_SSE 0
#endif

namespace
{
   #if VELLUMBRA_WOBBLE_SSE
    /**
        SinePhasor's rotation with the sine and the cosine side by side in one
        register: each lane does the same multiplications and the same sum
        (a difference taken as the sum with a negated product, which is exact),
        so the values are SinePhasor's to the last bit, in fewer instructions.
    */
    class PairedSinePhasor
    {
    public:
        void start (float phase, float phaseStep) noexcept
        {
            constexpr auto twoPi = juce::MathConstants<double>::twoPi;
            const auto stepSine = std::sin (twoPi * phaseStep);
            const auto stepCosine = std::cos (twoPi * phaseStep);
            sineCosine = _mm_set_pd (std::cos (twoPi * phase), std::sin (twoPi * phase));
            cosines = _mm_set1_pd (stepCosine);
            signedSines = _mm_set_pd (-stepSine, stepSine);
        }

        float next() noexcept
        {
            const auto value = (float) _mm_cvtsd_f64 (sineCosine);
            const auto swapped = _mm_shuffle_pd (sineCosine, sineCosine, 1);
            sineCosine = _mm_add_pd (_mm_mul_pd (sineCosine, cosines), _mm_mul_pd (swapped, signedSines));
            return value;
        }

    private:
        __m128d sineCosine, cosines, signedSines;
    };
   #else
    using PairedSinePhasor = SinePhasor;
   #endif
}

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

inline float WobbleEffect::Modulation::nextDelay (const BlockConstants& k, float phaseStep, float depthSamples, float sine) noexcept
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
    const auto target = k.baseDelay + depthSamples + sine * depthSamples * onsetEnvelope;

    if (smoothedDelay < 0.0f)
        smoothedDelay = target;

    smoothedDelay += (target - smoothedDelay) * k.delaySmoothing;

    lfoPhase += phaseStep;

    if (lfoPhase >= 1.0f)
        lfoPhase -= 1.0f;

    return smoothedDelay;
}

WobbleEffect::Modulation WobbleEffect::loadModulation() const noexcept
{
    return { lfoPhase, smoothedDelay, onsetEnvelope, onsetCountdown };
}

void WobbleEffect::storeModulation (const Modulation& m) noexcept
{
    lfoPhase = m.lfoPhase;
    smoothedDelay = m.smoothedDelay;
    onsetEnvelope = m.onsetEnvelope;
    onsetCountdown = m.onsetCountdown;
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

    auto m = loadModulation();

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto r = rate.getNextValue();
        const auto dp = depth.getNextValue();
        const auto sine = rateSteady ? oscillator.next() : std::sin (juce::MathConstants<float>::twoPi * m.lfoPhase);
        const auto read = line.behindWrite (m.nextDelay (k, r / k.fs, dp * 0.016f * k.fs, sine));

        for (int c = 0; c < 2; ++c)
        {
            line.write (c, channels[c][i]);
            channels[c][i] = read.readFrom (line.lines[(size_t) c]);
        }

        line.advance();
    }

    storeModulation (m);
    line.countSilentWrites (buffer.getNumSamples());
}

bool WobbleEffect::isAtRest() const noexcept
{
    return line.holdsOnlyZeros() && ! (rate.isSmoothing() || depth.isSmoothing());
}

void WobbleEffect::skipSilence (int numSamples) noexcept
{
    // The lines hold only zeros, so nothing is heard, but the modulation goes
    // on exactly as process moves it (the same operations on the same values,
    // with what stays constant through a resting block worked out once): a
    // note arriving later meets the same delay.
    const auto k = blockConstants();
    const auto r = rate.getTargetValue();
    const auto phaseStep = r / k.fs;
    const auto depthSamples = depth.getTargetValue() * 0.016f * k.fs;
    const auto centre = k.baseDelay + depthSamples;
    PairedSinePhasor oscillator;
    oscillator.start (lfoPhase, r / k.fs);
    auto m = loadModulation();
    auto i = 0;

    // Until the countdown has run out, the onset has settled and the
    // smoothing has started, each sample takes the general step.
    const auto onsetSettled = [&] { return m.onsetCountdown == 0 && m.onsetEnvelope + (1.0f - m.onsetEnvelope) * k.onsetRise == m.onsetEnvelope; };

    for (; i < numSamples && ! (onsetSettled() && m.smoothedDelay >= 0.0f); ++i)
        m.nextDelay (k, phaseStep, depthSamples, oscillator.next());

    auto delay = m.smoothedDelay;
    auto phase = m.lfoPhase;

    for (; i < numSamples; ++i)
    {
        const auto target = centre + oscillator.next() * depthSamples * m.onsetEnvelope;
        delay += (target - delay) * k.delaySmoothing;
        phase += phaseStep;

        if (phase >= 1.0f)
            phase -= 1.0f;
    }

    m.smoothedDelay = delay;
    m.lfoPhase = phase;
    storeModulation (m);
    line.advance (numSamples);
}
