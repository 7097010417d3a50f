#include <gtest/gtest.h>

#include <string>

#include "map/MapChars.h"

namespace {

// The vehicle's rule as it reads in words: "C" is the goal; "X", "S" and "A" are blocked; "." and ":" are
// free; every other byte, a lower-case letter, a space and a NUL among them, is neither.
map::CellClass RuleSays(char c)
{
    switch (c) {
    case 'C':
        return map::CellClass::Goal;
    case 'X':
    case 'S':
    case 'A':
        return map::CellClass::Blocked;
    case '.':
    case ':':
        return map::CellClass::Free;
    default:
        return map::CellClass::Other;
    }
}

} // namespace

TEST(MapChars, EveryByteHasTheClassTheRuleGivesIt)
{
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        SCOPED_TRACE("byte " + std::to_string(byte));
        EXPECT_EQ(map::ClassOf(c), RuleSays(c));
        EXPECT_EQ(map::IsGoal(c), RuleSays(c) == map::CellClass::Goal);
        EXPECT_EQ(map::IsBlocked(c), RuleSays(c) == map::CellClass::Blocked);
        EXPECT_EQ(map::IsFree(c), RuleSays(c) == map::CellClass::Free);
    }
}

TEST(MapChars, TheLegendNamesTheSixInItsOrder)
{
    const struct {
        char character;
        const char* legend;
    } expected[] = {
        {'X', "zakázané políčko"},
        {'.', "cesta"},
        {':', "bezpečná, ale dlouhá cesta"},
        {'S', "start"},
        {'C', "cíl"},
        {'A', "místa, kde projel trasobot"},
    };
    ASSERT_EQ(map::MapChars.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(map::MapChars[i].character, expected[i].character);
        EXPECT_STREQ(map::MapChars[i].legend, expected[i].legend);
        EXPECT_EQ(map::MapCharIndex(expected[i].character), i);
    }
    EXPECT_EQ(map::MapCharIndex('x'), std::nullopt);
}
