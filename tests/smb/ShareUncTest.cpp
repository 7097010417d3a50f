// Maps read by the Windows form \\host\share\file, which names no port: the server has to listen on
// the standard port 445, and only root may bind it. Skipped, saying why, when that is not possible.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "OpenChecks.h"
#include "ShareServer.h"
#include "files/ByteSource.h"
#include "files/Errors.h"
#include "map/MapReader.h"

namespace {

using share_testing::CanBind;
using share_testing::CzechFile;
using share_testing::CzechFolder;
using share_testing::TestShare;
using share_testing::WriteSampleMaps;
using testing_support::LinesOf;
using Lines = std::vector<std::string>;

class UncShare : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (::geteuid() != 0) {
            skipReason_ = "needs root: a path without a port reaches port 445, which only root may bind";
            return;
        }
        if (!CanBind(445)) {
            skipReason_ = "port 445 on 127.0.0.1 is taken by another server";
            return;
        }
        try {
            share_ = std::make_unique<TestShare>(std::vector<std::uint16_t>{445});
            WriteSampleMaps(share_->server.ReadOnlyFolder());
        } catch (const std::exception& error) {
            startError_ = error.what();
        }
    }
    static void TearDownTestSuite() { share_.reset(); }
    void SetUp() override
    {
        if (!skipReason_.empty())
            GTEST_SKIP() << skipReason_;
        if (!startError_.empty())
            GTEST_FAIL() << startError_;
    }

    static inline std::unique_ptr<TestShare> share_;
    static inline std::string skipReason_;
    static inline std::string startError_;
};

struct UncCase {
    const char* name;
    std::string path;
    Lines lines;
    friend void PrintTo(const UncCase& c, std::ostream* out) { *out << c.name; }
};

class UncMaps : public UncShare, public testing::WithParamInterface<UncCase> {};

} // namespace

TEST_P(UncMaps, ReadFromTheShare)
{
    const UncCase& c = GetParam();
    if (c.path.find("::1") != std::string::npos && !share_testing::HasIpv6Loopback())
        GTEST_SKIP() << "this machine has no IPv6 loopback address";
    EXPECT_EQ(LinesOf(map::ReadMapFile(c.path)), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UncMaps,
    testing::Values(
        UncCase{"by_address", R"(\\127.0.0.1\soutez\mapa01.txt)", {"XXXXX", "XS.CX", "XXXXX"}},
        UncCase{"by_host_name", R"(\\localhost\soutez\mapa01.txt)", {"XXXXX", "XS.CX", "XXXXX"}},
        UncCase{"forward_slashes", R"(\\localhost/soutez/mapa01.txt)", {"XXXXX", "XS.CX", "XXXXX"}},
        UncCase{"only_forward_slashes", "//localhost/soutez/mapa01.txt", {"XXXXX", "XS.CX", "XXXXX"}},
        UncCase{"url_ipv6_without_port", "smb://[::1]/soutez/mapa01.txt", {"XXXXX", "XS.CX", "XXXXX"}},
        UncCase{"czech_names", "\\\\localhost\\soutez\\" + CzechFolder + "\\" + CzechFile, {"XXXX", "XSCX", "XXXX"}},
        UncCase{"url_without_port", "smb://localhost/soutez/mapa01.txt", {"XXXXX", "XS.CX", "XXXXX"}}),
    [](const testing::TestParamInfo<UncCase>& param) { return std::string(param.param.name); });

TEST_F(UncShare, FailuresAreCannotOpenWithThePathAsTyped)
{
    for (const std::string path :
         {R"(\\localhost\soutez\nenimapa.txt)", R"(\\localhost\nenisdileni\mapa01.txt)", R"(\\localhost\soutez\)"}) {
        SCOPED_TRACE("path " + path);
        ExpectCannotOpen(path);
    }
}
