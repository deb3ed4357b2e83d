/*
 * A stereo modulated delay with saturated feedback that thickens the mix in place. A sine whose
 * phase lives in lfoPhase sets the delay time per frame, from the smoothed manual position and
 * width. Each channel's delayed signal goes through a 6 kHz one-pole and a tanh before it is fed
 * back and blended with the dry signal. skipSilence advances the phase just as process does, so
 * the sweep does not jump when the caller goes back to processing.
 */
#include "DoublerEffect.h"

#include "FastTanh.h"
#include "Silence.h"
#include "SinePhasor.h"

void DoublerEffect::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // 0.09 s covers long mode's 60 ms maximum with room to spare; the 8 extra frames add margin.
    line.allocate (8 + (int) (0.09 * newSampleRate));
    lfoPhase = 0.0f;
    toneState[0] = toneState[1] = 0.0f;

    const auto rampSamples = (int) (0.05 * newSampleRate);
    // Each smoother settles straight at its start value, so the first block does not ramp up from
    // zero.
    const std::pair<juce::SmoothedValue<float>*, float> startValues[] { { &manual, 0.35f }, { &width, 0.5f },
                                                                        { &regen, 0.4f }, { &wetMix, 0.5f } };
    for (auto [smoothed, value] : startValues)
    {
        smoothed->reset (rampSamples);
        smoothed->setCurrentAndTargetValue (value);
    }
}

void DoublerEffect::reset() noexcept
{
    line.clear();
    toneState[0] = toneState[1] = 0.0f;
}

void DoublerEffect::setParameters (bool longModeOn, float manualPercent, float widthPercent, float speedHz,
                                   float regenPercent, float mixPercent) noexcept
{
    lfoRate = speedHz;
    longMode = longModeOn;
    manual.setTargetValue (manualPercent * 0.01f);
    width.setTargetValue (widthPercent * 0.01f);
    // Regeneration stops at 95 %.
    regen.setTargetValue (juce::jlimit (0.0f, 0.95f, regenPercent * 0.01f));
    wetMix.setTargetValue (mixPercent * 0.01f);
}

float DoublerEffect::delayMilliseconds (float m, float w, float sine) const noexcept
{
    const auto minMs = longMode ? 10.0f : 0.3f;
    const auto spanMs = longMode ? 50.0f : 7.7f;
    // Width narrows the manual position's share and widens the sine's sweep: manual 0.35, width
    // 0.5 and sine 1 give 0.2625 + 0.25 = 0.5125, which in long mode is 0.5125 * 50 + 10, about
    // 35.6 ms. The clamp keeps it within the mode's range.
    const auto position = juce::jlimit (0.0f, 1.0f, (1.0f - w * 0.5f) * m + w * (0.5f * sine + 0.5f) * 0.5f);
    return position * spanMs + minMs;
}

void DoublerEffect::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto rate = (float) sampleRate;
    // Cycles per sample: 0.4 Hz at 48 kHz is about 0.0000083.
    const auto phaseStep = lfoRate / rate;
    const auto toneCoefficient = 1.0f - (float) std::exp (-juce::MathConstants<double>::twoPi * 6000.0 / sampleRate);
    float* const channels[] { buffer.getWritePointer (0), buffer.getWritePointer (1) };
    SinePhasor oscillator;
    // The oscillator starts from the stored phase each block; lfoPhase advances alongside it so
    // that the next block carries on from there.
    oscillator.start (lfoPhase, phaseStep);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto m = manual.getNextValue();
        const auto w = width.getNextValue();
        const auto g = regen.getNextValue();
        const auto x = wetMix.getNextValue();

        const auto sine = oscillator.next();
        lfoPhase += phaseStep;

        if (lfoPhase >= 1.0f)
            lfoPhase -= 1.0f;

        const auto read = line.behindWrite (delayMilliseconds (m, w, sine) * 0.001f * rate);

        for (int c = 0; c < 2; ++c)
        {
            const auto in = channels[c][i];
            auto& tone = toneState[c];
            // The one-pole darkens each channel's delayed signal before saturation.
            tone += toneCoefficient * (read.readFrom (line.lines[(size_t) c]) - tone);

            // The tanh keeps the feedback bounded whatever the regeneration;
            // once it has rung out it ends in exact zeros.
            const auto y = fastTanh (1.2f * tone) / 1.2f;
            line.write (c, Silence::snap (y * g) + in);
            // Unlike the delay, the wet signal here is the filtered, saturated one and the dry
            // part falls fully as the mix rises.
            channels[c][i] = (1.0f - x) * in + x * y;
        }

        line.advance();
    }

    // With denormals flushed, the one-pole's step can vanish before its state does.
    for (auto& tone : toneState)
        tone = Silence::snap (tone);

    line.countSilentWrites (buffer.getNumSamples());
}

bool DoublerEffect::isAtRest() const noexcept
{
    return line.holdsOnlyZeros() && toneState[0] == 0.0f && toneState[1] == 0.0f
        && ! (manual.isSmoothing() || width.isSmoothing() || regen.isSmoothing() || wetMix.isSmoothing());
}

void DoublerEffect::skipSilence (int numSamples) noexcept
{
    // The sine goes on turning through the silence, exactly as process turns it.
    const auto phaseStep = lfoRate / (float) sampleRate;

    // The phase steps one sample at a time, not in one multiply, so that its float rounding
    // matches process exactly.
    for (int i = 0; i < numSamples; ++i)
    {
        lfoPhase += phaseStep;

        if (lfoPhase >= 1.0f)
            lfoPhase -= 1.0f;
    }

    line.advance (numSamples);
}
