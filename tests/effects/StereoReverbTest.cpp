#include "processor/effects/ReverbSettings.h"
#include "processor/effects/StereoReverb.h"
#include "helpers/SideBySide.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    constexpr double sampleRate = 48000.0;

    /** Different on each side: a chord on the left, a rising tone and a click train on the right, with gaps. */
    float signalAt (int channel, int i)
    {
        const auto t = i / sampleRate;
        const auto gap = (i / 3000) % 4 == 3;    // 62 ms of silence every quarter second

        if (gap)
            return 0.0f;

        if (channel == 0)
            return 0.4f * (float) (std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)
                                   + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * t));

        return 0.7f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (150.0 + 400.0 * t) * t) + (i % 997 == 0 ? 0.9f : 0.0f);
    }

    void fill (juce::AudioBuffer<float>& buffer, int start)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, signalAt (ch, start + i));
    }

    bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < 2; ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }
}

TEST (StereoReverb, ComputesWhatJucesReverbComputes)
{
    // Settings changed on the way (they glide), frozen and not, in blocks of
    // every kind; the silent gaps are too short for a tail to ring out.
    const std::vector<std::pair<const char*, std::vector<int>>> blockings = {
        { "1", { 1 } }, { "64", { 64 } }, { "512", { 512 } }, { "uneven", { 1, 511, 37, 200, 3, 64 } }
    };
    const juce::Reverb::Parameters settings[] = {
        ReverbSettings::fromParameters (60.0f, 50.0f, 20.0f),
        ReverbSettings::fromParameters (100.0f, 0.0f, 100.0f),
        { 0.3f, 0.9f, 0.5f, 0.6f, 0.4f, 0.0f },
        { 0.8f, 0.2f, 0.4f, 0.5f, 1.0f, 1.0f },     // frozen
        ReverbSettings::fromParameters (10.0f, 70.0f, 40.0f),
    };

    for (const auto& [name, sizes] : blockings)
    {
        juce::Reverb theirs;
        StereoReverb ours;
        theirs.setSampleRate (sampleRate);
        ours.setSampleRate (sampleRate);

        constexpr int length = 5 * 48000;

        const auto difference = SideBySide::firstDifference (
            length, sizes, signalAt,
            [&] (int start)
            {
                const auto setting = settings[(size_t) (start * 5 / length)];
                theirs.setParameters (setting);
                ours.setParameters (setting);
            },
            [&] (juce::AudioBuffer<float>& b, int n, int) { ours.processStereo (b.getWritePointer (0), b.getWritePointer (1), n); },
            [&] (juce::AudioBuffer<float>& b, int n, int) { theirs.processStereo (b.getWritePointer (0), b.getWritePointer (1), n); });

        EXPECT_EQ (difference, -1) << "blocks of " << name;
    }
}

TEST (StereoReverb, ATailEndsInExactZerosOnceOnlyRoundingKeepsItAliveAndThenRests)
{
    // JUCE's reverb rounds its states to steps of about 7.5e-9 to keep them
    // from turning denormal, and that rounding keeps a few steps circling for
    // ever. Ours computes the same bits until its tail is down to such steps,
    // then comes to exact zero and rests; all it leaves out is what JUCE's
    // would go on playing for ever, far below hearing.
    // Sound on one side only must wake the reverb as sound on both does.
    struct Case { const char* what; float size, damp, mix, residualBound; bool rightOnly; };
    const Case cases[] = { { "defaults", 60.0f, 50.0f, 20.0f, 1.0e-6f, false },
                           { "largest room, undamped, all wet", 100.0f, 0.0f, 100.0f, 3.0e-5f, false },
                           { "defaults, sound on the right only", 60.0f, 50.0f, 20.0f, 1.0e-6f, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto setting = ReverbSettings::fromParameters (c.size, c.damp, c.mix);
        juce::Reverb theirs;
        StereoReverb ours;
        theirs.setSampleRate (sampleRate);
        ours.setSampleRate (sampleRate);
        theirs.setParameters (setting);
        ours.setParameters (setting);

        constexpr int blockSize = 512, soundBlocks = 20, totalBlocks = 90 * 48000 / blockSize;
        auto restedAt = -1;
        auto identicalUntilRest = true, silentAtRest = true;
        auto residualPeak = 0.0f, lastMinutePeak = 0.0f;

        for (int block = 0; block < totalBlocks; ++block)
        {
            juce::AudioBuffer<float> a (2, blockSize), r (2, blockSize);

            if (block < soundBlocks)
                fill (a, block * blockSize);
            else
                a.clear();

            if (c.rightOnly)
                a.clear (0, 0, blockSize);

            r.makeCopyOf (a);
            theirs.processStereo (r.getWritePointer (0), r.getWritePointer (1), blockSize);

            if (block >= soundBlocks && ours.isAtRest())
            {
                ours.skipSilence (blockSize);
                restedAt = restedAt < 0 ? block : restedAt;
            }
            else
            {
                ours.processStereo (a.getWritePointer (0), a.getWritePointer (1), blockSize);
            }

            const auto theirPeak = juce::jmax (r.getMagnitude (0, 0, blockSize), r.getMagnitude (1, 0, blockSize));

            if (restedAt < 0)
            {
                identicalUntilRest = identicalUntilRest && sameBits (a, r);
            }
            else
            {
                silentAtRest = silentAtRest && a.getMagnitude (0, blockSize) == 0.0f;
                residualPeak = juce::jmax (residualPeak, theirPeak);
            }

            if (block >= totalBlocks - 60 * 48000 / blockSize)
                lastMinutePeak = juce::jmax (lastMinutePeak, theirPeak);
        }

        ASSERT_GE (restedAt, 0) << "never came to rest";
        EXPECT_LT (restedAt * blockSize / sampleRate, 30.0) << "seconds until at rest";
        EXPECT_TRUE (identicalUntilRest);
        EXPECT_TRUE (silentAtRest);
        EXPECT_LT (residualPeak, c.residualBound) << "what JUCE's reverb plays after ours has come to rest";
        EXPECT_GT (lastMinutePeak, 0.0f) << "JUCE's tail now ends by itself: the clearing may be needless";
    }
}
