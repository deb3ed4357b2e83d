/*
 * Checks StereoLinkwitzRiley sample for sample against juce::dsp::LinkwitzRileyFilter for every
 * type and three cutoffs. Both filters get the same random stereo blocks of changing length.
 * Afterwards both are reset and fed the same impulse, so their state handling and reset must match
 * too.
 */
#include "processor/effects/StereoLinkwitzRiley.h"

#include <gtest/gtest.h>

TEST (StereoLinkwitzRiley, ComputesWhatJucesLinkwitzRileyFilterComputes)
{
    using Type = StereoLinkwitzRiley::Type;
    constexpr double sampleRate = 48000.0;
    juce::Random random (3);

    for (auto type : { Type::lowpass, Type::highpass, Type::allpass })
        for (auto frequency : { 98.3f, 1660.0f, 15000.0f })
        {
            StereoLinkwitzRiley ours;
            ours.prepare (sampleRate);
            ours.setType (type);
            ours.setCutoffFrequency (frequency);

            juce::dsp::LinkwitzRileyFilter<float> juces;
            // Spec of 48 kHz, blocks of at most 512 samples and two channels; the random block
            // lengths below stay within 1 to 512.
            juces.prepare ({ sampleRate, 512, 2 });
            juces.setType (type);
            juces.setCutoffFrequency (frequency);

            // Blocks of changing length, with a stretch of silence in which
            // the states fall below JUCE's snapping threshold.
            for (int block = 0; block < 60; ++block)
            {
                const auto length = 1 + random.nextInt (512);
                // Blocks 20 to 39 are silent.
                const auto loudness = block >= 20 && block < 40 ? 0.0f : 1.0f;
                juce::AudioBuffer<float> ourBuffer (2, length);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < length; ++i)
                        ourBuffer.setSample (ch, i, loudness * (random.nextFloat() * 2.0f - 1.0f));

                // The copy is taken before processing, so both filters get identical input.
                auto juceBuffer = ourBuffer;
                ours.process (ourBuffer, length);
                juce::dsp::AudioBlock<float> juceBlock (juceBuffer);
                juces.process (juce::dsp::ProcessContextReplacing<float> (juceBlock));

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < length; ++i)
                        ASSERT_FLOAT_EQ (ourBuffer.getSample (ch, i), juceBuffer.getSample (ch, i))
                            << "type " << (int) type << ", " << frequency << " Hz, block " << block << ", sample " << i;
            }

            ours.reset();
            juces.reset();
            juce::AudioBuffer<float> ourImpulse (2, 64);
            ourImpulse.clear();
            // The impulse is on the left channel only, and only that channel is compared.
            ourImpulse.setSample (0, 0, 1.0f);
            auto juceImpulse = ourImpulse;
            ours.process (ourImpulse, 64);
            juce::dsp::AudioBlock<float> juceBlock (juceImpulse);
            juces.process (juce::dsp::ProcessContextReplacing<float> (juceBlock));

            for (int i = 0; i < 64; ++i)
                ASSERT_FLOAT_EQ (ourImpulse.getSample (0, i), juceImpulse.getSample (0, i)) << "after reset, sample " << i;
        }
}
