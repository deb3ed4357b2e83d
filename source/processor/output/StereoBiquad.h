#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define VELLUMBRA_BIQUAD_SSE 1
#else
 #define VELLUMBRA_BIQUAD_SSE 0
#endif

/**
    A second-order IIR filter for the two mix channels, with its coefficients
    and state held in double precision while the samples stay float.

    In single precision a filter whose poles lie a hair inside the unit circle
    (an 8 Hz high-pass at several hundred kHz sits about 10^-4 from it) can be
    rounded onto or beyond the circle and grow without bound; in double it
    stays where it was designed.

    Prepared and run like JUCE's own processors, and like them it takes a
    state that has rung out below 10^-8 as silence after each block. New
    coefficients leave the state as it is, so a change of tone glides rather
    than restarts.
*/
class StereoBiquad
{
public:
    /** Clears the state; the coefficients stay. */
    void prepare (const juce::dsp::ProcessSpec&) noexcept   { reset(); }

    void reset() noexcept;

    /** Takes coefficients in JUCE's order: b0, b1, b2, a0, a1, a2 (not yet divided by a0). */
    void setCoefficients (const std::array<double, 6>& coefficients) noexcept;

    /** Filters channels 0 and 1 of the block in place. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** True while the state is exactly zero: silence in then gives silence out. */
    bool isAtRest() const noexcept
    {
        return state[0][0] == 0.0 && state[0][1] == 0.0 && state[1][0] == 0.0 && state[1][1] == 0.0;
    }

    /**
        One frame of the two channels: on SSE2 the left and right samples in
        the low two lanes, so that both channels take one instruction.
    */
   #if VELLUMBRA_BIQUAD_SSE
    using Frame = __m128;
    static Frame makeFrame (float left, float right) noexcept     { return _mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right)); }
    static float leftOf (Frame frame) noexcept                    { return _mm_cvtss_f32 (frame); }
    static float rightOf (Frame frame) noexcept                   { return _mm_cvtss_f32 (_mm_shuffle_ps (frame, frame, _MM_SHUFFLE (1, 1, 1, 1))); }
   #else
    struct Frame { float left, right; };
    static Frame makeFrame (float left, float right) noexcept     { return { left, right }; }
    static float leftOf (Frame frame) noexcept                    { return frame.left; }
    static float rightOf (Frame frame) noexcept                   { return frame.right; }
   #endif

    /**
        The filter run one frame at a time, for a loop that chains several
        stages per sample: it copies the coefficients and the state in (where
        they can stay in registers), and store() writes the state back,
        snapped as process() snaps it. The same operations in the same order
        as process(), so the same bits.
    */
    class Stepper
    {
    public:
        explicit Stepper (const StereoBiquad& filter) noexcept;

        Frame step (Frame input) noexcept;

        void store (StereoBiquad& filter) const noexcept;

    private:
       #if VELLUMBRA_BIQUAD_SSE
        __m128d b0, b1, b2, a1, a2, s1, s2;
       #else
        double b0, b1, b2, a1, a2, s1[2], s2[2];
       #endif
    };

    /** The magnitude response at a frequency, for a sample rate. */
    double getMagnitudeForFrequency (double frequencyHz, double sampleRate) const noexcept;

private:
    static double snapToZero (double value) noexcept    { return std::abs (value) < 1.0e-8 ? 0.0 : value; }

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double state[2][2] {};
};

//==============================================================================
inline StereoBiquad::Stepper::Stepper (const StereoBiquad& filter) noexcept
   #if VELLUMBRA_BIQUAD_SSE
    : b0 (_mm_set1_pd (filter.b0)), b1 (_mm_set1_pd (filter.b1)), b2 (_mm_set1_pd (filter.b2)),
      a1 (_mm_set1_pd (filter.a1)), a2 (_mm_set1_pd (filter.a2)),
      s1 (_mm_setr_pd (filter.state[0][0], filter.state[1][0])),
      s2 (_mm_setr_pd (filter.state[0][1], filter.state[1][1]))
   #else
    : b0 (filter.b0), b1 (filter.b1), b2 (filter.b2), a1 (filter.a1), a2 (filter.a2),
      s1 { filter.state[0][0], filter.state[1][0] }, s2 { filter.state[0][1], filter.state[1][1] }
   #endif
{
}

inline StereoBiquad::Frame StereoBiquad::Stepper::step (Frame input) noexcept
{
    // Transposed direct form II, as in process().
   #if VELLUMBRA_BIQUAD_SSE
    const auto x = _mm_cvtps_pd (input);
    const auto y = _mm_add_pd (_mm_mul_pd (b0, x), s1);
    s1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), s2);
    s2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
    return _mm_cvtpd_ps (y);
   #else
    float out[2];
    const float in[2] { input.left, input.right };

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto x = (double) in[ch];
        const auto y = b0 * x + s1[ch];
        s1[ch] = b1 * x - a1 * y + s2[ch];
        s2[ch] = b2 * x - a2 * y;
        out[ch] = (float) y;
    }

    return { out[0], out[1] };
   #endif
}

inline void StereoBiquad::Stepper::store (StereoBiquad& filter) const noexcept
{
    double first[2], second[2];

   #if VELLUMBRA_BIQUAD_SSE
    _mm_storeu_pd (first, s1);
    _mm_storeu_pd (second, s2);
   #else
    std::copy (s1, s1 + 2, first);
    std::copy (s2, s2 + 2, second);
   #endif

    for (int ch = 0; ch < 2; ++ch)
    {
        filter.state[ch][0] = snapToZero (first[ch]);
        filter.state[ch][1] = snapToZero (second[ch]);
    }
}
