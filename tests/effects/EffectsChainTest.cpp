/*
 * Tests the processor's effect chain through an offline host. It covers per-effect fades and
 * pending resets under each power switch and the global "allFx" switch, the wobble onset countdown
 * that note-ons start, and how the reverb controls map to reverb parameters. A last test checks
 * that no effect state is left holding a denormal after a long decay. Each test sets parameters
 * before rendering and reads the processor's fade array, reset flags and effect state directly
 * afterwards.
 */
#include "helpers/OfflineHost.h"
#include "processor/effects/ReverbSettings.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace
{
    constexpr int fadeSamples = 1440;     // 30 ms at 48 kHz

    // Labels failures by effect index k, one name per effect in EffectChain order.
    const char* const powerSwitches[] { "fdPower", "dlPower", "rvPower", "wbPower", "stPower", "mbOn" };

    struct FadeState
    {
        float value;
        bool ramping;
        bool needsReset;
    };

    // Takes the fade value, whether it is still ramping and the pending-reset flag for effect k.
    FadeState fadeOf (OfflineHost& host, int k)
    {
        const auto& fade = host.processor.effectFades[(size_t) k];
        return { fade.getCurrentValue(), fade.isSmoothing(), host.processor.effectNeedsReset[(size_t) k] };
    }

    juce::MidiMessage noteOn (int note, float velocity = 1.0f)    { return juce::MidiMessage::noteOn (1, note, velocity); }
}

TEST (EffectsChain, PreparingSettlesEachFadeAtItsOwnSwitchWithoutLookingAtAllFx)
{
    OfflineHost host;
    host.setParameter ("rvPower", 0.0f);
    host.setParameter ("allFx", 0.0f);
    // Preparing again after setting the switches makes the fades settle from them.
    host.processor.prepareToPlay (host.sampleRate, host.blockSize);

    for (int k = 0; k < EffectChain::numEffects; ++k)
    {
        const auto state = fadeOf (host, k);
        const auto on = k != EffectChain::reverb;
        // Only the reverb is off. Preparing ignores "allFx", so every other effect starts fully in
        // with no ramp.
        EXPECT_EQ (state.value, on ? 1.0f : 0.0f) << powerSwitches[k];
        EXPECT_FALSE (state.ramping) << powerSwitches[k];
        EXPECT_EQ (state.needsReset, ! on) << powerSwitches[k];
    }

    // "All FX" off then shows as a fade-out in the first blocks.
    host.render (host.blockSize);
    EXPECT_TRUE (fadeOf (host, EffectChain::doubler).ramping);
}

TEST (EffectsChain, AllFxOffFadesAllSixOutOverThirtyMillisecondsWhateverTheirSwitches)
{
    OfflineHost host;
    host.setParameter ("allFx", 0.0f);

    host.render (host.blockSize);
    for (int k = 0; k < EffectChain::numEffects; ++k)
        EXPECT_NEAR (fadeOf (host, k).value, 1.0f - (float) host.blockSize / fadeSamples, 1.0e-4f) << powerSwitches[k];

    // In total 512 + 1440 samples have run, past the end of the 1440-sample fade.
    host.render (fadeSamples);
    for (int k = 0; k < EffectChain::numEffects; ++k)
    {
        const auto state = fadeOf (host, k);
        EXPECT_EQ (state.value, 0.0f) << powerSwitches[k];
        EXPECT_FALSE (state.ramping) << powerSwitches[k];
        EXPECT_TRUE (state.needsReset) << powerSwitches[k];
    }

    // While "All FX" is off, an effect's own switch changes nothing.
    host.setParameter ("fdPower", 0.0f);
    host.render (host.blockSize);
    host.setParameter ("fdPower", 1.0f);
    host.render (host.blockSize);
    EXPECT_EQ (fadeOf (host, EffectChain::doubler).value, 0.0f);
    EXPECT_FALSE (fadeOf (host, EffectChain::doubler).ramping);
}

TEST (EffectsChain, AllFxBackOnBringsBackTheSwitchedOnEffectsClearedAndFadingIn)
{
    OfflineHost host;
    host.setParameter ("allFx", 0.0f);
    // 2048 samples finish the fade-out and leave every effect settled at zero.
    host.render (4 * host.blockSize);

    // The reverb is switched off in the same step as "allFx" returns, so it must stay out with its
    // reset still pending.
    host.setParameter ("rvPower", 0.0f);
    host.setParameter ("allFx", 1.0f);
    host.render (host.blockSize);

    for (int k = 0; k < EffectChain::numEffects; ++k)
    {
        const auto state = fadeOf (host, k);

        if (k == EffectChain::reverb)
        {
            EXPECT_EQ (state.value, 0.0f);
            EXPECT_TRUE (state.needsReset);
        }
        else
        {
            // The others were reset on their way back and have faded in by 512/1440, about 0.356.
            EXPECT_NEAR (state.value, (float) host.blockSize / fadeSamples, 1.0e-4f) << powerSwitches[k];
            EXPECT_TRUE (state.ramping) << powerSwitches[k];
            EXPECT_FALSE (state.needsReset) << powerSwitches[k] << " was cleared on its way back";
        }
    }
}

TEST (EffectsChain, ANoteOnRestartsTheWobbleOnsetCountdownFromTheWobbleDelay)
{
    // The wobble learns "Wobble Delay" while it runs; a note-on in the next
    // block starts the countdown, which the rest of that block already runs down.
    const std::pair<float, int> cases[] { { 0.0f, 0 }, { 4.0f, 0 }, { 100.0f, 4800 - 512 }, { 1000.0f, 48000 - 512 } };

    for (const auto& [onsetDelayMs, expected] : cases)
    {
        OfflineHost host;
        host.setParameter ("wbShape", onsetDelayMs);
        // The first block lets the wobble take up the delay set above, before the note arrives in
        // the second block.
        host.render (host.blockSize);
        host.render (host.blockSize, { { 100, noteOn (60) } });
        EXPECT_NEAR (host.processor.wobble.onsetCountdown, expected, 1) << onsetDelayMs << " ms";
    }
}

TEST (EffectsChain, ANoteOnStartsTheOnsetCountdownAlsoWhileTheWobbleIsOff)
{
    OfflineHost host;
    host.setParameter ("wbShape", 100.0f);
    host.render (host.blockSize);
    host.setParameter ("wbPower", 0.0f);
    host.render (4 * host.blockSize);

    host.render (host.blockSize, { { 0, noteOn (60) } });
    // The full 4800 shows that a skipped wobble does not run its countdown down.
    EXPECT_NEAR (host.processor.wobble.onsetCountdown, 4800, 1) << "set, and not run down by a skipped wobble";
}

TEST (EffectsChain, ReverbTakesItsSettingsFromTheControls)
{
    OfflineHost host;
    host.setParameter ("rvSize", 70.0f);
    host.setParameter ("rvDamp", 30.0f);
    host.setParameter ("rvMix", 40.0f);
    host.render (host.blockSize);

    // Read after rendering, because the controls reach the reverb during processing.
    const auto parameters = host.processor.reverb.getParameters();
    EXPECT_NEAR (parameters.roomSize, 0.7f, 1.0e-5f);
    EXPECT_NEAR (parameters.damping, 0.3f, 1.0e-5f);
    // The wet level is 0.35 × mix / 100 and the dry level is 1 - 0.25 × mix / 100. At a mix of 40
    // that gives 0.14 and 0.9, as in the table below.
    EXPECT_NEAR (parameters.wetLevel, 0.14f, 1.0e-5f);
    EXPECT_NEAR (parameters.dryLevel, 0.9f, 1.0e-5f);
    EXPECT_EQ (parameters.width, 1.0f);
    EXPECT_EQ (parameters.freezeMode, 0.0f);
}

TEST (EffectsChain, ReverbMixRaisesTheWetLevelAndLowersTheDry)
{
    const std::tuple<float, float, float> cases[] { { 0.0f, 0.0f, 1.0f }, { 20.0f, 0.07f, 0.95f }, { 100.0f, 0.35f, 0.75f } };

    for (const auto& [mix, wet, dry] : cases)
    {
        // Size and damping are fixed here because only the wet and dry levels are compared.
        const auto parameters = ReverbSettings::fromParameters (60.0f, 50.0f, mix);
        EXPECT_FLOAT_EQ (parameters.wetLevel, wet) << "mix " << mix;
        EXPECT_FLOAT_EQ (parameters.dryLevel, dry) << "mix " << mix;
    }
}

TEST (EffectsChain, NoEffectStateDecaysIntoDenormalsAfterALoudNote)
{
    // Denormal numbers would make the long silent tails slow; the processor
    // flushes them to zero, so every state is either zero or a normal number.
    OfflineHost host;
    host.setParameter ("dlFb", 95.0f);
    host.setParameter ("fdRegen", 95.0f);
    host.setParameter ("rvSize", 100.0f);
    host.setParameter ("release", 1.0f);
    // A note of a quarter second (12000 samples), then a minute of silence, with feedback,
    // regeneration and room size at their highest, gives long decaying tails to inspect.
    host.render (24000, { { 0, noteOn (60) }, { 12000, juce::MidiMessage::noteOff (1, 60) } });
    host.render (60 * 48000);

    // FLT_MIN is the smallest normal float, so any nonzero value below it is a denormal.
    const auto isDenormal = [] (float value) { return value != 0.0f && std::abs (value) < FLT_MIN; };
    auto denormals = 0;
    const auto count = [&] (const auto& values)
    {
        for (auto value : values)
            denormals += isDenormal (value) ? 1 : 0;
    };

    auto& p = host.processor;

    // Checks every channel of the doubler, delay and wobble lines.
    for (const auto* line : { &p.doubler.line, &p.delay.line, &p.wobble.line })
        for (const auto& channel : line->lines)
            count (channel);

    count (p.doubler.toneState);
    count (p.delay.highCutState);
    count (p.delay.lowCutState);
    count (p.saturation.splitState);

    for (const auto& band : p.smash.bands)
        count (std::array<float, 1> { band.meanSquare });

    EXPECT_EQ (denormals, 0);
}
