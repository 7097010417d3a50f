#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "route/AxisReach.h"

namespace {

// The same question asked of every moment the velocity may drop, not only the few that matter.
bool AnyDropReaches(long long x, long long v, long long lo, long long hi, long long t)
{
    for (long long s = 0; s <= t; ++s) {
        const long long centre = x + s * v;
        const long long reach = s * (s + 1) / 2 + (t - s) * (t - s + 1) / 2;
        if (centre + reach >= lo && centre - reach <= hi)
            return true;
    }
    return false;
}

TEST(AxisReach, TestingTheCrossingsAnswersAsTestingEveryMoment)
{
    int reached = 0;
    int missed = 0;
    for (long long v = -9; v <= 9; ++v) {
        for (long long lo = -40; lo <= 40; lo += 3) {
            for (const long long width : {0, 1, 4}) {
                for (long long t = 0; t <= 14; ++t) {
                    const bool expected = AnyDropReaches(0, v, lo, lo + width, t);
                    EXPECT_EQ(route::AxisReaches(0, v, lo, lo + width, t), expected)
                        << "v " << v << ", [" << lo << ", " << lo + width << "], t " << t;
                    (expected ? reached : missed) += 1;
                }
            }
        }
    }
    // Both answers occur often enough for the comparison to mean something.
    EXPECT_GT(reached, 1000);
    EXPECT_GT(missed, 1000);
}

// Every drive of t moves, acceleration -1, 0 or 1 each, the velocity dropped to 0 before any of them
// or not: the cells it may stand on after exactly t moves are the ones AxisReaches admits.
TEST(AxisReach, AdmitsExactlyTheCellsADriveWithDropsCanStandOn)
{
    for (long long v = -4; v <= 4; ++v) {
        std::set<std::pair<long long, long long>> states{{0, v}}; // position, velocity
        for (long long t = 1; t <= 6; ++t) {
            std::set<std::pair<long long, long long>> next;
            for (const auto& [x, w] : states) {
                for (const long long velocity : {w, 0LL}) {
                    for (long long a = -1; a <= 1; ++a)
                        next.insert({x + velocity + a, velocity + a});
                }
            }
            states = std::move(next);
            std::set<long long> cells;
            for (const auto& state : states)
                cells.insert(state.first);
            for (long long cell = -40; cell <= 40; ++cell) {
                EXPECT_EQ(route::AxisReaches(0, v, cell, cell, t), cells.count(cell) == 1)
                    << "v " << v << ", cell " << cell << ", t " << t;
            }
        }
    }
}

} // namespace
