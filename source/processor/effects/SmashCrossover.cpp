/*
 * Runs Smash's three-band Linkwitz-Riley split over two channels, with two state-variable sections
 * in series for each crossover path. prepare derives each frequency's g and h and clears the
 * state. process loads the section states, steps every sample, stores the states back and snaps
 * tiny values to zero. With SSE2, four paths share one register per section; otherwise the scalar
 * code keeps the same lane layout that isClear inspects.
 */
#include "SmashCrossover.h"

#include "Silence.h"

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define VELLUMBRA_SMASH_SSE 1
#else
 #define VELLUMBRA_SMASH_SSE 0
#endif

namespace
{
    // The damping of every section: with sqrt 2 the section is Butterworth, so two in series give
    // the Linkwitz-Riley response.
    const float r2 = (float) std::sqrt (2.0);

    // As JUCE's filters do after each block on Intel machines: tiny states become 0.
    void snapToZero (SmashCrossover::Section& section) noexcept
    {
        // Snaps every lane of both integrator states, so a rung-out section reads as clear.
        for (auto* lanes : { &section.s1, &section.s2 })
            for (auto& value : lanes->v)
                value = Silence::snap (value);
    }

   #if VELLUMBRA_SMASH_SSE
    /** One state-variable section over four lanes; the outputs are high, band and low. */
    struct SectionStep
    {
        __m128 yH, yB, yL;
    };

    // A topology-preserving state-variable step: yH comes from the input less the damped first
    // state and the second state, then two trapezoidal integrators update s1 and s2 in place.
    inline SectionStep step (__m128 input, __m128& s1, __m128& s2, __m128 g, __m128 r2PlusG, __m128 h) noexcept
    {
        const auto yH = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (input, _mm_mul_ps (r2PlusG, s1)), s2), h);
        const auto yB = _mm_add_ps (_mm_mul_ps (g, yH), s1);
        s1 = _mm_add_ps (_mm_mul_ps (g, yH), yB);
        const auto yL = _mm_add_ps (_mm_mul_ps (g, yB), s2);
        s2 = _mm_add_ps (_mm_mul_ps (g, yB), yL);
        return { yH, yB, yL };
    }
   #else
    struct Scalar
    {
        float yH, yB, yL;
    };

    // The scalar form of the same step, with the operations in the same order.
    inline Scalar step (float input, float& s1, float& s2, float g, float r2PlusG, float h) noexcept
    {
        const auto yH = (input - r2PlusG * s1 - s2) * h;
        const auto yB = g * yH + s1;
        s1 = g * yH + yB;
        const auto yL = g * yB + s2;
        s2 = g * yB + yL;
        return { yH, yB, yL };
    }
   #endif
}

void SmashCrossover::prepare (double sampleRate, float lowCrossoverHz, float highCrossoverHz)
{
    const auto coefficients = [sampleRate] (float hz, float& g, float& h)
    {
        // Prewarped integrator gain; for example, 1660 Hz at 48 kHz gives g of about 0.109, and h,
        // the reciprocal of 1 + r2 g + g squared, of about 0.857.
        g = (float) std::tan (juce::MathConstants<double>::pi * hz / sampleRate);
        h = (float) (1.0 / (1.0 + r2 * g + g * g));
    };

    coefficients (lowCrossoverHz, lowG, lowH);
    coefficients (highCrossoverHz, highG, highH);
    reset();
}

void SmashCrossover::reset() noexcept
{
    // Zeroes all four sections; prepare calls this after setting the coefficients, so no state
    // from another rate carries over.
    lowFirst = lowSecond = highFirst = highSecond = {};
}

bool SmashCrossover::isClear() const noexcept
{
    for (auto* section : { &lowFirst, &lowSecond, &highFirst, &highSecond })
        for (auto* lanes : { &section->s1, &section->s2 })
            for (auto value : lanes->v)
                if (value != 0.0f)
                    return false;

    return true;
}

void SmashCrossover::process (const float* left, const float* right,
                              float* const* low, float* const* mid, float* const* high, int numSamples) noexcept
{
   #if VELLUMBRA_SMASH_SSE
    // Aligned loads and stores, which rely on Lanes being 16-byte aligned.
    const auto load = [] (const Lanes& lanes) { return _mm_load_ps (lanes.v); };
    const auto store = [] (Lanes& lanes, __m128 value) { _mm_store_ps (lanes.v, value); };

    // The first section at 98.3 Hz is shared by the low-pass and the high-pass
    // (the same input, the same coefficients): lanes 2, 3 repeat lanes 0, 1.
    auto a1 = load (lowFirst.s1), a2 = load (lowFirst.s2);
    // Second sections at 98.3 Hz: lanes 0, 1 the low-pass (on yL), lanes 2, 3 the high-pass (on yH).
    auto b1 = load (lowSecond.s1), b2 = load (lowSecond.s2);
    // First section at 1660 Hz: lanes 0, 1 the all-pass on the low band, lanes 2, 3 the section
    // that the 1660 Hz low-pass and high-pass share on the high-passed signal.
    auto c1 = load (highFirst.s1), c2 = load (highFirst.s2);
    // Second sections at 1660 Hz: lanes 0, 1 the low-pass (mid band), lanes 2, 3 the high-pass (high band).
    auto d1 = load (highSecond.s1), d2 = load (highSecond.s2);

    const auto gLow = _mm_set1_ps (lowG), hLow = _mm_set1_ps (lowH), sumLow = _mm_set1_ps (r2 + lowG);
    const auto gHigh = _mm_set1_ps (highG), hHigh = _mm_set1_ps (highH), sumHigh = _mm_set1_ps (r2 + highG);
    const auto r2Lanes = _mm_set1_ps (r2);

    for (int i = 0; i < numSamples; ++i)
    {
        // Left and right each feed two lanes; when the caller passes one channel for both, all
        // four lanes carry it.
        const auto x = _mm_setr_ps (left[i], right[i], left[i], right[i]);

        const auto a = step (x, a1, a2, gLow, sumLow, hLow);
        // lanes 0, 1 from yL (low-pass), lanes 2, 3 from yH (high-pass)
        const auto bInput = _mm_shuffle_ps (a.yL, a.yH, _MM_SHUFFLE (3, 2, 1, 0));
        const auto b = step (bInput, b1, b2, gLow, sumLow, hLow);
        const auto bOutput = _mm_shuffle_ps (b.yL, b.yH, _MM_SHUFFLE (3, 2, 1, 0));

        const auto c = step (bOutput, c1, c2, gHigh, sumHigh, hHigh);
        // A section's low minus r2 times band plus high is its second-order all-pass, applied to
        // the finished low-pass so the low band's phase matches the other two bands.
        const auto allPass = _mm_add_ps (_mm_sub_ps (c.yL, _mm_mul_ps (r2Lanes, c.yB)), c.yH);
        // lanes 0, 1 from yL (low-pass), lanes 2, 3 from yH (high-pass), both of lanes 2, 3
        const auto dInput = _mm_shuffle_ps (c.yL, c.yH, _MM_SHUFFLE (3, 2, 3, 2));
        const auto d = step (dInput, d1, d2, gHigh, sumHigh, hHigh);

        alignas (16) float lowOut[4], midOut[4], highOut[4];
        _mm_store_ps (lowOut, allPass);
        _mm_store_ps (midOut, d.yL);
        _mm_store_ps (highOut, d.yH);

        // Low and mid come from lanes 0, 1 and high from lanes 2, 3; the remaining lanes of each
        // output are dropped.
        low[0][i] = lowOut[0];
        low[1][i] = lowOut[1];
        mid[0][i] = midOut[0];
        mid[1][i] = midOut[1];
        high[0][i] = highOut[2];
        high[1][i] = highOut[3];
    }

    // The states go back to the members so that the next block continues where this one stopped.
    store (lowFirst.s1, a1);   store (lowFirst.s2, a2);
    store (lowSecond.s1, b1);  store (lowSecond.s2, b2);
    store (highFirst.s1, c1);  store (highFirst.s2, c2);
    store (highSecond.s1, d1); store (highSecond.s2, d2);
   #else
    const float* inputs[] { left, right };

    for (int ch = 0; ch < 2; ++ch)
    {
        auto& a1 = lowFirst.s1.v[ch];   auto& a2 = lowFirst.s2.v[ch];
        auto& bl1 = lowSecond.s1.v[ch]; auto& bl2 = lowSecond.s2.v[ch];
        auto& bh1 = lowSecond.s1.v[ch + 2]; auto& bh2 = lowSecond.s2.v[ch + 2];
        auto& ca1 = highFirst.s1.v[ch]; auto& ca2 = highFirst.s2.v[ch];
        auto& c1 = highFirst.s1.v[ch + 2]; auto& c2 = highFirst.s2.v[ch + 2];
        auto& dl1 = highSecond.s1.v[ch]; auto& dl2 = highSecond.s2.v[ch];
        auto& dh1 = highSecond.s1.v[ch + 2]; auto& dh2 = highSecond.s2.v[ch + 2];

        for (int i = 0; i < numSamples; ++i)
        {
            const auto a = step (inputs[ch][i], a1, a2, lowG, r2 + lowG, lowH);
            // Lanes 0, 1 of lowSecond hold the 98.3 Hz low-pass and lanes 2, 3 hold the high-pass,
            // as in the four-lane layout.
            const auto lowPassed = step (a.yL, bl1, bl2, lowG, r2 + lowG, lowH).yL;
            const auto highPassed = step (a.yH, bh1, bh2, lowG, r2 + lowG, lowH).yH;
            const auto ap = step (lowPassed, ca1, ca2, highG, r2 + highG, highH);
            low[ch][i] = ap.yL - r2 * ap.yB + ap.yH;
            const auto c = step (highPassed, c1, c2, highG, r2 + highG, highH);
            mid[ch][i] = step (c.yL, dl1, dl2, highG, r2 + highG, highH).yL;
            high[ch][i] = step (c.yH, dh1, dh2, highG, r2 + highG, highH).yH;
        }

        // Copies the shared first section's state to lanes 2, 3, where the four-lane path keeps an
        // identical copy.
        lowFirst.s1.v[ch + 2] = a1;
        lowFirst.s2.v[ch + 2] = a2;
    }
   #endif

    // Snapping happens once per block, not per sample.
    for (auto* section : { &lowFirst, &lowSecond, &highFirst, &highSecond })
        snapToZero (*section);
}
