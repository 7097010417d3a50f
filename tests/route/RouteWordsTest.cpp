#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "route/RouteWords.h"

TEST(RouteWords, PluralTakesTheCzechFormForEveryCount)
{
    const std::pair<long long, const char*> cases[] = {{0, "0 tahů"},   {1, "1 tah"},     {2, "2 tahy"},
                                                       {4, "4 tahy"},   {5, "5 tahů"},    {11, "11 tahů"},
                                                       {22, "22 tahů"}, {101, "101 tahů"}};
    for (const auto& [count, text] : cases)
        EXPECT_EQ(route::Plural(count, "tah", "tahy", "tahů"), text);
    EXPECT_EQ(route::LinesText(1, 0, 1), "1 řádek (0 tahů, 1 zastavení)");
}

TEST(RouteWords, PrintableShowsEveryByteOfALogUnambiguously)
{
    const std::pair<std::string, const char*> cases[] = {
        {"1,-1", "1,-1"},           {"1,\x1b[2J", "1,\\x1B[2J"},         {"a\\x41", "a\\x5Cx41"},
        {"\xc3\xa1", "\\xC3\\xA1"}, {std::string("0\0,", 3), "0\\x00,"}, {"\x7f", "\\x7F"},
    };
    for (const auto& [bytes, shown] : cases)
        EXPECT_EQ(route::Printable(bytes), shown) << shown;
}
