#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define VELLUMBRA_LADDER_SSE 1
#else
 #define VELLUMBRA_LADDER_SSE 0
#endif

/**
    The "Cutoff" low-pass: a four-pole transistor-ladder model with a
    saturating input and feedback, 24 dB per octave, for the two mix channels.

    It computes what juce::dsp::LadderFilter<float> in its LPF24 mode computes,
    bit for bit: the same tanh table, the same one-pole stages and the same
    50 ms glides of the cutoff and the resonance. It differs in how it gets
    there: both channels run in one pass with the state held in locals, and
    while the glides rest the coefficients are worked out once per block
    rather than for every sample.
*/
class CutoffLadder
{
public:
    CutoffLadder();

    /** Sets the rate and clears the state; the glides jump to their targets. */
    void prepare (double sampleRate);

    /** Clears the state; the glides jump to their targets. */
    void reset() noexcept;

    /** The corner frequency in Hz (above 0, below Nyquist); glides there in 50 ms. */
    void setCutoffFrequencyHz (float newCutoffHz) noexcept;

    /** 0 to 1; near 1 the filter rings on its own. Glides there in 50 ms. */
    void setResonance (float newResonance) noexcept;

    /** 1 or more: how hard the input and the feedback are driven into the tanh. */
    void setDrive (float newDrive) noexcept;

    /** Filters left and right in place. */
    void process (float* left, float* right, int numSamples) noexcept;

    /**
        True while the state is exactly zero and the glides rest: a silent
        block then comes out as positive zeros and changes nothing, so it
        need not be computed (process itself skips it).
    */
    bool isAtRest() const noexcept;

private:
    static constexpr int numStages = 5;   // the feedback sum and four poles
    using State = std::array<float, numStages>;

    /** The coefficients the glides give for one sample. */
    struct Coefficients
    {
        float pole, inputWeight, stateWeight, feedback;
    };

    Coefficients coefficientsFor (float cutoffTransform, float scaledResonance) const noexcept;
    float saturate (float x) const noexcept;
    float processSample (float input, State& s, const Coefficients& k) const noexcept;

    template <typename NextCoefficients>
    void processFrames (float* left, float* right, int numSamples, NextCoefficients&&) noexcept;

    void updateCutoffTarget() noexcept;

    State stateLeft {}, stateRight {};

    float drive = 1.0f, driveGain = 1.0f, feedbackDrive = 1.0f, feedbackGain = 1.0f;
    float cutoffHz = 200.0f, resonance = 0.0f, cutoffScaler = 0.0f;
    juce::SmoothedValue<float> cutoffTransform, scaledResonance;

    // tanh over -5 to 5 at 128 points plus a guard point, read with linear
    // interpolation (the table of the ladder this one matches).
    static constexpr int tablePoints = 128;
    static constexpr float tableMinimum = -5.0f, tableMaximum = 5.0f;
    std::array<float, tablePoints + 1> tanhTable {};
    float tableScaler = 0.0f, tableOffset = 0.0f;
};
