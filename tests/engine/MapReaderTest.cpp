/*
 * Checks how bytes become map lines and how a map file is opened. CR LF, a lone CR and a lone LF
 * each end a line, the first NUL ends the text, and lines are cut to 4096 bytes. A text over the
 * capacity raises a capacity error, and a path that cannot be opened raises an error naming it.
 * Sources in memory serve the splitting tests with a chosen read size; real files, a pipe and a
 * device serve the opening tests.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "files/Errors.h"
#include "map/MapReader.h"

using testing_support::LinesOf;
using testing_support::MemorySource;
using Lines = std::vector<std::string>;

namespace {

struct LineCase {
    const char* name;
    std::string bytes;
    Lines lines;
    friend void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }
};

class LineRules : public testing::TestWithParam<LineCase> {};

// Builds a string with NUL bytes inside. A plain conversion from a literal would stop at the first
// NUL, so the size is passed explicitly and must match the bytes written in the case.
std::string Bytes(const char* text, std::size_t size)
{
    return std::string(text, size);
}

} // namespace

TEST_P(LineRules, SplitsAsTheMapFileRulesSay)
{
    const LineCase& c = GetParam();
    // Reads of one byte and of 7 bytes cut CR LF pairs and lines at every possible place.
    for (std::size_t readSize : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
        // The source is built anew for each read size, because reading consumes it.
        MemorySource source(c.bytes, readSize);
        EXPECT_EQ(LinesOf(map::ReadLines(source)), c.lines) << "read size " << readSize;
    }
}

// A line end closes a line and does not open another, so "ab\n" is one line while "\n" alone is
// one empty line. LF CR is two ends, as is the first CR of CR CR LF followed by its CR LF pair. In
// the 13-byte NUL case the text stops after "cd", and the later line end and "gh" are dropped.
INSTANTIATE_TEST_SUITE_P(
    MapFile, LineRules,
    testing::Values(LineCase{"empty", "", {}}, LineCase{"one_line_without_end", "abc", {"abc"}},
                    LineCase{"crlf", "XXXXX\r\nXS.CX\r\nXXXXX\r\n", {"XXXXX", "XS.CX", "XXXXX"}},
                    LineCase{"crlf_last_without_end", "XXXXX\r\nXS.CX\r\nXXXXX", {"XXXXX", "XS.CX", "XXXXX"}},
                    LineCase{"lone_lf", "ab\ncd\n", {"ab", "cd"}}, LineCase{"lone_cr", "ab\rcd\r", {"ab", "cd"}},
                    LineCase{"lf_cr_is_two_ends", "ab\n\rcd", {"ab", "", "cd"}},
                    LineCase{"cr_cr_lf", "ab\r\r\ncd", {"ab", "", "cd"}},
                    LineCase{"mixed_ends", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
                    LineCase{"one_end_too_many", "ab\r\ncd\r\n\r\n", {"ab", "cd", ""}},
                    LineCase{"three_bare_ends", "\r\n\r\n\r\n", {"", "", ""}}, LineCase{"only_an_end", "\n", {""}},
                    LineCase{"nul_ends_the_text", Bytes("ab\r\ncd\0ef\r\ngh", 13), {"ab", "cd"}},
                    LineCase{"nul_first", Bytes("\0abc", 4), {}},
                    LineCase{"nul_after_cr_keeps_lf_unread", Bytes("ab\r\0\n", 5), {"ab"}},
                    LineCase{"bytes_unchanged", "\xEF\xBB\xBFx\xFF\t \x01", {"\xEF\xBB\xBFx\xFF\t \x01"}},
                    LineCase{"long_line_cut_to_4096",
                             std::string(5000, 'a') + "\n" + std::string(3, 'b'),
                             {std::string(4096, 'a'), "bbb"}},
                    LineCase{"line_of_exactly_4096", std::string(4096, 'c') + "\r\n", {std::string(4096, 'c')}}),
    [](const testing::TestParamInfo<LineCase>& param) { return std::string(param.param.name); });

TEST(MapReader, TextOfExactlyTheCapacityIsRead)
{
    std::string bytes(map::TextCapacity, '.');
    // The line end at index 4096 leaves a first line of exactly 4096 bytes, so the length check
    // sees an uncut line.
    bytes[4096] = '\n';
    MemorySource source(bytes, 1 << 20);
    const map::TextLines lines = map::ReadLines(source);
    ASSERT_EQ(lines.Count(), 2u);
    EXPECT_EQ(lines.LineLength(0), 4096u);
}

TEST(MapReader, LargerTextFailsWithoutReadingTheRest)
{
    // 64 MiB of text: the reader must give up as soon as it has passed the capacity.
    std::string bytes(64u << 20, '\n');
    MemorySource source(bytes, 1 << 16);
    try {
        map::ReadLines(source);
        FAIL() << "no error";
    } catch (const map::CapacityError& error) {
        EXPECT_STREQ(error.what(), "Text exceeds memo capacity");
    }
    // The reader may overshoot the capacity by up to 2 MiB, which leaves room for reading in
    // blocks but not for taking in the whole text.
    EXPECT_LE(source.Served(), map::TextCapacity + (2u << 20));
}

TEST(MapReader, OnlyTheTextBeforeTheFirstNulCounts)
{
    // The bytes after the NUL alone exceed the capacity, so counting them would raise the capacity
    // error instead of giving "ab".
    std::string bytes = std::string("ab") + '\0' + std::string(map::TextCapacity + 10, 'x');
    MemorySource source(bytes, 1 << 20);
    EXPECT_EQ(LinesOf(map::ReadLines(source)), Lines{"ab"});
}

TEST(MapReader, ReadsAFileByRelativeAndAbsolutePath)
{
    testing_support::TemporaryFolder folder;
    // The name contains spaces and a letter outside ASCII, so the path has to reach the system
    // with its bytes unchanged.
    const auto path = folder.Write("mapa 01 ě.txt", "XXX\r\nXSX\r\n");
    EXPECT_EQ(LinesOf(map::ReadMapFile(path.string())), (Lines{"XXX", "XSX"}));
    testing_support::CurrentDirectory here(folder.Path());
    EXPECT_EQ(LinesOf(map::ReadMapFile("mapa 01 ě.txt")), (Lines{"XXX", "XSX"}));
}

TEST(MapReader, WhatCannotBeOpenedNamesThePathExactlyAsGiven)
{
    testing_support::TemporaryFolder folder;
    const std::string fifo = (folder.Path() / "pipe").string();
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here;
    // a blocking open would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::string> paths = {
        (folder.Path() / "missing.txt").string(),
        "relative/../missing map.txt",
        folder.Path().string(), // a directory
        fifo,                   // must not wait for a writer
        "/dev/zero",            // a device
        "",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE("path \"" + path + "\"");
        try {
            map::ReadMapFile(path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const files::OpenError& error) {
            // The path is compared as typed, so "relative/.." must not be normalised, and the
            // empty path leaves the message ending in a space.
            EXPECT_EQ(std::string(error.what()), "Cannot open file " + path);
        }
    }
}

TEST(MapReader, UnreadableFileCannotBeOpened)
{
    testing_support::TemporaryFolder folder;
    const auto path = folder.Write("secret.txt", "XSX");
    ::chmod(folder.Path().c_str(), 0755);
    ::chmod(path.c_str(), 0200);
    // Root may read a file whatever its mode says, so the attempt runs as an ordinary user. The
    // change of user happens in a child, which leaves the test process with its own rights.
    const int result = testing_support::InChild([&] {
        // The results differ by cause: 99 means the user could not be changed, 1 that the file was
        // opened, and 0 that the expected error came.
        if (!testing_support::BecomeOrdinaryUser())
            return 99;
        try {
            map::ReadMapFile(path.string());
            return 1;
        } catch (const files::OpenError&) {
            return 0;
        }
    });
    EXPECT_EQ(result, 0);
}
