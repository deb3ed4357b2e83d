/*
 * Runs a stereo ladder low-pass with five states per channel: a driven input and a driven feedback
 * from the last state both pass through a tabulated tanh. A chain of four one-pole stages then
 * produces the output from the last stage. The pole coefficient and resonance glide through
 * smoothers, and coefficientsFor turns them into per-sample weights. A silent input into a settled
 * zero state is filled without computing. When the SSE path is built, each register carries left
 * and right in two lanes doing the scalar arithmetic.
 */
#include "CutoffLadder.h"

#include "processor/effects/Silence.h"

namespace
{
    // The cutoff and resonance glides last this many seconds.
    constexpr auto rampSeconds = 0.05f;
    constexpr auto outputGain = 1.2f;
    constexpr auto feedbackCompensation = 0.5f;

    /**
        The ladder's output is the weighted sum of its five stages; for a
        24 dB low-pass every weight but the last is zero. The zero terms still
        decide the sign of a zero output (a sum of zeros is negative only if
        every term is), so they are added where that can matter.
    */
    inline float lowPassOutput (float a, float b, float c, float d, float e) noexcept
    {
        // The output is the last stage, scaled by outputGain.
        const auto y = e * outputGain;

        if (y != 0.0f)
            return y;

        constexpr auto zero = 0.0f;
        // Adding these zero products leaves a nonzero y unchanged, so the sum only matters when y
        // is zero.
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

    // The last point is repeated so that interpolating at tableMaximum can read i + 1 inside the
    // array with f = 0. The SSE path's paired load needs the same extra point.
    tanhTable[(size_t) tablePoints] = tanhTable[(size_t) tablePoints - 1];

    // Defaults give working gains and a cutoff target before the host calls prepare.
    setResonance (0.0f);
    setDrive (1.2f);
    prepare (1000.0);
}

void CutoffLadder::prepare (double sampleRate)
{
    const auto rate = (float) sampleRate;
    // Example: 1000 Hz at 48 kHz gives a pole of exp(−2 pi × 1000 / 48000) ≈ 0.877.
    cutoffScaler = (float) (-2.0 * juce::MathConstants<double>::pi) / rate;

    for (auto* smoothed : { &cutoffTransform, &scaledResonance })
        smoothed->reset ((double) rate, (double) rampSeconds);

    updateCutoffTarget();
    // The reset that follows snaps both smoothers to their new targets and zeroes the states.
    reset();
}

void CutoffLadder::reset() noexcept
{
    stateLeft.fill (0.0f);
    stateRight.fill (0.0f);

    // After a reset nothing glides, so isAtRest can be true immediately.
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
    // Resonance 0 still maps to 0.1, so coefficientsFor's feedback runs from −0.4 to −4.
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
    // Example: drive 1 gives driveGain ≈ 1.0006. Drive 1.2 gives about 0.767, and feedbackDrive
    // 1.008 gives feedbackGain about 0.988.
    driveGain = std::pow (drive, -2.642f) * 0.6103f + 0.3903f;
    feedbackDrive = drive * 0.04f + 0.96f;
    feedbackGain = std::pow (feedbackDrive, -2.642f) * 0.6103f + 0.3903f;
}

bool CutoffLadder::isAtRest() const noexcept
{
    if (cutoffTransform.isSmoothing() || scaledResonance.isSmoothing())
        return false;

    // Exact comparison with zero is needed: the shortcut in process relies on tanh(0) being
    // exactly 0.
    for (const auto* state : { &stateLeft, &stateRight })
        for (const auto value : *state)
            if (value != 0.0f)
                return false;

    return true;
}

CutoffLadder::Coefficients CutoffLadder::coefficientsFor (float pole, float resonanceValue) const noexcept
{
    // The two weights sum to g, so at steady state each stage's output equals its input; unity
    // gain at DC. Example: pole 0.877 gives g = 0.123, about 0.0944 for the new input and 0.0283
    // for the previous one.
    const auto g = pole * -1.0f + 1.0f;
    return { pole, g * 0.76923076923f, g * 0.23076923076f, resonanceValue * -4.0f };
}

inline float CutoffLadder::saturate (float x) const noexcept
{
    // Clamping makes index lie between 0 and tablePoints − 1 and be non-negative, so the cast
    // truncates toward the lower point.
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
    // The feedback reads the previous sample's last stage and subtracts half the driven input. The
    // negative k.feedback turns that into a resonant loop.
    const auto a = dx + k.feedback * (feedbackGain * saturate (feedbackDrive * s[4]) - dx * feedbackCompensation);
    // Each stage mixes its input from this sample (weighted by inputWeight), the previous input it
    // saw (stateWeight) and its own previous output (pole).
    const auto b = k.stateWeight * s[0] + k.pole * s[1] + k.inputWeight * a;
    const auto c = k.stateWeight * s[1] + k.pole * s[2] + k.inputWeight * b;
    const auto d = k.stateWeight * s[2] + k.pole * s[3] + k.inputWeight * c;
    const auto e = k.stateWeight * s[3] + k.pole * s[4] + k.inputWeight * d;
    // s[0] keeps a so the first stage can use it as its previous input next sample.
    s = { a, b, c, d, e };
    return lowPassOutput (a, b, c, d, e);
}

void CutoffLadder::process (float* left, float* right, int numSamples) noexcept
{
    // Silence into a zero state: the tanh of zero is exactly zero, so every
    // stage stays at zero and the output is positive zeros.
    if (isAtRest() && Silence::isZeroOfEitherSign (left, numSamples) && Silence::isZeroOfEitherSign (right, numSamples))
    {
        // Positive zeros are written even over negative zeros in the input, matching what
        // processing a zero state yields.
        std::fill (left, left + numSamples, 0.0f);
        std::fill (right, right + numSamples, 0.0f);
        return;
    }

    if (cutoffTransform.isSmoothing() || scaledResonance.isSmoothing())
    {
        // While either value glides, new coefficients are taken on every sample.
        processFrames (left, right, numSamples, [this]
        {
            const auto pole = cutoffTransform.getNextValue();
            return coefficientsFor (pole, scaledResonance.getNextValue());
        });
    }
    else
    {
        // With both settled, the coefficients are computed once and the lambda returns that copy.
        const auto k = coefficientsFor (cutoffTransform.getTargetValue(), scaledResonance.getTargetValue());
        processFrames (left, right, numSamples, [k] { return k; });
    }
}

template <typename NextCoefficients>
void CutoffLadder::processFrames (float* left, float* right, int numSamples, NextCoefficients&& nextCoefficients) noexcept
{
   #if VELLUMBRA_LADDER_SSE
    // Left and right in lanes 0 and 1 of every register (the upper lanes idle
    // at zero): each lane does exactly the scalar arithmetic.
    const auto loadState = [this] (int stage) { return _mm_setr_ps (stateLeft[(size_t) stage], stateRight[(size_t) stage], 0.0f, 0.0f); };
    auto s0 = loadState (0), s1 = loadState (1), s2 = loadState (2), s3 = loadState (3), s4 = loadState (4);

    const auto lowest = _mm_set1_ps (tableMinimum), highest = _mm_set1_ps (tableMaximum);
    const auto scaler = _mm_set1_ps (tableScaler), offset = _mm_set1_ps (tableOffset);
    const auto* table = tanhTable.data();

    const auto saturateLanes = [&] (__m128 x)
    {
        // Each lane's tanh index is found as in saturate, clamped first, then truncated by the
        // conversion.
        const auto index = _mm_add_ps (_mm_mul_ps (scaler, _mm_min_ps (_mm_max_ps (x, lowest), highest)), offset);
        const auto whole = _mm_cvttps_epi32 (index);
        const auto f = _mm_sub_ps (index, _mm_cvtepi32_ps (whole));

        // Each lane's pair of neighbouring points in one 64-bit load.
        const auto pairAt = [table] (__m128i lane)
        {
            const auto i = (unsigned int) _mm_cvtsi128_si32 (lane);
            // A double-sized load fetches table[i] and table[i + 1] together into the two low
            // lanes.
            return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (table + i)));
        };

        // Unpacking the two pairs gives lanes [left low, right low, left high, right high]. x0
        // takes the low half and movehl brings the high half down as x1.
        const auto pairs = _mm_unpacklo_ps (pairAt (whole), pairAt (_mm_shuffle_epi32 (whole, _MM_SHUFFLE (1, 1, 1, 1))));
        const auto x0 = pairs, x1 = _mm_movehl_ps (pairs, pairs);
        return _mm_add_ps (x0, _mm_mul_ps (f, _mm_sub_ps (x1, x0)));
    };

    const auto inputDrive = _mm_set1_ps (drive), inputGain = _mm_set1_ps (driveGain);
    const auto loopDrive = _mm_set1_ps (feedbackDrive), loopGain = _mm_set1_ps (feedbackGain);
    const auto compensation = _mm_set1_ps (feedbackCompensation);
    const auto zero = _mm_setzero_ps(), gain = _mm_set1_ps (outputGain);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto k = nextCoefficients();
        const auto pole = _mm_set1_ps (k.pole), inputWeight = _mm_set1_ps (k.inputWeight);
        const auto stateWeight = _mm_set1_ps (k.stateWeight), feedback = _mm_set1_ps (k.feedback);

        // Left goes to lane 0 and right to lane 1, with the upper lanes zero.
        const auto x = _mm_unpacklo_ps (_mm_set_ss (left[i]), _mm_set_ss (right[i]));
        const auto dx = _mm_mul_ps (inputGain, saturateLanes (_mm_mul_ps (inputDrive, x)));
        const auto loop = _mm_mul_ps (loopGain, saturateLanes (_mm_mul_ps (loopDrive, s4)));
        const auto a = _mm_add_ps (dx, _mm_mul_ps (feedback, _mm_sub_ps (loop, _mm_mul_ps (dx, compensation))));

        const auto stage = [&] (__m128 previousIn, __m128 previousOut, __m128 in)
        {
            return _mm_add_ps (_mm_add_ps (_mm_mul_ps (stateWeight, previousIn), _mm_mul_ps (pole, previousOut)),
                               _mm_mul_ps (inputWeight, in));
        };

        const auto b = stage (s0, s1, a);
        const auto c = stage (s1, s2, b);
        const auto d = stage (s2, s3, c);
        const auto e = stage (s3, s4, d);
        s0 = a; s1 = b; s2 = c; s3 = d; s4 = e;

        // The zero-weighted stages decide the sign of a zero output (see lowPassOutput).
        auto y = _mm_mul_ps (e, gain);

        // Only lanes 0 and 1 are tested. Adding the zero products to both lanes is harmless,
        // because a nonzero lane plus a signed zero is unchanged.
        if ((_mm_movemask_ps (_mm_cmpeq_ps (y, zero)) & 3) != 0)
            y = _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (a, zero), _mm_mul_ps (b, zero)),
                                                    _mm_mul_ps (c, zero)),
                                        _mm_mul_ps (d, zero)),
                            y);

        _mm_store_ss (left + i, y);
        // The shuffle brings lane 1 down so the right sample can be stored from lane 0.
        _mm_store_ss (right + i, _mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    const auto storeState = [this] (int stage, __m128 lanes)
    {
        stateLeft[(size_t) stage] = _mm_cvtss_f32 (lanes);
        stateRight[(size_t) stage] = _mm_cvtss_f32 (_mm_shuffle_ps (lanes, lanes, _MM_SHUFFLE (1, 1, 1, 1)));
    };

    storeState (0, s0); storeState (1, s1); storeState (2, s2); storeState (3, s3); storeState (4, s4);
   #else
    // The scalar path works on local copies of both states and writes them back after the loop.
    auto sl = stateLeft, sr = stateRight;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto k = nextCoefficients();
        left[i] = processSample (left[i], sl, k);
        right[i] = processSample (right[i], sr, k);
    }

    stateLeft = sl;
    stateRight = sr;
   #endif
}
