#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "car/StepRule.h"
#include "route/RouteRules.h"

using testing_support::GridOf;

// The window's step rule and the route rules that check a log read the same classes: for every byte on
// the one cell a first move can reach, the window's drive and the rules agree on what that move does.
TEST(RulesAgree, OnEveryCharacterOfTheFirstMove)
{
    for (int byte = 1; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        if (c == '\n' || c == '\r')
            continue; // a line end, not a cell
        SCOPED_TRACE("byte " + std::to_string(byte));
        // From rest on "S" at (1, 1) the nine candidates are (0..2, 0..2): only (2, 2) and the walls are on the map.
        map::Grid grid = GridOf({"XX", "SX"});
        grid.SetCell(1, 0, c);
        const route::Track track(grid);
        const route::RouteDrive rules(track);

        car::CarState car{.CarX = 1, .CarY = 1};
        map::TextLines log;
        switch (car::Step(car, grid, log)) {
        case car::StepOutcome::Goal:
            EXPECT_EQ(rules.Classify({1, 1}), route::Landing::Goal);
            break;
        case car::StepOutcome::Moved:
            EXPECT_EQ(rules.Classify({1, 1}), route::Landing::Free);
            break;
        case car::StepOutcome::Stopped:
            EXPECT_TRUE(rules.BoxedIn());
            break;
        case car::StepOutcome::Nothing:
            EXPECT_FALSE(rules.BoxedIn());
            EXPECT_EQ(rules.Classify({1, 1}), route::Landing::NoPath);
            break;
        }
    }
}
