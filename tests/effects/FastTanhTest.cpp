#include "processor/effects/FastTanh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
