#include "ReferenceOutputStages.h"
#include "helpers/SideBySide.h"

#include <gtest/gtest.h>

// The Preamp runs its shelves, shaper and high-pass in one pass per frame. It
// must give the bits of the four separate passes (kept in ReferenceOutputStages.h):
// a sine on the left and noise on the right, quiet and loud (both branches of
// the tanh), with the amount held, moving (gains ramping, tone redesigned)
// and with silence between, in blocks of 1, 64, 512 and uneven sizes.

namespace
{
    constexpr int totalSamples = 60000;

    float signalAt (int channel, int i, juce::Random& noise)
    {
        if (i >= 20000 && i < 35000)
            return (i % 3 == 0) ? -0.0f : 0.0f;

        const auto level = (i / 4000) % 2 == 0 ? 0.05f : 1.6f;

        if (channel == 0)
            return level * (float) std::sin (0.021 * i) + 0.1f * level;

        return level * (noise.nextFloat() * 2.0f - 1.0f);
    }

    struct Case
    {
        const char* name;
        float (*amountAt) (int position);
    };
}

TEST (PreampStage, OnePassGivesTheBitsOfTheSeparatePasses)
{
    const juce::ScopedNoDenormals noDenormals;   // as on the audio thread

    const Case cases[] = {
        { "held amount", [] (int) { return 0.35f; } },
        { "moving amount", [] (int position) { return position < 5000 ? 0.2f
                                                      : position < 5600 ? 0.9f      // turned again mid-ramp
                                                      : position < 30000 ? 0.55f
                                                      : (float) ((position / 700) % 10) / 9.0f; } },
    };

    for (const auto& c : cases)
    {
        for (const auto& [name, sizes] : SideBySide::blockings)
        {
            PreampStage stage, reference;

            for (auto* s : { &stage, &reference })
            {
                s->prepare (48000.0, 512);
                s->setAmount (c.amountAt (0));
            }

            juce::Random noise (99);

            const auto difference = SideBySide::firstDifference (
                totalSamples, sizes,
                [&noise] (int channel, int i) { return signalAt (channel, i, noise); },
                [&] (int start)
                {
                    for (auto* s : { &stage, &reference })
                        s->setAmount (c.amountAt (start));
                },
                [&] (juce::AudioBuffer<float>& b, int, int) { stage.process (b); },
                [&] (juce::AudioBuffer<float>& b, int, int) { referencePreamp (reference, b); });

            EXPECT_EQ (difference, -1) << c.name << ", blocks of " << name;
        }
    }
}
