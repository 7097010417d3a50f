// Loading what is no map, or cannot be read, through the window's "Načíst": each must end in its one
// outcome, and the map on screen, its track marks, the vehicle and the log must stay as they were,
// with the drive going on from there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include <QApplication>

#include "FaultSupport.h"
#include "TestSupport.h"
#include "files/Errors.h"
#include "files/LocalFile.h"
#include "map/MapReader.h"

namespace fs = std::filesystem;
using faults::Window;

namespace {

const char* const OtherMap = "XXX\r\nXSX\r\nXCX\r\n";

struct LoadFault {
    const char* name;
    // Makes what the path field will name, in `folder`; returns the path as the user types it.
    std::function<std::string(const fs::path& folder)> prepare;
    // The error box's text, or nullopt for a file refused without a word.
    std::function<std::optional<QString>(const std::string& path)> message;
    // Done once the path is in the field, before "Načíst" is clicked.
    std::function<void(const std::string& path)> afterChoosing = [](const std::string&) {};
    bool asOrdinaryUser = false;
    friend void PrintTo(const LoadFault& fault, std::ostream* out) { *out << fault.name; }
};

std::optional<QString> CannotOpen(const std::string& path)
{
    return QStringLiteral("Cannot open file ") + QString::fromStdString(path) + QLatin1Char('.');
}
std::optional<QString> TooLarge(const std::string&)
{
    return QStringLiteral("Text exceeds memo capacity.");
}
std::optional<QString> Refused(const std::string&)
{
    return std::nullopt;
}

std::string RandomBytes(std::size_t size, unsigned seed, int lowest)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(lowest, 255);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(byte(random));
    return bytes;
}

const LoadFault Faults[] = {
    {"deleted_after_it_was_chosen",
     [](const fs::path& folder) {
         testing_support::WriteFile(folder / "zvolena.txt", OtherMap);
         return (folder / "zvolena.txt").string();
     },
     CannotOpen, [](const std::string& path) { fs::remove(path); }},
    {"unreadable",
     [](const fs::path& folder) {
         testing_support::WriteFile(folder / "tajna.txt", OtherMap);
         ::chmod((folder / "tajna.txt").c_str(), 0000);
         return (folder / "tajna.txt").string();
     },
     CannotOpen, [](const std::string&) {}, true},
    // 32 MiB of map text, then a hole up to 1 GiB: far more text than a memo takes.
    {"one_gibibyte",
     [](const fs::path& folder) {
         std::string line(4094, '.');
         line += "\r\n";
         std::string text;
         while (text.size() < (32u << 20))
             text += line;
         testing_support::WriteFile(folder / "obri.txt", text);
         fs::resize_file(folder / "obri.txt", std::uintmax_t{1} << 30);
         return (folder / "obri.txt").string();
     },
     TooLarge},
    {"dev_zero", [](const fs::path&) { return std::string("/dev/zero"); }, CannotOpen},
    {"dev_urandom", [](const fs::path&) { return std::string("/dev/urandom"); }, CannotOpen},
    {"fifo",
     [](const fs::path& folder) {
         ::mkfifo((folder / "roura").c_str(), 0666);
         return (folder / "roura").string();
     },
     CannotOpen},
    {"directory", [](const fs::path& folder) { return folder.string(); }, CannotOpen},
    // The part before the NUL names a map that loads; the path as a whole names none. The box shows the
    // message up to the NUL.
    {"nul_in_the_path",
     [](const fs::path& folder) {
         testing_support::WriteFile(folder / "zvolena.txt", OtherMap);
         return (folder / "zvolena.txt").string() + std::string(1, '\0') + ".bak";
     },
     [](const std::string& path) { return CannotOpen(path.substr(0, path.find('\0'))); }},
    // Any byte value: the text ends at the first NUL, and its lines differ in length.
    {"random_binary",
     [](const fs::path& folder) {
         testing_support::WriteFile(folder / "nahodna.bin", RandomBytes(64u << 10, 6, 0));
         return (folder / "nahodna.bin").string();
     },
     Refused},
    {"random_binary_without_nul",
     [](const fs::path& folder) {
         testing_support::WriteFile(folder / "nahodna2.bin", RandomBytes(1u << 20, 7, 1));
         return (folder / "nahodna2.bin").string();
     },
     Refused},
};

long PeakResidentKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class LoadFaults : public testing::TestWithParam<LoadFault> {};

} // namespace

TEST_P(LoadFaults, KeepTheMapItsMarksAndTheDrive)
{
    const LoadFault& fault = GetParam();
    testing_support::TemporaryFolder root;
    ::chmod(root.Path().c_str(), 0755);
    const fs::path map = root.Write("mapa.txt", testing_support::WorkedExampleMap);
    fs::create_directory(root.Path() / "prace");
    ::chmod((root.Path() / "prace").c_str(), 0777);
    testing_support::CurrentDirectory here(root.Path() / "prace");

    Window window;
    ASSERT_EQ(window.Load(map), std::nullopt);
    ASSERT_EQ(window.LocateAndStep(2), std::nullopt);
    faults::WindowState expected = faults::StateOf(*window);
    ASSERT_EQ(expected.cells[1], "X.A.A......X");
    expected.locateEnabled = false;

    const std::string path = fault.prepare(root.Path());
    window->EdtMapa->SetText(QString::fromStdString(path));
    fault.afterChoosing(path);

    auto load = [&, expected]() mutable {
        const long long readBefore = faults::BytesReadByThisProcess();
        const long peakBefore = PeakResidentKiB();
        const std::optional<QString> message = fault.message(path);
        EXPECT_EQ(window.Click(window->BtnNacist), message);
        // A file that was read but refused is the file read last.
        if (!message)
            expected.mapLines = testing_support::LinesOf(map::ReadMapFile(path));
        // Nothing is read far beyond the capacity and nothing large is kept.
        EXPECT_LT(faults::BytesReadByThisProcess() - readBefore,
                  static_cast<long long>(map::TextCapacity + (8u << 20)));
        EXPECT_LT(PeakResidentKiB() - peakBefore, 256L << 10);
        EXPECT_EQ(faults::StateOf(*window), expected);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);

        // The drive goes on where it was: the third move, then the goal with the whole log saved.
        EXPECT_EQ(window.Click(window->BtnKrok), std::nullopt);
        EXPECT_EQ(window->LblCil->Caption(), QStringLiteral("Trasobot je na trase."));
        EXPECT_EQ(testing_support::RowsOf(window->SGMapa->Grid())[1], "X.A.A..A...X");
        EXPECT_EQ(window.Click(window->BtnKrok), std::nullopt);
        EXPECT_EQ(window->LblCil->Caption(), QStringLiteral("Trasobot je v cíli!"));
        EXPECT_EQ(testing_support::ReadWholeFile("vystup.txt"),
                  testing_support::CrLfLines(testing_support::WorkedExampleLog));
    };
    if (fault.asOrdinaryUser) {
        EXPECT_EQ(faults::InChildChecked([&] {
                      ASSERT_TRUE(testing_support::BecomeOrdinaryUser());
                      load();
                  }),
                  0)
            << "the checks above, made in the child process, failed";
    } else {
        load();
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, LoadFaults, testing::ValuesIn(Faults),
                         [](const testing::TestParamInfo<LoadFault>& param) { return std::string(param.param.name); });

namespace {

// A fresh folder on a tmpfs, removed with everything in it at the end.
class MemoryFolder {
public:
    MemoryFolder()
    {
        std::string pattern = "/dev/shm/trasobot-test-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~MemoryFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    MemoryFolder(const MemoryFolder&) = delete;
    MemoryFolder& operator=(const MemoryFolder&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Another program that holds the file open for writing, as an editor or a copy in progress does, until
// this object goes.
class WriterHoldingOpen {
public:
    explicit WriterHoldingOpen(const fs::path& file)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
            const char opened = fd >= 0 ? 'y' : 'n';
            [[maybe_unused]] const ssize_t told = ::write(ready[1], &opened, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char opened = 'n';
        open_ = ::read(ready[0], &opened, 1) == 1 && opened == 'y';
        ::close(ready[0]);
    }
    ~WriterHoldingOpen()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    WriterHoldingOpen(const WriterHoldingOpen&) = delete;
    WriterHoldingOpen& operator=(const WriterHoldingOpen&) = delete;
    bool Open() const { return open_; }

private:
    pid_t pid_ = -1;
    bool open_ = false;
};

struct LocalLoad {
    const char* name;
    bool onTmpfs;
    bool writerHoldsItOpen;
    // The map belongs to root and is read by the ordinary user, who can get no lease on it.
    bool anotherUsersFile;
    friend void PrintTo(const LocalLoad& load, std::ostream* out) { *out << load.name; }
};

const LocalLoad LocalLoads[] = {
    {"on_disk", false, false, false},
    {"on_tmpfs", true, false, false},
    {"another_users_file", false, false, true},
    {"held_open_for_writing_on_disk", false, true, false},
    {"held_open_for_writing_on_tmpfs", true, true, false},
};

class LocalLoadsThroughTheWindow : public testing::TestWithParam<LocalLoad> {};

} // namespace

// A map another program is writing is refused as "Cannot open file", the one on screen staying; once the
// writer is done, and whenever no one writes it, the map loads.
TEST_P(LocalLoadsThroughTheWindow, RefuseOnlyAFileOpenForWriting)
{
    const LocalLoad& load = GetParam();
    testing_support::TemporaryFolder disk;
    MemoryFolder memory;
    if (load.onTmpfs && memory.Path().empty())
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    const fs::path folder = load.onTmpfs ? memory.Path() : disk.Path();
    ::chmod(folder.c_str(), 0755);
    const fs::path map = folder / "mapa.txt";
    const fs::path other = folder / "jina.txt";
    testing_support::WriteFile(map, testing_support::WorkedExampleMap);
    testing_support::WriteFile(other, OtherMap);
    ::chmod(other.c_str(), 0644);

    const int result = faults::InChildChecked([&] {
        if (load.anotherUsersFile) {
            ASSERT_TRUE(testing_support::BecomeOrdinaryUser());
        }
        Window window;
        ASSERT_EQ(window.Load(map), std::nullopt);
        ASSERT_EQ(window.LocateAndStep(2), std::nullopt);
        faults::WindowState before = faults::StateOf(*window);
        if (load.writerHoldsItOpen) {
            WriterHoldingOpen writer(other);
            ASSERT_TRUE(writer.Open());
            EXPECT_EQ(window.Load(other), CannotOpen(other.string()));
            before.locateEnabled = false;
            EXPECT_EQ(faults::StateOf(*window), before);
        }
        EXPECT_EQ(window.Load(other), std::nullopt);
        EXPECT_EQ(testing_support::LinesOf(window->MemoMapa->Lines()), (std::vector<std::string>{"XXX", "XSX", "XCX"}));
        EXPECT_TRUE(window->BtnNajitTrasu->Enabled());
    });
    EXPECT_EQ(result, 0) << "the checks above, made in the child process, failed";
}

INSTANTIATE_TEST_SUITE_P(Faults, LocalLoadsThroughTheWindow, testing::ValuesIn(LocalLoads),
                         [](const testing::TestParamInfo<LocalLoad>& param) { return std::string(param.param.name); });

namespace {

// A rewrite of the file while it is read, by a program the system cannot hold off: no lease is to be had
// on another user's file.
struct Rewrite {
    const char* name;
    std::string bytes; // the new content, written from the start of the file
    bool truncate;
    friend void PrintTo(const Rewrite& rewrite, std::ostream* out) { *out << rewrite.name; }
};

const std::string OldRows = std::string(100, 'X') + "\r\n" + std::string(100, '.') + "\r\n";

const Rewrite Rewrites[] = {
    {"same_length_in_place", std::string(100, ':') + "\r\n", false},
    {"grown", OldRows + OldRows, true},
    {"cut_short", "XXX\r\n", true},
    {"emptied", "", true},
};

class RewritesDuringTheRead : public testing::TestWithParam<Rewrite> {};

// Waits until the system clock has moved past the file's last change, so that a change now gets a time
// of its own even where file times are coarse.
void LetTheFileTimeTick(const fs::path& file)
{
    struct stat info {};
    ::stat(file.c_str(), &info);
    timespec now{};
    do {
        ::usleep(1000);
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    } while (now.tv_sec < info.st_ctim.tv_sec ||
             (now.tv_sec == info.st_ctim.tv_sec && now.tv_nsec <= info.st_ctim.tv_nsec));
}

} // namespace

TEST_P(RewritesDuringTheRead, FailTheRead)
{
    const Rewrite& rewrite = GetParam();
    testing_support::TemporaryFolder folder;
    ::chmod(folder.Path().c_str(), 0755);
    const fs::path file = folder.Write("mapa.txt", OldRows);
    ::chmod(file.c_str(), 0666);

    const int result = faults::InChildChecked([&] {
        ASSERT_TRUE(testing_support::BecomeOrdinaryUser());
        const auto source = files::OpenLocalFile(file.string());
        char buffer[64];
        ASSERT_EQ(source->Read(buffer, sizeof buffer), sizeof buffer);

        LetTheFileTimeTick(file);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | (rewrite.truncate ? O_TRUNC : 0));
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, rewrite.bytes.data(), rewrite.bytes.size()), static_cast<ssize_t>(rewrite.bytes.size()));
        ::close(fd);

        try {
            while (source->Read(buffer, sizeof buffer) != 0) {}
            ADD_FAILURE() << "the read went on over the rewrite";
        } catch (const files::OpenError& error) {
            EXPECT_STREQ(error.what(), ("Cannot open file " + file.string()).c_str());
        }
    });
    EXPECT_EQ(result, 0) << "the checks above, made in the child process, failed";
}

INSTANTIATE_TEST_SUITE_P(Faults, RewritesDuringTheRead, testing::ValuesIn(Rewrites),
                         [](const testing::TestParamInfo<Rewrite>& param) { return std::string(param.param.name); });

namespace {

// Whether the system is breaking a lease this process holds: a writer waits for it.
bool MyLeaseIsBreaking()
{
    std::ifstream locks("/proc/locks");
    const std::string holder = " " + std::to_string(::getpid()) + " ";
    std::string line;
    while (std::getline(locks, line))
        if (line.find("LEASE") != std::string::npos && line.find("BREAKING") != std::string::npos &&
            line.find(holder) != std::string::npos)
            return true;
    return false;
}

} // namespace

// Where the system grants a lease, a writer that opens the map during the read waits until the read is
// over: the map read is the one that was on disk, and telling the reader does not end the program.
TEST(LocalFileLease, AWriterThatComesDuringTheReadWaitsForItsEnd)
{
    testing_support::TemporaryFolder folder;
    const fs::path file = folder.Write("mapa.txt", OldRows);
    const int result = faults::InChildChecked([&] {
        auto source = files::OpenLocalFile(file.string());
        std::string read(OldRows.size(), '\0');
        ASSERT_EQ(source->Read(read.data(), 64), 64u);

        const pid_t writer = ::fork();
        if (writer == 0) {
            const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            const bool written = fd >= 0 && ::write(fd, "XXX\r\n", 5) == 5;
            ::_exit(written ? 0 : 1);
        }
        bool writerDone = false;
        while (!MyLeaseIsBreaking() && !writerDone) {
            writerDone = ::waitpid(writer, nullptr, WNOHANG) == writer;
            ::usleep(1000);
        }
        EXPECT_FALSE(writerDone) << "the writer did not wait for the read";
        std::size_t got = 64;
        while (const std::size_t more = source->Read(read.data() + got, read.size() - got))
            got += more;
        EXPECT_EQ(read, OldRows);
        source.reset();
        int status = 0;
        if (!writerDone)
            ::waitpid(writer, &status, 0);
        EXPECT_EQ(testing_support::ReadWholeFile(file), "XXX\r\n");
    });
    EXPECT_EQ(result, 0) << "the checks above, made in the child process, failed";
}
