/*
 * Checks StereoLinkwitzRiley against juce::dsp::LinkwitzRileyFilter for each of three types and
 * three cutoffs, over random blocks of changing length with a silent stretch, and again on an
 * impulse after reset. It then checks that processTogether on two filters gives exactly what each
 * filter gives when run alone. The filter is prepared with a sample rate only, and is given a
 * sample count each time it processes.
 */
#include "helpers/StereoLinkwitzRiley.h"

#include <gtest/gtest.h>

TEST (StereoLinkwitzRiley, ComputesWhatJucesLinkwitzRileyFilterComputes)
{
    using Type = StereoLinkwitzRiley::Type;
    constexpr double sampleRate = 48000.0;
    // The fixed seed makes block lengths and noise repeat from run to run.
    juce::Random random (3);

    for (auto type : { Type::lowpass, Type::highpass, Type::allpass })
        for (auto frequency : { 98.3f, 1660.0f, 15000.0f })
        {
            StereoLinkwitzRiley ours;
            ours.prepare (sampleRate);
            ours.setType (type);
            ours.setCutoffFrequency (frequency);

            juce::dsp::LinkwitzRileyFilter<float> juces;
            // 2 channels with a maximum block of 512 samples, which covers every block length
            // drawn below.
            juces.prepare ({ sampleRate, 512, 2 });
            juces.setType (type);
            juces.setCutoffFrequency (frequency);

            // Blocks of changing length, with a stretch of silence in which
            // the states fall below JUCE's snapping threshold.
            for (int block = 0; block < 60; ++block)
            {
                // nextInt(512) returns 0 to 511, so lengths run from 1 to 512 and are never empty.
                const auto length = 1 + random.nextInt (512);
                // Blocks 20 to 39 are silent, so the filter states decay toward zero.
                const auto loudness = block >= 20 && block < 40 ? 0.0f : 1.0f;
                juce::AudioBuffer<float> ourBuffer (2, length);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < length; ++i)
                        ourBuffer.setSample (ch, i, loudness * (random.nextFloat() * 2.0f - 1.0f));

                // The copy is taken before processing, so both filters see the same input.
                auto juceBuffer = ourBuffer;
                ours.process (ourBuffer, length);
                juce::dsp::AudioBlock<float> juceBlock (juceBuffer);
                juces.process (juce::dsp::ProcessContextReplacing<float> (juceBlock));

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < length; ++i)
                        ASSERT_FLOAT_EQ (ourBuffer.getSample (ch, i), juceBuffer.getSample (ch, i))
                            << "type " << (int) type << ", " << frequency << " Hz, block " << block << ", sample " << i;
            }

            // Both filters are reset and then fed an impulse on the left, so any state left over
            // after reset would show as a mismatch.
            ours.reset();
            juces.reset();
            juce::AudioBuffer<float> ourImpulse (2, 64);
            ourImpulse.clear();
            ourImpulse.setSample (0, 0, 1.0f);
            auto juceImpulse = ourImpulse;
            ours.process (ourImpulse, 64);
            juce::dsp::AudioBlock<float> juceBlock (juceImpulse);
            juces.process (juce::dsp::ProcessContextReplacing<float> (juceBlock));

            for (int i = 0; i < 64; ++i)
                ASSERT_FLOAT_EQ (ourImpulse.getSample (0, i), juceImpulse.getSample (0, i)) << "after reset, sample " << i;
        }
}

TEST (StereoLinkwitzRiley, TwoFiltersRunTogetherGiveWhatEachGivesAlone)
{
    using Type = StereoLinkwitzRiley::Type;
    juce::Random random (5);

    const auto makeFilter = [] (Type type, float frequency)
    {
        StereoLinkwitzRiley filter;
        filter.prepare (48000.0);
        filter.setType (type);
        filter.setCutoffFrequency (frequency);
        return filter;
    };

    for (auto firstType : { Type::lowpass, Type::highpass, Type::allpass })
        for (auto secondType : { Type::lowpass, Type::highpass, Type::allpass })
        {
            // Each filter gets a different cutoff so that crossed coefficients or states would
            // show. The alone copies keep separate state.
            auto firstTogether = makeFilter (firstType, 98.3f), secondTogether = makeFilter (secondType, 1660.0f);
            auto firstAlone = makeFilter (firstType, 98.3f), secondAlone = makeFilter (secondType, 1660.0f);

            for (int block = 0; block < 8; ++block)
            {
                // New random input for each block, while filter state carries over across all 8
                // blocks.
                juce::AudioBuffer<float> a (2, 300), b (2, 300);

                for (auto* buffer : { &a, &b })
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < 300; ++i)
                            buffer->setSample (ch, i, random.nextFloat() - 0.5f);

                auto aAlone = a, bAlone = b;
                StereoLinkwitzRiley::processTogether (firstTogether, a, secondTogether, b, 300);
                firstAlone.process (aAlone, 300);
                secondAlone.process (bAlone, 300);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 300; ++i)
                    {
                        // Exact equality: running two filters together must not change a single
                        // bit.
                        ASSERT_EQ (a.getSample (ch, i), aAlone.getSample (ch, i));
                        ASSERT_EQ (b.getSample (ch, i), bAlone.getSample (ch, i));
                    }
            }
        }
}
