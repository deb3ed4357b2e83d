#include "ReferenceOutputStages.h"
#include "helpers/SideBySide.h"

#include <gtest/gtest.h>

#include <functional>

// A stage at rest passes a silent block without computing it. These tests run
// the full arithmetic, kept here as the reference, beside the stage itself and
// compare every bit (zeros' signs included) through sound, a long silence and
// sound again, in blocks of 1, 64, 512 and uneven sizes.

namespace
{
    /** Loud, different on each side, for a while; then silence (negative zeros among it); then sound again. */
    float signalAt (int channel, int i)
    {
        if (i < 3000 || i > 400000)
            return 1.7f * (float) std::sin (0.013 * i * (channel + 1)) + (channel == 0 ? 0.2f : -0.3f);

        return (i % 7 == 0) ? -0.0f : 0.0f;
    }

    template <typename Fast, typename Reference>
    void compareThroughSilence (const char* what, Fast&& fast, Reference&& reference, std::function<bool()> atRest)
    {
        const std::vector<std::pair<const char*, std::vector<int>>> blockings = {
            { "1", { 1 } }, { "64", { 64 } }, { "512", { 512 } }, { "uneven", { 1, 511, 37, 200, 3, 64 } }
        };

        for (const auto& [name, sizes] : blockings)
        {
            auto sawRest = false;

            fast (nullptr, 0);   // restart both
            reference (nullptr, 0);

            const auto difference = SideBySide::firstDifference (
                410000, sizes, signalAt, [] (int) {},
                [&] (juce::AudioBuffer<float>& b, int n, int) { fast (&b, n); sawRest = sawRest || atRest(); },
                [&] (juce::AudioBuffer<float>& b, int n, int) { reference (&b, n); });

            EXPECT_EQ (difference, -1) << what << ", blocks of " << name;
            EXPECT_TRUE (sawRest) << what << ", blocks of " << name << ": never came to rest";
        }
    }
}

TEST (Silence, PreampAndLimiterAtRestGiveTheSameBitsAsTheFullArithmetic)
{
    const juce::ScopedNoDenormals noDenormals;   // as on the audio thread
    PreampStage fast, reference;

    const auto restartPreamps = [&]
    {
        for (auto* stage : { &fast, &reference })
        {
            stage->prepare (48000.0, 512);
            stage->updateTone (0.6f);
            stage->setAmount (0.6f);
        }
    };

    compareThroughSilence ("preamp",
                           [&] (juce::AudioBuffer<float>* b, int) { if (b == nullptr) restartPreamps(); else fast.process (*b); },
                           [&] (juce::AudioBuffer<float>* b, int) { if (b != nullptr) referencePreamp (reference, *b); },
                           [&] { return fast.isAtRest(); });

    OutputLimiter fastLimiter, referenceLimiter_;

    compareThroughSilence ("limiter",
                           [&] (juce::AudioBuffer<float>* b, int n) { if (b == nullptr) fastLimiter.prepare (48000.0); else fastLimiter.process (*b, n); },
                           [&] (juce::AudioBuffer<float>* b, int n) { if (b == nullptr) referenceLimiter_.prepare (48000.0); else referenceLimiter (referenceLimiter_, *b, n); },
                           [&] { return fastLimiter.isAtRest(); });
}
