// The small pieces every command of trasobot-cli relies on: what reaches a terminal, Czech plurals and
// the values of options.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cli/Support.h"

namespace {

// Text passes through when it is valid UTF-8 without control characters; line feed is the one
// control character shown to be kept. Each refused byte becomes \x and two upper-case hex digits.
// Backslashes are not doubled, so the result cannot be turned back into the original without
// doubt.
TEST(CliShown, KeepsTextAndEscapesWhatATerminalWouldObey)
{
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    // Some literals are split because a hex escape takes in every hex digit after it: "\x80b"
    // would be read as one escape. C2 9B is U+009B, a one-character form of ESC [, while C2 A0
    // next to it is printable. C0 AF and E0 80 AF are overlong forms of "/", ED A0 80 is the
    // surrogate U+D800, and F4 90 80 80 is U+110000, one past the last code point.
    const Case cases[] = {
        {"czech_letters", "mapa-řeka-Žďár.txt", "mapa-řeka-Žďár.txt"},
        {"share_path_backslashes", "\\\\server\\soutez\\m.txt", "\\\\server\\soutez\\m.txt"},
        {"line_ends_kept", "a\nb", "a\nb"},
        {"escape_and_bell", "a\x1b[2J\x07", "a\\x1B[2J\\x07"},
        {"carriage_return_and_tab", "a\rb\tc", "a\\x0Db\\x09c"},
        {"delete", "a\x7f", "a\\x7F"},
        {"c1_control_csi",
         "a\xc2\x9b"
         "31m",
         "a\\xC2\\x9B31m"},
        {"no_break_space_kept",
         "a\xc2\xa0"
         "b",
         "a\xc2\xa0"
         "b"},
        {"lone_continuation_byte",
         "a\x80"
         "b",
         "a\\x80b"},
        {"truncated_sequence", "a\xc5", "a\\xC5"},
        {"overlong_slash", "\xc0\xaf", "\\xC0\\xAF"},
        {"overlong_three_bytes", "\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
        {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"four_bytes_kept", "\xf0\x9f\x9a\x97", "\xf0\x9f\x9a\x97"},
        {"beyond_unicode", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cli::Shown(c.text), c.shown) << c.name;
}

TEST(CliOptionValues, AreParsedOrRefusedWithTheOptionNamed)
{
    // Size suffixes are powers of 1024 in either case, and a bare number is bytes.
    EXPECT_EQ(cli::ParseSize("--memory", "8G"), std::size_t{8} << 30);
    EXPECT_EQ(cli::ParseSize("--memory", "512m"), std::size_t{512} << 20);
    EXPECT_EQ(cli::ParseSize("--memory", "10MiB"), std::size_t{10} << 20);
    EXPECT_EQ(cli::ParseSize("--memory", "4096"), 4096u);
    EXPECT_EQ(cli::ParseSeconds("--time", "0.5"), std::chrono::milliseconds(500));
    EXPECT_EQ(cli::ParseSeconds("--time", "300"), std::chrono::milliseconds(300000));
    // A tenth of a millisecond becomes 1 ms, so a tiny positive limit does not turn into zero.
    EXPECT_EQ(cli::ParseSeconds("--time", "0.0001"), std::chrono::milliseconds(1));
    EXPECT_EQ(cli::ParseCount("--jobs", "7", 1, 1024), 7);

    // 99999999999T is about 1.1e23 bytes, beyond 64 bits, and has to be refused rather than wrap
    // round.
    for (const char* size : {"", "0", "G", "1.5G", "8X", "-1G", "99999999999T", " 8G"})
        EXPECT_THROW(cli::ParseSize("--memory", size), cli::Problem) << size;
    // Forms that strtod would take, such as "nan", "1e3", "0x10" and a leading space, are refused
    // here.
    for (const char* seconds : {"", "0", "-1", "nan", "inf", "1e3", "99999999", " 5", "5s", "0x10", "1..2"})
        EXPECT_THROW(cli::ParseSeconds("--time", seconds), cli::Problem) << seconds;
    // 1025 is one past the given maximum, and the last value is 2^63, one past the largest signed
    // 64-bit number.
    for (const char* count : {"", "0", "1025", "+3", "3.0", "9223372036854775808"})
        EXPECT_THROW(cli::ParseCount("--jobs", count, 1, 1024), cli::Problem) << count;
    try {
        // The range 1 to 5 differs from the calls above, so the message must take its limits from
        // the arguments.
        cli::ParseCount("--max-moves", "0", 1, 5);
        FAIL() << "0 was taken";
    } catch (const cli::Problem& problem) {
        EXPECT_NE(problem.detail.find("--max-moves musí být celé číslo od 1 do 5, ne „0“"), std::string::npos)
            << problem.detail;
    }
}

// The first three pairs are neighbours in the order, which fixes the whole chain. The worse code
// stands first in some pairs and second in others, so the result cannot depend on position.
TEST(CliWorse, OrdersFailureThenUnprovenThenNoThenSuccess)
{
    EXPECT_EQ(cli::Worse(cli::Success, cli::No), cli::No);
    EXPECT_EQ(cli::Worse(cli::OverBudget, cli::No), cli::OverBudget);
    EXPECT_EQ(cli::Worse(cli::OverBudget, cli::Failure), cli::Failure);
    EXPECT_EQ(cli::Worse(cli::Failure, cli::Success), cli::Failure);
}

} // namespace
