// Maps read from a real Samba server on 127.0.0.1, over smb:// URLs with the server's own port.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <libsmbclient.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OpenChecks.h"
#include "ShareServer.h"
#include "files/ByteSource.h"
#include "files/Errors.h"
#include "files/SmbFile.h"
#include "map/Grid.h"
#include "map/MapLoad.h"
#include "map/MapReader.h"

namespace {

using share_testing::ClientHome;
using share_testing::CzechFile;
using share_testing::CzechFolder;
using share_testing::FreePort;
using share_testing::Relay;
using share_testing::ScratchFolder;
using share_testing::ShareUrl;
using share_testing::SilentServer;
using share_testing::TestShare;
using share_testing::WriteSampleMaps;
using testing_support::LinesOf;
using testing_support::WriteFile;
using Lines = std::vector<std::string>;

// A map of `rows` lines of `cols` characters, CR LF after each, every cell telling its place.
std::string MapText(int cols, int rows)
{
    std::string text;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col)
            text.push_back(static_cast<char>('A' + (row * 7 + col) % 26));
        text += "\r\n";
    }
    return text;
}

// Reads the source to its end in reads of `chunk` bytes, counting in `total` what came before it ended
// or failed. The failure is passed on.
void Drain(files::ByteSource& source, std::size_t chunk, std::size_t& total)
{
    std::vector<char> buffer(chunk);
    total = 0;
    while (const std::size_t got = source.Read(buffer.data(), buffer.size()))
        total += got;
}

// One server for all cases of a test program: started before the first case, stopped after the last.
class Share : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        try {
            // The free port may be taken in the moment before smbd binds it: then once more on another.
            for (int attempt = 1; !share_; ++attempt) {
                try {
                    share_ = std::make_unique<TestShare>(std::vector<std::uint16_t>{FreePort()});
                } catch (const std::exception&) {
                    if (attempt == 3)
                        throw;
                }
            }
            const auto folder = share_->server.ReadOnlyFolder();
            WriteSampleMaps(folder);
            WriteFile(folder / "tajna.txt", "XXXXX\r\nXS.CX\r\nXXXXX\r\n", 0000);
        } catch (const std::exception& error) {
            startError_ = error.what();
        }
    }
    static void TearDownTestSuite() { share_.reset(); }
    void SetUp() override
    {
        if (!startError_.empty())
            GTEST_FAIL() << startError_;
    }

    static std::uint16_t Port() { return share_->server.Port(); }

    static inline std::unique_ptr<TestShare> share_;
    static inline std::string startError_;
};

struct MapCase {
    const char* name;
    std::string host;
    std::string rest; // the URL after host:port/
    Lines lines;
    friend void PrintTo(const MapCase& c, std::ostream* out) { *out << c.name; }
};

class ShareMaps : public Share, public testing::WithParamInterface<MapCase> {};

} // namespace

TEST_P(ShareMaps, ReadLikeALocalFile)
{
    const MapCase& c = GetParam();
    if (c.host.find("::1") != std::string::npos && !share_testing::HasIpv6Loopback())
        GTEST_SKIP() << "this machine has no IPv6 loopback address";
    EXPECT_EQ(LinesOf(map::ReadMapFile(ShareUrl(Port(), c.rest, c.host))), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, ShareMaps,
    testing::Values(
        MapCase{"by_address", "127.0.0.1", "soutez/mapa01.txt", {"XXXXX", "XS.CX", "XXXXX"}},
        MapCase{"by_ipv6_address", "[::1]", "soutez/mapa01.txt", {"XXXXX", "XS.CX", "XXXXX"}},
        MapCase{"by_host_name", "localhost", "soutez/mapa01.txt", {"XXXXX", "XS.CX", "XXXXX"}},
        MapCase{"with_a_user_name", "novak@127.0.0.1", "soutez/mapa01.txt", {"XXXXX", "XS.CX", "XXXXX"}},
        MapCase{"share_name_in_capitals", "127.0.0.1", "SOUTEZ/mapa01.txt", {"XXXXX", "XS.CX", "XXXXX"}},
        MapCase{
            "czech_names_as_typed", "127.0.0.1", "soutez/" + CzechFolder + "/" + CzechFile, {"XXXX", "XSCX", "XXXX"}},
        MapCase{
            "czech_names_percent_encoded",
            "127.0.0.1",
            "soutez/Sout%C4%9B%C5%BEn%C3%AD%20mapy/Mapa%20%C4%8D.%201%20%E2%80%93%20%C5%BElu%C5%A5ou%C4%8Dk%C3%BD.txt",
            {"XXXX", "XSCX", "XXXX"}}),
    [](const testing::TestParamInfo<MapCase>& param) { return std::string(param.param.name); });

// The user name of the path is the one the logon names (here mapped to the guest account, as the server
// does for users it does not know); without one, the library's default goes.
TEST_F(Share, TheUserNameOfThePathLogsOn)
{
    const auto utf16 = [](std::string_view ascii) {
        std::string text;
        for (const char c : ascii)
            text += std::string{c, '\0'};
        return text;
    };
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "with a user name" : "without one");
        Relay relay(Port(), Relay::Fault::None, 0);
        const std::string host = named ? "novak@127.0.0.1" : "127.0.0.1";
        EXPECT_EQ(LinesOf(map::ReadMapFile(ShareUrl(relay.Port(), "soutez/mapa01.txt", host))),
                  (Lines{"XXXXX", "XS.CX", "XXXXX"}));
        EXPECT_EQ(relay.FromClient().find(utf16("novak")) != std::string::npos, named);
    }
}

TEST_F(Share, EveryFailureIsCannotOpenWithThePathAsTyped)
{
    const std::uint16_t down = FreePort();
    for (const std::string& path : {
             ShareUrl(Port(), "soutez/nenimapa.txt"),    // missing file
             ShareUrl(Port(), "soutez/neni/mapa01.txt"), // missing folder
             ShareUrl(Port(), "nenisdileni/mapa01.txt"), // missing share
             ShareUrl(Port(), "soutez/" + CzechFolder),  // a folder
             ShareUrl(Port(), "soutez/tajna.txt"),       // no read permission for the guest
             ShareUrl(down, "soutez/mapa01.txt"),        // nothing listens: server down
             "smb://guest:heslo@127.0.0.1:" + std::to_string(Port()) + "/soutez/mapa01.txt", // a password in the path
         }) {
        SCOPED_TRACE("path " + path);
        ExpectCannotOpen(path);
    }
}

// How long a load may keep the window waiting on a server that says nothing: one timeout and a little.
// (libsmbclient left to itself waits 20 s for some of these, and a timeout again for every step after.)
constexpr auto LongestWait = std::chrono::milliseconds(files::ShareSilenceMs * 3 / 2);

std::chrono::milliseconds Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// Each case waits out the timeout once.
TEST_F(Share, ASilentServerIsGivenUpWithinTheTimeout)
{
    for (const bool accepting : {true, false}) {
        SCOPED_TRACE(accepting ? "accepting" : "not accepting");
        SilentServer silent(accepting);
        const auto start = std::chrono::steady_clock::now();
        ExpectCannotOpen(ShareUrl(silent.Port(), "soutez/mapa01.txt"));
        const auto waited = Since(start);
        std::cout << (accepting ? "accepts, never answers: " : "never accepts: ") << waited.count() << " ms\n";
        EXPECT_LT(waited, LongestWait) << (accepting ? "accepting" : "not accepting");
    }
}

// A server that answers the first requests and then falls silent: in the negotiation, the logon, the
// share, the open, the read or the close. The load fails or succeeds, but within one timeout.
TEST_F(Share, AServerFallingSilentAtAnyPointCostsOneTimeout)
{
    const std::string rest = "soutez/mapa01.txt";
    std::size_t exchange = 0;
    {
        Relay counting(Port(), Relay::Fault::None, 0);
        map::ReadMapFile(ShareUrl(counting.Port(), rest));
        exchange = counting.BytesFromTarget();
    }
    for (const std::size_t eighths : {1, 3, 5, 7}) {
        const std::size_t silentAfter = exchange * eighths / 8;
        SCOPED_TRACE(testing::Message() << "silent after " << silentAfter << " of " << exchange << " bytes");
        Relay relay(Port(), Relay::Fault::Stall, silentAfter);
        const std::string path = ShareUrl(relay.Port(), rest);
        const auto start = std::chrono::steady_clock::now();
        try {
            map::ReadMapFile(path);
        } catch (const files::OpenError& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot open file " + path);
        }
        EXPECT_LT(Since(start), LongestWait) << "silent after " << silentAfter << " of " << exchange << " bytes";
    }
}

// A child made by fork, as a program that starts helpers may make one, has none of its parent's threads:
// its loads are still given up once the server has been silent for the bound, not left to the library.
TEST_F(Share, AForkedChildWatchesItsOwnLoads)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer cannot start threads in a child of a process with threads";
#endif
    ASSERT_NO_THROW(map::ReadMapFile(ShareUrl(Port(), "soutez/mapa01.txt"))); // the parent's watch runs
    SilentServer silent(true);
    const std::string path = ShareUrl(silent.Port(), "soutez/mapa01.txt");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto start = std::chrono::steady_clock::now();
        try {
            map::ReadMapFile(path);
        } catch (const files::OpenError&) {
            ::_exit(Since(start) < LongestWait ? 0 : 2);
        } catch (...) {
        }
        ::_exit(1);
    }
    int status = -1;
    const auto giveUp = std::chrono::steady_clock::now() + 3 * LongestWait;
    while (::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the child's load hung";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child's load ended " << (WEXITSTATUS(status) == 2 ? "after the bound" : "without the error");
}

TEST_F(Share, AConnectionThatBreaksInTheMiddleOfTheFileIsCannotOpen)
{
    constexpr std::size_t FileSize = 8u << 20;
    WriteFile(share_->server.ReadOnlyFolder() / "dlouha.txt", std::string(FileSize, '.'));
    for (const Relay::Fault fault : {Relay::Fault::Cut, Relay::Fault::Stall}) {
        const char* name = fault == Relay::Fault::Cut ? "cut" : "stalled";
        SCOPED_TRACE(name);
        Relay relay(Port(), fault, 2u << 20);
        const std::string path = ShareUrl(relay.Port(), "soutez/dlouha.txt");
        const auto start = std::chrono::steady_clock::now();
        std::size_t total = 0;
        try {
            auto source = files::OpenForReading(path);
            Drain(*source, 1u << 20, total);
            ADD_FAILURE() << "read the whole file through a " << name << " connection";
        } catch (const files::OpenError& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot open file " + path);
        }
        // Including closing the file, once the source is gone.
        EXPECT_LT(Since(start), LongestWait) << name;
        EXPECT_LT(total, FileSize) << name;
    }
}

TEST_F(Share, TheSourceKnowsTheFileSize)
{
    const auto source = files::OpenForReading(ShareUrl(Port(), "soutez/mapa01.txt"));
    EXPECT_EQ(source->SizeHint(), std::string("XXXXX\r\nXS.CX\r\nXXXXX\r\n").size());
}

// Repeat loads from a server go over the connection and logon of the first.
TEST_F(Share, RepeatLoadsGoOverTheKeptConnection)
{
    Relay relay(Port(), Relay::Fault::None, 0);
    for (const std::string& rest :
         Lines{"soutez/mapa01.txt", "soutez/mapa01.txt", "soutez/" + CzechFolder + "/" + CzechFile}) {
        SCOPED_TRACE(rest);
        EXPECT_NO_THROW(map::ReadMapFile(ShareUrl(relay.Port(), rest)));
    }
    EXPECT_THROW(map::ReadMapFile(ShareUrl(relay.Port(), "soutez/nenimapa.txt")), files::OpenError);
    EXPECT_NO_THROW(map::ReadMapFile(ShareUrl(relay.Port(), "soutez/mapa01.txt")));
    EXPECT_EQ(relay.Connections(), 1);
}

// A kept connection that the server drops is made anew, and the load goes on as if nothing had happened;
// one that failed is never used again. Each row starts on a kept connection.
TEST_F(Share, AKeptConnectionThatBrokeIsMadeAnew)
{
    struct Case {
        const char* name;
        void (*breakIt)(Relay&);
        bool loads; // the load over the broken connection
    };
    const Case cases[] = {
        {"dropped_at_the_next_request", [](Relay& relay) { relay.CutAtNextRequest(); }, true},
        {"fell_silent", [](Relay& relay) { relay.StallCurrent(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Relay relay(Port(), Relay::Fault::None, 0);
        const std::string path = ShareUrl(relay.Port(), "soutez/mapa01.txt");
        // Twice: the library checks a kept connection with a round trip of its own only now and then.
        for (int load = 0; load < 2; ++load)
            ASSERT_NO_THROW(map::ReadMapFile(path));
        c.breakIt(relay);
        if (c.loads)
            EXPECT_EQ(LinesOf(map::ReadMapFile(path)), (Lines{"XXXXX", "XS.CX", "XXXXX"}));
        else
            ExpectCannotOpen(path);
        EXPECT_EQ(LinesOf(map::ReadMapFile(path)), (Lines{"XXXXX", "XS.CX", "XXXXX"}));
        EXPECT_GE(relay.Connections(), 2);
    }
}

// The server stopped and started again between two loads: the kept connection is gone, and the second
// load must not fail for it.
TEST(ShareRestart, AServerRestartedBetweenTwoLoadsLoadsOnTheFirstTry)
{
    ScratchFolder scratch;
    const std::uint16_t port = FreePort();
    auto server = std::make_unique<share_testing::SambaServer>(scratch.Path(), std::vector<std::uint16_t>{port});
    const ClientHome home(scratch.Path());
    WriteSampleMaps(server->ReadOnlyFolder());
    const std::string path = ShareUrl(port, "soutez/mapa01.txt");
    // Twice: the library checks a kept connection with a round trip of its own only now and then.
    for (int load = 0; load < 2; ++load)
        ASSERT_EQ(LinesOf(map::ReadMapFile(path)), (Lines{"XXXXX", "XS.CX", "XXXXX"}));

    server.reset();
    server = std::make_unique<share_testing::SambaServer>(scratch.Path(), std::vector<std::uint16_t>{port});
    EXPECT_EQ(LinesOf(map::ReadMapFile(path)), (Lines{"XXXXX", "XS.CX", "XXXXX"}));
}

TEST_F(Share, TheLargestMapLoadsWhole)
{
    const std::string text = MapText(4096, 255);
    WriteFile(share_->server.ReadOnlyFolder() / "velka.txt", text);
    const map::TextLines lines = map::ReadMapFile(ShareUrl(Port(), "soutez/velka.txt"));
    WriteFile(share_->scratch.Path() / "velka.txt", text);
    EXPECT_EQ(lines, map::ReadMapFile((share_->scratch.Path() / "velka.txt").string()));

    map::Grid grid;
    ASSERT_TRUE(map::LoadMapIntoGrid(lines, grid));
    EXPECT_EQ(grid.ColCount(), 4096);
    EXPECT_EQ(grid.RowCount(), 255);
    EXPECT_EQ(grid.CharAt(4095, 254), text[254 * 4098 + 4095]);
}

// The share hands the reader the text in pieces, so an oversized file is refused after a little more
// than the capacity has crossed the wire, not after all of it.
TEST_F(Share, TooMuchTextStopsTheTransfer)
{
    constexpr std::size_t FileSize = 48u << 20;
    WriteFile(share_->server.ReadOnlyFolder() / "obri.txt", std::string(FileSize, '\n'));
    Relay relay(Port(), Relay::Fault::None, 0);
    EXPECT_THROW(map::ReadMapFile(ShareUrl(relay.Port(), "soutez/obri.txt")), map::CapacityError);
    EXPECT_LT(relay.BytesFromTarget(), map::TextCapacity + (8u << 20));
}

// The map is opened sharing reading only, so a file that another program is writing is refused.
TEST_F(Share, AFileHeldOpenForWritingIsRefused)
{
    WriteFile(share_->server.WritableFolder() / "rozepsana.txt", "XXXXX\r\nXS.CX\r\nXXXXX\r\n", 0666);
    const std::string path = ShareUrl(Port(), "zapis/rozepsana.txt");

    SMBCCTX* writer = smbc_new_context();
    ASSERT_NE(smbc_init_context(writer), nullptr);
    SMBCFILE* held = smbc_getFunctionOpen(writer)(writer, path.c_str(), O_WRONLY, 0);
    ASSERT_NE(held, nullptr) << "the writer could not open the file";
    ExpectCannotOpen(path);
    smbc_getFunctionClose(writer)(writer, held);
    smbc_free_context(writer, 1);

    EXPECT_EQ(LinesOf(map::ReadMapFile(path)), (Lines{"XXXXX", "XS.CX", "XXXXX"}));
}

// The user's client configuration asks for all the library can say; the terminal still hears nothing.
TEST_F(Share, NothingOfTheLibraryReachesTheTerminal)
{
    ScratchFolder noisy;
    ClientHome home(noisy.Path(), "log level = 10\nno such parameter = yes\n");
    // The library's logging as in a fresh process, before anything of ours has touched it, and a
    // connection made anew, so that the configuration above is read.
    smbc_setLogCallback(nullptr, nullptr, nullptr);
    files::CloseShareConnections();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    map::ReadMapFile(ShareUrl(Port(), "soutez/mapa01.txt"));
    EXPECT_THROW(map::ReadMapFile(ShareUrl(Port(), "soutez/nenimapa.txt")), files::OpenError);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

namespace {

// A rewrite of the map on the server by a program there: the server's share modes do not hold off a
// writer on its own disk.
struct ShareRewrite {
    const char* name;
    std::string bytes; // the new content, written from the start of the file
    bool truncate;
    friend void PrintTo(const ShareRewrite& rewrite, std::ostream* out) { *out << rewrite.name; }
};

// Two and a half blocks of the share reader, so that a rewrite can come between two of its requests.
const std::string OldMap = MapText(4094, 640);

const ShareRewrite RewritesOnTheServer[] = {
    {"same_length_in_place", std::string(OldMap.size(), ':'), false},
    {"a_line_in_place", "XXXX", false},
    {"grown", OldMap + OldMap, true},
    {"cut_short", "XXX\r\n", true},
    {"emptied", "", true},
};

class ShareRewrites : public Share, public testing::WithParamInterface<ShareRewrite> {};

void Rewrite(const std::filesystem::path& file, const std::string& bytes, bool truncate)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | (truncate ? O_TRUNC : 0));
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

} // namespace

// The first block has come; the file changes on the server before the next request. Its times are set
// an hour back first, so that the rewrite shows in them even where file times are coarse.
TEST_P(ShareRewrites, FailTheRead)
{
    const ShareRewrite& rewrite = GetParam();
    const std::string name = std::string("prepsana-") + rewrite.name + ".txt";
    const std::filesystem::path file = share_->server.ReadOnlyFolder() / name;
    WriteFile(file, OldMap);
    const timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), hourAgo, 0), 0);
    const std::string path = ShareUrl(Port(), "soutez/" + name);

    const auto source = files::OpenForReading(path);
    std::vector<char> buffer(1u << 20);
    ASSERT_EQ(source->Read(buffer.data(), buffer.size()), buffer.size());
    Rewrite(file, rewrite.bytes, rewrite.truncate);
    try {
        std::size_t total = 0;
        Drain(*source, buffer.size(), total);
        ADD_FAILURE() << "the read went on over the rewrite, " << total << " more bytes";
    } catch (const files::OpenError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open file " + path);
    }
}

INSTANTIATE_TEST_SUITE_P(Rewrites, ShareRewrites, testing::ValuesIn(RewritesOnTheServer),
                         [](const testing::TestParamInfo<ShareRewrite>& param) {
                             return std::string(param.param.name);
                         });

// A program on the server rewrites the map in place over and over, one version or the other, while the
// loads run: each load gets one version whole or "Cannot open file ...", never a mix of the two.
TEST_F(Share, AMapRewrittenOnTheServerDuringLoadsIsNeverMixed)
{
    const std::string versions[2] = {MapText(4094, 300), std::string(MapText(4094, 300).size(), ':')};
    const std::filesystem::path file = share_->server.ReadOnlyFolder() / "menena.txt";
    WriteFile(file, versions[0]);
    const std::string path = ShareUrl(Port(), "soutez/menena.txt");
    const map::TextLines expected[2] = {map::ReadMapFile(path), [&] {
                                            WriteFile(file, versions[1]);
                                            return map::ReadMapFile(path);
                                        }()};

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        for (std::size_t round = 0; fd >= 0 && !stop; ++round) {
            const std::string& bytes = versions[round % 2];
            if (::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (fd >= 0)
            ::close(fd);
    });
    int whole = 0;
    int refused = 0;
    int mixed = 0;
    for (int load = 0; load < 200; ++load) {
        try {
            const map::TextLines lines = map::ReadMapFile(path);
            ++(lines == expected[0] || lines == expected[1] ? whole : mixed);
        } catch (const files::OpenError&) {
            ++refused;
        }
    }
    stop = true;
    writer.join();
    std::cout << "200 loads during rewrites: " << whole << " whole, " << refused << " refused, " << mixed << " mixed\n";
    EXPECT_EQ(mixed, 0);
}
