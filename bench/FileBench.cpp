// Where the map comes from, on the largest map, each figure beside a reference in the same run:
// - a cold load (the file's pages evicted from the page cache) against a cold plain read of the file;
// - loads from a share on a private smbd on 127.0.0.1 (started as the share tests start it) against a
//   bare program that calls libsmbclient directly on the same file (bare_share_load), repeat loads and
//   the first load in a fresh process.
//   bench_files [cold|share...]            the figures named, all without a name
//   bench_files --first-load PATH          (run by the benchmark itself) one load in a fresh process
// A load is what "Načíst" does before the paint: read the file and fill the grid.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "MapFiles.h"
#include "Reference.h"
#include "Report.h"
#include "ShareServer.h"
#include "TestSupport.h"
#include "Timing.h"
#include "files/ByteSource.h"
#include "map/Grid.h"
#include "map/MapLoad.h"
#include "map/MapReader.h"

namespace {

using bench::Clock;

constexpr std::size_t ReadBlock = 1024 * 1024;

// The load as the window makes it, into a grid that lives across loads.
void Load(const std::string& path, map::Grid& grid)
{
    if (!map::LoadMapIntoGrid(map::ReadMapFile(path), grid) || grid.ColCount() != bench::LargestCols)
        throw std::runtime_error("the map did not load from " + path);
}

// How many of the file's pages are in the page cache.
std::size_t ResidentPages(const std::string& path)
{
    std::size_t size = 0;
    const int fd = bench::OpenWithSize(path, size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        throw std::runtime_error("cannot map " + path);
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((size + page - 1) / page);
    const int checked = ::mincore(mapped, size, resident.data());
    ::munmap(mapped, size);
    if (checked != 0)
        throw std::runtime_error("mincore failed on " + path);
    std::size_t count = 0;
    for (const unsigned char r : resident)
        count += r & 1;
    return count;
}

// Drops the file's pages from the page cache: written back first, then let go. Only this file's pages
// go, so other programs on the machine keep theirs. Throws when the pages stayed (a file system that
// keeps files in memory, such as tmpfs, cannot be read cold).
void Evict(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    ::fsync(fd);
    const int advised = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    if (advised != 0)
        throw std::runtime_error("posix_fadvise failed on " + path);
    if (ResidentPages(path) != 0)
        throw std::runtime_error("the page cache kept " + path + ": it cannot be read cold there");
}

// A folder on the disk that holds the build, for the cold file: the temporary folder may be in memory.
std::string DiskFolder()
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        throw std::runtime_error("cannot find this program's folder");
    std::string folder(self, static_cast<std::size_t>(length));
    return folder.substr(0, folder.rfind('/'));
}

void ColdFigures()
{
    const std::string path = DiskFolder() + "/cold-largest.txt";
    testing_support::WriteFile(path, bench::LargestMapText());
    map::Grid grid;
    std::vector<double> loads;
    std::vector<double> reads;
    const auto coldLoad = [&] {
        Evict(path);
        loads.push_back(bench::TimeOf([&] { Load(path, grid); }));
    };
    const auto coldRead = [&] {
        Evict(path);
        reads.push_back(bench::TimeOf([&] { bench::ReadWhole(path); }));
    };
    // Each goes first every other time, so that neither profits from what the disk did just before.
    for (int i = 0; i < 22; ++i) {
        if (i % 2) {
            coldLoad();
            coldRead();
        } else {
            coldRead();
            coldLoad();
        }
    }
    ::unlink(path.c_str());
    bench::ReportAtMost("files: cold load (file not in the page cache; read, check, fill the grid)",
                        bench::Seconds(bench::Median(loads)), "cold plain read() of the whole file",
                        bench::Seconds(bench::Median(reads)), 1.5);
}

// A child process running `program` (a file beside this one) with `arguments`: its standard output,
// and the wall time from before the fork to its end.
struct ChildRun {
    std::string output;
    double seconds = 0;
};

ChildRun RunChild(const std::string& program, const std::vector<std::string>& arguments)
{
    const std::string file = DiskFolder() + "/" + program;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::execv(file.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    ChildRun run;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.seconds = bench::SecondsSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(program + " failed in a child process");
    return run;
}

// The seconds a child printed, one a line.
std::vector<double> SecondsOf(const std::string& output)
{
    std::vector<double> seconds;
    for (const char* p = output.c_str(); *p != '\0';) {
        char* end = nullptr;
        seconds.push_back(std::strtod(p, &end));
        if (end == p)
            throw std::runtime_error("a child printed no figure");
        p = end;
        while (*p == '\n')
            ++p;
    }
    return seconds;
}

int FirstLoad(const std::string& path)
{
    map::Grid grid;
    Load(path, grid);
    return 0;
}

void ShareFigures()
{
    // The free port may be taken in the moment before smbd binds it: then once more on another.
    std::unique_ptr<share_testing::TestShare> share;
    for (int attempt = 1; !share; ++attempt) {
        try {
            share = std::make_unique<share_testing::TestShare>(std::vector<std::uint16_t>{share_testing::FreePort()});
        } catch (const std::exception&) {
            if (attempt == 3)
                throw;
        }
    }
    const std::string local = (share->server.ReadOnlyFolder() / "velka.txt").string();
    const std::size_t fileSize = bench::LargestMapText().size();
    testing_support::WriteFile(local, bench::LargestMapText());
    // Written an hour ago, as a map at rest is: one just written is read twice, in case it is being
    // written still, and the figures are of one read, like the bare program's.
    const timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    if (::utimensat(AT_FDCWD, local.c_str(), hourAgo, 0) != 0)
        throw std::runtime_error("cannot set the times of " + local);
    const std::string remote = share_testing::ShareUrl(share->server.Port(), "soutez/velka.txt");

    // A fresh process each, from the fork to its end: the bare one links the share client at its start,
    // ours loads it at the first share path.
    std::vector<double> firsts;
    std::vector<double> bareFirsts;
    for (int i = 0; i < 11; ++i) {
        firsts.push_back(RunChild("bench_files", {"--first-load", remote}).seconds);
        bareFirsts.push_back(RunChild("bare_share_load", {remote, "1"}).seconds);
    }

    map::Grid grid;
    Load(remote, grid); // this process's first: the client loaded and connected
    Load(local, grid);
    // In blocks, the first of each dropped: a local load right after a share load pays again for the
    // memory the share load gave back to the system, which is not what loading one file again costs.
    std::vector<double> repeats;
    std::vector<double> bareRepeats;
    std::vector<double> locals;
    for (int block = 0; block < 6; ++block) {
        for (int i = 0; i < 9; ++i) {
            const double seconds = bench::TimeOf([&] { Load(remote, grid); });
            if (i > 0)
                repeats.push_back(seconds);
        }
        const std::vector<double> bare = SecondsOf(RunChild("bare_share_load", {remote, "10"}).output);
        bareRepeats.insert(bareRepeats.end(), bare.begin() + 1, bare.end());
        for (int i = 0; i < 9; ++i) {
            const double seconds = bench::TimeOf([&] { Load(local, grid); });
            if (i > 0)
                locals.push_back(seconds);
        }
    }
    // Where a repeat load's time goes: opening the file (its size included), reading it whole, closing
    // it and looking at it once closed.
    std::vector<double> opens;
    std::vector<double> readings;
    std::vector<double> closes;
    const auto buffer = std::make_unique_for_overwrite<char[]>(ReadBlock);
    for (int i = 0; i < 31; ++i) {
        Clock::time_point start = Clock::now();
        std::unique_ptr<files::ByteSource> source = files::OpenForReading(remote);
        opens.push_back(bench::SecondsSince(start));
        start = Clock::now();
        std::size_t total = 0;
        while (total < fileSize)
            total += source->Read(buffer.get(), ReadBlock);
        readings.push_back(bench::SecondsSince(start));
        start = Clock::now();
        source->Finish();
        source.reset();
        closes.push_back(bench::SecondsSince(start));
    }
    const double repeat = bench::Median(repeats);
    bench::ReportAtMost("files: repeat load from a share on this machine (smbd on 127.0.0.1)", bench::Seconds(repeat),
                        "bare libsmbclient program: open, 1 MiB reads, close",
                        bench::Seconds(bench::Median(bareRepeats)), 1.2);
    bench::ReportBeside("files: the same file loaded locally", bench::Seconds(bench::Median(locals)),
                        "the repeat load from the share", bench::Seconds(repeat), true);
    bench::ReportBeside("files: a repeat load's opening of the file on the share", bench::Seconds(bench::Median(opens)),
                        "the repeat load", bench::Seconds(repeat), true);
    bench::ReportBeside("files: a repeat load's reading of the whole file from the share (1 MiB blocks)",
                        bench::Seconds(bench::Median(readings)), "the repeat load", bench::Seconds(repeat), true);
    bench::ReportBeside("files: a repeat load's closing of the file and look at it once closed",
                        bench::Seconds(bench::Median(closes)), "the repeat load", bench::Seconds(repeat), true);
    bench::ReportAtMost("files: first load from the share in a fresh process (start, share client, connect, load)",
                        bench::Seconds(bench::Median(firsts)), "the bare program's first load in a fresh process",
                        bench::Seconds(bench::Median(bareFirsts)), 1.1);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 3 && std::strcmp(argv[1], "--first-load") == 0)
            return FirstLoad(argv[2]);
        const auto wanted = [&](const char* name) { return bench::FigureWanted(argc, argv, name); };
        if (wanted("cold"))
            ColdFigures();
        if (wanted("share"))
            ShareFigures();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_files: %s\n", error.what());
        return 2;
    }
    return bench::AllMet() ? 0 : 1;
}
