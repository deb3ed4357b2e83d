/*
 * Runs a stereo comb and all-pass reverb whose smoothed levels, damping and room feedback come
 * from setParameters, and whose filter lengths come from setSampleRate. processStereo mixes both
 * inputs to one signal, feeds it through each side's combs and all-passes, and blends wet and dry.
 * It also counts silent input and clears the filters once the tail has rung out. isAtRest and
 * skipSilence then let a caller skip silent blocks, moving only the filter positions.
 */
#include "StereoReverb.h"

#include "Silence.h"

StereoReverb::StereoReverb()
{
    setParameters (Parameters());
    // Parameters come first because each smoother's reset in setSampleRate jumps it to its target,
    // so nothing glides at start.
    setSampleRate (44100.0);
}

void StereoReverb::setParameters (const Parameters& newParameters)
{
    const float wetScaleFactor = 3.0f;
    const float dryScaleFactor = 2.0f;

    const float wet = newParameters.wetLevel * wetScaleFactor;
    dryGain.setTargetValue (newParameters.dryLevel * dryScaleFactor);
    // Width 1 gives wet1 = wet and wet2 = 0, keeping the sides apart. Width 0 gives both wet / 2,
    // so each side hears both sides equally.
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParameters.width));

    // Freeze cuts the input to the combs, and updateDamping sets feedback to 1, so the tail holds
    // its content.
    gain = newParameters.freezeMode >= 0.5f ? 0.0f : 0.015f;
    parameters = newParameters;
    updateDamping();
}

void StereoReverb::updateDamping() noexcept
{
    const float roomScaleFactor = 0.28f;
    const float roomOffset = 0.7f;
    const float dampScaleFactor = 0.4f;

    if (parameters.freezeMode >= 0.5f)
    {
        damping.setTargetValue (0.0f);
        feedback.setTargetValue (1.0f);
    }
    else
    {
        damping.setTargetValue (parameters.damping * dampScaleFactor);
        // Example: roomSize 0.5 gives feedback 0.5 × 0.28 + 0.7 = 0.84.
        feedback.setTargetValue (parameters.roomSize * roomScaleFactor + roomOffset);
    }
}

void StereoReverb::setSampleRate (double sampleRate)
{
    jassert (sampleRate > 0);

    // juce::Reverb's tunings at 44.1 kHz, the right channel spread 23 samples longer.
    static const short combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
    static const short allPassTunings[] = { 556, 441, 341, 225 };
    const int stereoSpread = 23;
    const int intSampleRate = (int) sampleRate;

    for (int i = 0; i < numCombs; ++i)
    {
        // Integer scaling truncates. At 48 kHz the first left comb gets 48000 × 1116 / 44100 =
        // 1214 samples, its right partner 48000 × 1139 / 44100 = 1239.
        comb[0][(size_t) i].setSize ((intSampleRate * combTunings[i]) / 44100);
        comb[1][(size_t) i].setSize ((intSampleRate * (combTunings[i] + stereoSpread)) / 44100);
    }

    for (int i = 0; i < numAllPasses; ++i)
    {
        allPass[0][(size_t) i].setSize ((intSampleRate * allPassTunings[i]) / 44100);
        allPass[1][(size_t) i].setSize ((intSampleRate * (allPassTunings[i] + stereoSpread)) / 44100);
    }

    const double smoothTime = 0.01;
    damping.reset (sampleRate, smoothTime);
    feedback.reset (sampleRate, smoothTime);
    dryGain.reset (sampleRate, smoothTime);
    wetGain1.reset (sampleRate, smoothTime);
    wetGain2.reset (sampleRate, smoothTime);

    // At 48 kHz this is 4800 samples. With 512-sample silent blocks the check runs on every tenth
    // block, since nine make only 4608.
    restCheckInterval = juce::jmax (1, intSampleRate / 10);
    // Every setSize ends in clear, so all filters hold zeros here.
    cleared = true;
    silentInputSamples = 0;
}

void StereoReverb::reset() noexcept
{
    for (auto& channel : comb)
        for (auto& filter : channel)
            filter.clear();

    for (auto& channel : allPass)
        for (auto& filter : channel)
            filter.clear();

    cleared = true;
}

//==============================================================================
void StereoReverb::CombFilter::setSize (int newSize)
{
    // Storage is reallocated only when the length changes. The index restarts there so it stays
    // below the new size.
    if (newSize != size)
    {
        index = 0;
        buffer.malloc (newSize);
        size = newSize;
    }

    // Clearing runs even when the size is unchanged, because a fresh HeapBlock's contents are
    // undefined.
    clear();
}

void StereoReverb::CombFilter::clear() noexcept
{
    last = 0.0f;
    buffer.clear ((size_t) size);
}

inline float StereoReverb::CombFilter::process (float input, float damp, float feedbackLevel) noexcept
{
    // The sample written size steps ago is read, damped by a one-pole low-pass into last, and
    // replaced by input plus feedback.
    const float output = buffer[index];
    last = (output * (1.0f - damp)) + (last * damp);
    JUCE_UNDENORMALISE (last);

    float temp = input + (last * feedbackLevel);
    JUCE_UNDENORMALISE (temp);
    buffer[index] = temp;
    index = (index + 1) % size;

    return output;
}

void StereoReverb::AllPassFilter::setSize (int newSize)
{
    if (newSize != size)
    {
        index = 0;
        buffer.malloc (newSize);
        size = newSize;
    }

    clear();
}

void StereoReverb::AllPassFilter::clear() noexcept
{
    buffer.clear ((size_t) size);
}

inline float StereoReverb::AllPassFilter::process (float input) noexcept
{
    // The all-pass output is the delayed value minus the input, while the input plus half the
    // delayed value is stored.
    const float bufferedValue = buffer[index];
    float temp = input + (bufferedValue * 0.5f);
    JUCE_UNDENORMALISE (temp);
    buffer[index] = temp;
    index = (index + 1) % size;

    return bufferedValue - input;
}

//==============================================================================
void StereoReverb::processStereo (float* const left, float* const right, const int numSamples) noexcept
{
    // Silence must be judged before the loop, which overwrites left and right in place.
    const auto silentInput = Silence::isSilent (left, numSamples) && Silence::isSilent (right, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // Both sides receive the same sum, scaled by gain, which freeze sets to zero.
        const float input = (left[i] + right[i]) * gain;
        float outL = 0, outR = 0;

        const float damp = damping.getNextValue();
        const float feedbck = feedback.getNextValue();

        // The combs in parallel, then the all-passes in series.
        for (int j = 0; j < numCombs; ++j)
        {
            outL += comb[0][(size_t) j].process (input, damp, feedbck);
            outR += comb[1][(size_t) j].process (input, damp, feedbck);
        }

        for (int j = 0; j < numAllPasses; ++j)
        {
            outL = allPass[0][(size_t) j].process (outL);
            outR = allPass[1][(size_t) j].process (outR);
        }

        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();
        const float wet2 = wetGain2.getNextValue();

        // Each side gets its own tail at wet1, the other side's at wet2, and its own dry input.
        left[i] = outL * wet1 + outR * wet2 + left[i] * dry;
        right[i] = outR * wet1 + outL * wet2 + right[i] * dry;
    }

    // Filters holding zeros stay zero through silence; anything else is
    // followed until it has rung out.
    if (! silentInput)
    {
        cleared = false;
        silentInputSamples = 0;
    }
    else if (! cleared)
    {
        // Silence is counted only after sound has reached the filters; cleared filters need no
        // watching.
        silentInputSamples += numSamples;

        if (silentInputSamples >= restCheckInterval)
        {
            silentInputSamples = 0;
            clearIfRungOut();
        }
    }
}

void StereoReverb::clearIfRungOut() noexcept
{
    const auto isBelow = [] (const auto& filter, float level)
    {
        // The whole delay buffer is scanned, not only the next sample, because any stored value
        // can come back round.
        const auto range = juce::FloatVectorOperations::findMinAndMax (filter.buffer.get(), filter.size);
        return range.getStart() >= -level && range.getEnd() <= level;
    };

    // The combs are where the tail circulates; the all-passes only pass on
    // what the eight combs of their side give them, at a gain of up to 2.
    for (int c = 0; c < numChannels; ++c)
    {
        for (const auto& filter : comb[(size_t) c])
            if (! (isBelow (filter, restingLevel) && std::abs (filter.last) <= restingLevel))
                return;

        for (const auto& filter : allPass[(size_t) c])
            if (! isBelow (filter, 2.0f * numCombs * restingLevel))
                return;
    }

    // Reached only when every filter on both sides passed; any loud one returns early above.
    reset();
}

bool StereoReverb::isAtRest() const noexcept
{
    // A glide would change the dry gain of the next block, so at rest also requires every smoother
    // to have settled.
    return cleared && ! (damping.isSmoothing() || feedback.isSmoothing() || dryGain.isSmoothing()
                          || wetGain1.isSmoothing() || wetGain2.isSmoothing());
}

void StereoReverb::skipSilence (int numSamples) noexcept
{
    // Only the filters' positions move; the smoothers rest.
    for (auto& channel : comb)
        for (auto& filter : channel)
            filter.index = (int) (((long long) filter.index + numSamples) % filter.size);

    // The sum is taken in 64 bits so a large numSamples cannot overflow int before the modulo.
    for (auto& channel : allPass)
        for (auto& filter : channel)
            filter.index = (int) (((long long) filter.index + numSamples) % filter.size);
}
