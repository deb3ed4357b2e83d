#include "CutoffLadder.h"

namespace
{
    constexpr auto rampSeconds = 0.05f;
    constexpr auto outputGain = 1.2f;
    constexpr auto feedbackCompensation = 0.5f;

    bool isSilent (const float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            if (samples[i] != 0.0f)
                return false;

        return true;
    }

    /**
        The ladder's output is the weighted sum of its five stages; for a
        24 dB low-pass every weight but the last is zero. The zero terms still
        decide the sign of a zero output (a sum of zeros is negative only if
        every term is), so they are added where that can matter.
    */
    inline float lowPassOutput (float a, float b, float c, float d, float e) noexcept
    {
        const auto y = e * outputGain;

        if (y != 0.0f)
            return y;

        constexpr auto zero = 0.0f;
        return a * zero + b * zero + c * zero + d * zero + y;
    }
}

CutoffLadder::CutoffLadder()
{
    // The table: the same points, worked out the same way, as the ladder whose
    // output this one reproduces.
    tableScaler = (float) (tablePoints - 1) / (tableMaximum - tableMinimum);
    tableOffset = -tableMinimum * tableScaler;

    for (int i = 0; i < tablePoints; ++i)
        tanhTable[(size_t) i] = std::tanh (juce::jlimit (tableMinimum, tableMaximum,
                                                         juce::jmap ((float) i, 0.0f, (float) (tablePoints - 1),
                                                                     tableMinimum, tableMaximum)));

    tanhTable[(size_t) tablePoints] = tanhTable[(size_t) tablePoints - 1];

    setResonance (0.0f);
    setDrive (1.2f);
    prepare (1000.0);
}

void CutoffLadder::prepare (double sampleRate)
{
    const auto rate = (float) sampleRate;
    cutoffScaler = (float) (-2.0 * juce::MathConstants<double>::pi) / rate;

    for (auto* smoothed : { &cutoffTransform, &scaledResonance })
        smoothed->reset ((double) rate, (double) rampSeconds);

    updateCutoffTarget();
    reset();
}

void CutoffLadder::reset() noexcept
{
    stateLeft.fill (0.0f);
    stateRight.fill (0.0f);

    for (auto* smoothed : { &cutoffTransform, &scaledResonance })
        smoothed->setCurrentAndTargetValue (smoothed->getTargetValue());
}

void CutoffLadder::setCutoffFrequencyHz (float newCutoffHz) noexcept
{
    jassert (newCutoffHz > 0.0f);
    cutoffHz = newCutoffHz;
    updateCutoffTarget();
}

void CutoffLadder::updateCutoffTarget() noexcept
{
    // The one-pole coefficient exp(-2 pi f / rate) glides, not the frequency.
    cutoffTransform.setTargetValue (std::exp (cutoffHz * cutoffScaler));
}

void CutoffLadder::setResonance (float newResonance) noexcept
{
    jassert (newResonance >= 0.0f && newResonance <= 1.0f);
    resonance = newResonance;
    scaledResonance.setTargetValue (juce::jmap (resonance, 0.1f, 1.0f));
}

void CutoffLadder::setDrive (float newDrive) noexcept
{
    jassert (newDrive >= 1.0f);

    // Set for every block with the same value mostly: the powers only when it moves.
    if (newDrive == drive)
        return;

    // The gains make up for the level the tanh takes off at each drive.
    drive = newDrive;
    driveGain = std::pow (drive, -2.642f) * 0.6103f + 0.3903f;
    feedbackDrive = drive * 0.04f + 0.96f;
    feedbackGain = std::pow (feedbackDrive, -2.642f) * 0.6103f + 0.3903f;
}

bool CutoffLadder::isAtRest() const noexcept
{
    if (cutoffTransform.isSmoothing() || scaledResonance.isSmoothing())
        return false;

    for (const auto* state : { &stateLeft, &stateRight })
        for (const auto value : *state)
            if (value != 0.0f)
                return false;

    return true;
}

CutoffLadder::Coefficients CutoffLadder::coefficientsFor (float pole, float resonanceValue) const noexcept
{
    const auto g = pole * -1.0f + 1.0f;
    return { pole, g * 0.76923076923f, g * 0.23076923076f, resonanceValue * -4.0f };
}

inline float CutoffLadder::saturate (float x) const noexcept
{
    const auto index = tableScaler * juce::jlimit (tableMinimum, tableMaximum, x) + tableOffset;
    const auto i = (unsigned int) index;
    const auto f = index - (float) i;
    const auto x0 = tanhTable[i];
    const auto x1 = tanhTable[i + 1];
    return x0 + f * (x1 - x0);
}

inline float CutoffLadder::processSample (float input, State& s, const Coefficients& k) const noexcept
{
    const auto dx = driveGain * saturate (drive * input);
    const auto a = dx + k.feedback * (feedbackGain * saturate (feedbackDrive * s[4]) - dx * feedbackCompensation);
    const auto b = k.stateWeight * s[0] + k.pole * s[1] + k.inputWeight * a;
    const auto c = k.stateWeight * s[1] + k.pole * s[2] + k.inputWeight * b;
    const auto d = k.stateWeight * s[2] + k.pole * s[3] + k.inputWeight * c;
    const auto e = k.stateWeight * s[3] + k.pole * s[4] + k.inputWeight * d;
    s = { a, b, c, d, e };
    return lowPassOutput (a, b, c, d, e);
}

void CutoffLadder::process (float* left, float* right, int numSamples) noexcept
{
    // Silence into a zero state: the tanh of zero is exactly zero, so every
    // stage stays at zero and the output is positive zeros.
    if (isAtRest() && isSilent (left, numSamples) && isSilent (right, numSamples))
    {
        std::fill (left, left + numSamples, 0.0f);
        std::fill (right, right + numSamples, 0.0f);
        return;
    }

    if (cutoffTransform.isSmoothing() || scaledResonance.isSmoothing())
        processGliding (left, right, numSamples);
    else
        processSteady (left, right, numSamples);
}

void CutoffLadder::processGliding (float* left, float* right, int numSamples) noexcept
{
    auto sl = stateLeft, sr = stateRight;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto pole = cutoffTransform.getNextValue();
        const auto k = coefficientsFor (pole, scaledResonance.getNextValue());
        left[i] = processSample (left[i], sl, k);
        right[i] = processSample (right[i], sr, k);
    }

    stateLeft = sl;
    stateRight = sr;
}

void CutoffLadder::processSteady (float* left, float* right, int numSamples) noexcept
{
    const auto k = coefficientsFor (cutoffTransform.getTargetValue(), scaledResonance.getTargetValue());
    auto sl = stateLeft, sr = stateRight;

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = processSample (left[i], sl, k);
        right[i] = processSample (right[i], sr, k);
    }

    stateLeft = sl;
    stateRight = sr;
}
