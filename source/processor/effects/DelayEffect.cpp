/*
 * A stereo feedback delay that processes the mix in place. prepare sizes the line and settles the
 * smoothers; setParameters only sets targets, which glide per sample inside process. process reads
 * both channels at the smoothed time, band-limits and clamps what is fed back, and blends wet with
 * dry. isAtRest and skipSilence let the caller skip silent blocks while the write position keeps
 * moving.
 */
#include "DelayEffect.h"

#include "Silence.h"
#include "TempoSync.h"

double DelayEffect::syncedTimeMs (int index, double bpm) noexcept
{
    // At slow tempos a long division clamps to 2000 ms, and a very short one at fast tempos to 10
    // ms.
    return juce::jlimit (minimumTimeMs, maximumTimeMs, divisionMilliseconds (index, bpm));
}

void DelayEffect::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // 2.2 s leaves room above the 2000 ms maximum for the read.
    line.allocate ((int) (2.2 * newSampleRate));
    highCutState[0] = highCutState[1] = 0.0f;
    lowCutState[0] = lowCutState[1] = 0.0f;

    // Time changes glide over 80 ms; feedback and mix glide over 30 ms.
    timeMs.reset ((int) (0.08 * newSampleRate));

    for (auto* smoothed : { &feedback, &wetMix })
        smoothed->reset ((int) (0.03 * newSampleRate));

    // Settled start values keep the first block from ramping up from zero.
    feedback.setCurrentAndTargetValue (0.4f);
    wetMix.setCurrentAndTargetValue (0.25f);
}

void DelayEffect::reset() noexcept
{
    line.clear();
    highCutState[0] = highCutState[1] = 0.0f;
    lowCutState[0] = lowCutState[1] = 0.0f;
}

void DelayEffect::setParameters (float timeMilliseconds, float feedbackPercent, float mixPercent) noexcept
{
    timeMs.setTargetValue (juce::jlimit ((float) minimumTimeMs, (float) maximumTimeMs, timeMilliseconds));
    feedback.setTargetValue (juce::jlimit (0.0f, 0.95f, feedbackPercent * 0.01f));
    wetMix.setTargetValue (mixPercent * 0.01f);
}

void DelayEffect::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto rate = (float) sampleRate;
    // One-pole coefficients: highCutState follows the delayed signal up to about 8 kHz, and
    // lowCutState follows that one's lows, so their difference keeps roughly 100 Hz to 8 kHz.
    const auto highCut = 1.0f - (float) std::exp (-juce::MathConstants<double>::twoPi * 8000.0 / sampleRate);
    const auto lowCut = 1.0f - (float) std::exp (-juce::MathConstants<double>::twoPi * 100.0 / sampleRate);
    float* const channels[] { buffer.getWritePointer (0), buffer.getWritePointer (1) };

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // One read position per frame, shared by both channels, so left and right keep the same
        // time.
        const auto read = line.behindWrite (timeMs.getNextValue() * 0.001f * rate);
        const auto fb = feedback.getNextValue();
        const auto x = wetMix.getNextValue();

        for (int c = 0; c < 2; ++c)
        {
            const auto in = channels[c][i];
            const auto delayed = read.readFrom (line.lines[(size_t) c]);
            highCutState[c] += highCut * (delayed - highCutState[c]);
            lowCutState[c] += lowCut * (highCutState[c] - lowCutState[c]);

            // Whatever arrives (a huge or broken input), the line holds a
            // bounded, finite signal, so the echoes die away; once they have
            // rung out they end in exact zeros.
            const auto w = Silence::snap ((highCutState[c] - lowCutState[c]) * fb) + in;
            line.write (c, std::isfinite (w) ? juce::jlimit (-4.0f, 4.0f, w) : 0.0f);

            // At a mix of 100 % the output is half the dry signal plus all of the delayed one.
            channels[c][i] = (1.0f - x * 0.5f) * in + x * delayed;
        }

        line.advance();
    }

    // With denormals flushed, a one-pole's step can vanish before its state does.
    for (auto* state : { highCutState, lowCutState })
        for (int c = 0; c < 2; ++c)
            state[c] = Silence::snap (state[c]);

    line.countSilentWrites (buffer.getNumSamples());
}

bool DelayEffect::isAtRest() const noexcept
{
    // A glide still under way counts as not at rest, since it would change the output of a silent
    // block.
    return line.holdsOnlyZeros() && highCutState[0] == 0.0f && highCutState[1] == 0.0f
        && lowCutState[0] == 0.0f && lowCutState[1] == 0.0f
        && ! (timeMs.isSmoothing() || feedback.isSmoothing() || wetMix.isSmoothing());
}

void DelayEffect::skipSilence (int numSamples) noexcept
{
    // At rest, a silent block changes nothing but the write position.
    line.advance (numSamples);
}
