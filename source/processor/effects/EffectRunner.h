#pragma once

// effects/: the six switchable effects (doubler, delay, reverb, wobble,
// saturation, Smash), their on/off crossfade runner and the tempo divisions.
// Each effect processes the mix buffer it is given and calls nothing else of
// the instrument; the processor reads their parameters and runs them.

#include <juce_audio_basics/juce_audio_basics.h>

/** The six switchable effects in the order the mix passes them. */
struct EffectChain
{
    enum Index
    {
        doubler,
        delay,
        reverb,
        wobble,
        saturation,
        smash
    };

    static constexpr int numEffects = 6;
};

/**
    Switches one effect of the chain in and out without a click: a change of
    its switch starts a 30 ms linear crossfade between the dry mix and the
    processed one; a fully faded-out effect is skipped at no cost, and its
    state is cleared before it is heard again.

    A fade value of 1 means fully in, 0 fully out. The fade only advances in
    blocks in which it was ramping at their start.
*/
struct EffectRunner
{
    static constexpr double fadeSeconds = 0.03;

    /** A settled fade (1 when on, else 0) and a pending reset for an effect that starts out off. */
    static void prepare (juce::SmoothedValue<float>& fade, bool& needsReset, bool on, double sampleRate);

    /**
        Runs one effect over the whole of mix (channels 0 and 1) in place.
        `reset` clears the effect's state; `process` maps its parameters and
        processes mix in place. dry is the scratch copy for a crossfade.
    */
    template <typename ResetAction, typename ProcessAction>
    static void run (juce::SmoothedValue<float>& fade, bool& needsReset,
                     juce::AudioBuffer<float>& mix, juce::AudioBuffer<float>& dry,
                     bool on, ResetAction&& reset, ProcessAction&& process)
    {
        if (on)
        {
            fade.setTargetValue (1.0f);

            if (needsReset)
            {
                reset();
                needsReset = false;
            }
        }
        else
        {
            fade.setTargetValue (0.0f);

            if (! fade.isSmoothing() && fade.getCurrentValue() < silentFade)
            {
                needsReset = true;
                return;
            }
        }

        const auto crossfading = fade.isSmoothing();

        if (crossfading)
            keepDryCopy (mix, dry);

        process();

        if (crossfading)
            crossfadeWithDry (fade, mix, dry);
    }

    static constexpr float silentFade = 0.001f;

private:
    static void keepDryCopy (const juce::AudioBuffer<float>& mix, juce::AudioBuffer<float>& dry);
    static void crossfadeWithDry (juce::SmoothedValue<float>& fade, juce::AudioBuffer<float>& mix,
                                  const juce::AudioBuffer<float>& dry) noexcept;
};
