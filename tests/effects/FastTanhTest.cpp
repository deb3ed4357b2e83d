#include "processor/effects/FastTanh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

TEST (FastTanh, IsAsAccurateAsTheLibraryTanhEverywhere)
{
    // Dense over the range where tanh is not yet 1, across the switch between the two forms.
    auto worst = 0.0;

    for (auto x = -12.0f; x < 12.0f; x += 1.0e-4f)
    {
        const auto exact = std::tanh ((double) x);
        const auto error = std::abs ((double) fastTanh (x) - exact) / std::max (std::abs (exact), 1.0e-30);
        worst = std::max (worst, error);
    }

    EXPECT_LT (worst, 2.5e-7);
}

TEST (FastTanh, KeepsTheEdgeValues)
{
    const auto infinity = std::numeric_limits<float>::infinity();
    EXPECT_EQ (fastTanh (0.0f), 0.0f);
    EXPECT_EQ (fastTanh (1.0e-30f), 1.0e-30f);
    EXPECT_EQ (fastTanh (100.0f), 1.0f);
    EXPECT_EQ (fastTanh (-100.0f), -1.0f);
    EXPECT_EQ (fastTanh (infinity), 1.0f);
    EXPECT_EQ (fastTanh (-infinity), -1.0f);
    EXPECT_TRUE (std::isnan (fastTanh (std::numeric_limits<float>::quiet_NaN())));
}

#if VELLUMBRA_FAST_TANH_SSE
TEST (FastTanh, FourLanesGiveTheBitsOfFourCalls)
{
    // Every lane small (the series in the lanes), and one lane at a time
    // beyond the series' reach (all four through the scalar function), with
    // zeros of both signs and the values either side of the switch.
    const auto below = std::nextafter (0.5f, 0.0f);
    const float values[] = { 0.0f, -0.0f, 1.0e-30f, -3.0e-8f, 0.013f, -0.21f, 0.4999f, below, -below,
                             0.5f, -0.5f, 0.73f, -2.9f, 40.0f, std::numeric_limits<float>::infinity() };

    auto differences = 0;

    for (const auto a : values)
        for (const auto b : values)
            for (const auto lane : { 0, 1, 2, 3 })
            {
                alignas (16) float in[4] { 0.3f * a, -0.7f * b, b, a };
                in[lane] = a;

                alignas (16) float out[4];
                _mm_store_ps (out, fastTanh (_mm_load_ps (in)));

                for (int k = 0; k < 4; ++k)
                {
                    const auto expected = fastTanh (in[k]);
                    differences += std::memcmp (&out[k], &expected, sizeof (float)) != 0 ? 1 : 0;
                }
            }

    EXPECT_EQ (differences, 0);
}
#endif
