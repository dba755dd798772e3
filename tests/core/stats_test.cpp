#include "core/stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace pelzo;

namespace {

// Nearest rank on a sorted copy: the value at rank ceil(p N).
double NearestRank(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    size_t k = size_t(std::ceil(p * double(v.size()) - 1e-9));
    k = std::clamp<size_t>(k, 1, v.size());
    return v[k - 1];
}

}  // namespace

TEST(LevelHistogram, NearestRankPercentilesFromATableOfCases)
{
    constexpr double Inf = std::numeric_limits<double>::infinity();
    struct Expect {
        int percent;
        double level;
    };
    const struct {
        const char* what;
        int stepsPerDb;
        std::vector<double> levels;
        std::vector<Expect> expect;
    } cases[] = {
        {"no sample", 100, {}, {{10, 0}, {50, 0}, {90, 0}}},
        {"one sample", 100, {63.27}, {{10, 63.27}, {50, 63.27}, {90, 63.27}}},
        {"all equal", 10, {61.5, 61.5, 61.5, 61.5}, {{10, 61.5}, {50, 61.5}, {90, 61.5}}},
        // Ranks 5, 3 and 1 of five: a tie answers for every rank it covers.
        {"ties", 100, {90, 30, 90, 30, 30}, {{10, 90}, {50, 30}, {90, 30}}},
        // Grows below and above its first level; ranks 1, 3, 5, 6 of six.
        {"grows both ways", 100, {60.0, 59.99, 80.01, 30.5, 120.25, 60.0},
         {{90, 30.5}, {50, 60.0}, {20, 80.01}, {10, 120.25}}},
        // Held to -100 … 300 dB, NaN to the lowest: four at -100, three at 300.
        {"held to the ends", 100, {-1e9, 1e9, 400, -273, std::nan(""), Inf, -Inf},
         {{90, -100}, {50, -100}, {40, 300}, {10, 300}}},
        // Hundredths keep what tenths round together (59.96 and 60.04 are both 60.0 in tenths).
        {"tenths", 10, {59.94, 59.96, 60.04}, {{90, 59.9}, {50, 60.0}, {10, 60.0}}},
        // Halves of a step round away from zero, just below a half rounds down.
        {"halves", 10, {0.25, -0.25, 0.049999999999999996, -0.049999999999999996}, {{90, -0.3}, {60, 0}, {10, 0.3}}},
        {"hundredths", 100, {59.94, 59.96, 60.04}, {{90, 59.94}, {50, 59.96}, {10, 60.04}}},
    };
    for (const auto& c : cases) {
        LevelHistogram h(c.stepsPerDb);
        for (const double l : c.levels) h.add(l);
        EXPECT_EQ(h.count(), c.levels.size()) << c.what;
        // Exactly the step's value: a figure printed with one decimal must not wobble.
        for (const Expect& e : c.expect) EXPECT_EQ(h.exceeded(e.percent), e.level) << c.what << " L" << e.percent;
    }
}

TEST(LevelHistogram, ExceededRankIsTheNearestRank)
{
    const struct { int percent; uint64_t n, rank; } cases[] = {
        {10, 1, 1}, {90, 1, 1}, {10, 10, 9}, {90, 10, 1}, {50, 5, 3}, {50, 4, 2}, {10, 14, 13}, {90, 14, 2},
        {90, 2592000, 259200}, {100, 7, 1}, {0, 7, 7}};
    for (const auto& c : cases) EXPECT_EQ(ExceededRank(c.percent, c.n), c.rank) << c.percent << " of " << c.n;
}

TEST(LevelHistogram, ClearStartsOverAnywhere)
{
    LevelHistogram h(100);
    for (double l : {120.0, 130.0}) h.add(l);
    h.clear();
    EXPECT_EQ(h.count(), 0u);
    for (double l : {30.0, 31.0, 32.0}) h.add(l);
    EXPECT_EQ(h.exceeded(10), 32.0);
    EXPECT_EQ(h.exceeded(90), 30.0);
}

TEST(LevelStats, KnownValues)
{
    LevelStats s;
    for (double l : {60.0, 60.0, 60.0, 60.0}) s.add(l);
    EXPECT_NEAR(s.leq(), 60.0, 1e-9);
    EXPECT_NEAR(s.sel(), 60.0 + 10 * std::log10(4.0), 1e-9);

    // One loud second dominates the energy average.
    LevelStats t;
    t.add(90.0);
    for (int i = 0; i < 9; ++i) t.add(30.0);
    EXPECT_NEAR(t.leq(), 10 * std::log10((1e9 + 9 * 1e3) / 10), 1e-9);
    EXPECT_NEAR(t.l10(), 30.0, 1e-9);  // 10 % of 10 samples: rank 9 from the bottom is still 30
    EXPECT_EQ(t.max(), 90.0);
    EXPECT_EQ(t.min(), 30.0);
    EXPECT_EQ(t.count(), 10u);
    EXPECT_NEAR(t.l90(), 30.0, 1e-9);
    LevelStats odd;  // off the 0.1 dB grid, and far outside any meter's range
    for (double l : {59.85, 1e9, -1e9, 42.42}) odd.add(l);
    EXPECT_NEAR(odd.l50(), 42.42, 1e-9);
    EXPECT_NEAR(odd.l90(), -100.0, 1e-9);
    t.clear();
    EXPECT_EQ(t.count(), 0u);
    EXPECT_EQ(t.leq(), 0.0);
}

TEST(LevelStats, PercentilesMatchSortingAtEverySize)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> tenths(300, 1323);
    LevelStats s;
    std::vector<double> all;
    for (int i = 0; i < 2000; ++i) {
        const double v = tenths(rng) / 10.0;
        s.add(v);
        all.push_back(v);
        if (i < 50 || i % 97 == 0) {
            ASSERT_NEAR(s.l10(), NearestRank(all, 0.9), 1e-9) << i;
            ASSERT_NEAR(s.l50(), NearestRank(all, 0.5), 1e-9) << i;
            ASSERT_NEAR(s.l90(), NearestRank(all, 0.1), 1e-9) << i;
        }
    }
}

TEST(LevelStats, StatusLine)
{
    LevelStats s;
    EXPECT_TRUE(StatsLine(s).isEmpty());
    for (int i = 0; i < 3661; ++i) s.add(60.0);
    EXPECT_EQ(StatsLine(s), "Leq 60.0 dB   L10 60.0   L50 60.0   L90 60.0   SEL 95.6 dB   N 3661 (01:01:01)");
}
