// Saving the drive log when the disk, the file or the folder will not take it. Beyond the error and the
// old file (which the engine tests check), a fault must cost nothing: the window keeps the whole log,
// and the next arrival at the goal, once the fault is gone, saves every line of both drives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FaultSupport.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using faults::Window;
using testing_support::CrLfLines;
using testing_support::OtherEntries;
using testing_support::ReadWholeFile;
using testing_support::WorkedExampleLog;

namespace {

const std::string OldLog = "0,1\r\n0,0\r\n-1,-1\r\n";
const std::string Filler = "vypln.bin";

// The names a save leaves in the folder besides a temporary file it must not leave.
const std::vector<std::string> Expected = {"vystup.txt", "mapa.txt", "prace", "stav", "zaznam", Filler};

// Where a fault strikes and how it is mended, as the user would mend it. Some "faults" are folders and
// files that only look hostile: the log is writable there, and the save must succeed.
struct SaveFault {
    const char* name;
    std::optional<QString> message; // as the error box shows it, nullopt when the log is saved
    bool keepsOldFile;              // a deleted folder takes its old file with it
    // Run in the child process, as root, in the folder the log is written to; false when the machine
    // cannot stage the fault.
    std::function<bool(const fs::path& folder)> strike;
    std::function<void(const fs::path& folder)> mend = [](const fs::path&) {};
    // What else a successful save must have kept.
    std::function<void(const fs::path& folder)> kept = [](const fs::path&) {};
    friend void PrintTo(const SaveFault& fault, std::ostream* out) { *out << fault.name; }
};

// A folder of 64 KiB on its own filesystem, seen by this process only, filled to the last byte, with the
// old log in it.
bool FillAFreshDisk(const fs::path& folder)
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
        return false;
    // Entering it again: the current directory is now on the small disk.
    if (::chdir(folder.c_str()) != 0)
        return false;
    testing_support::WriteFile(folder / "vystup.txt", OldLog);
    const int fd = ::open((folder / Filler).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::string block(4096, '#');
    while (::write(fd, block.data(), block.size()) > 0) {}
    const bool full = errno == ENOSPC;
    // The last partial page too.
    while (::write(fd, block.data(), 1) > 0) {}
    ::close(fd);
    return full;
}

struct stat StatOf(const fs::path& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info;
}

void OwnedByRootWithMode(const fs::path& path, mode_t mode)
{
    const struct stat info = StatOf(path);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_gid, 0u);
    EXPECT_EQ(info.st_mode & 07777, mode);
}

const SaveFault Faults[] = {
    // The new log fits where the old one lies, though no second copy fits beside it.
    {"nearly_full_disk", std::nullopt, true, FillAFreshDisk,
     [](const fs::path& folder) { fs::remove(folder / Filler); }},
    {"read_only_file", QStringLiteral("Cannot create file vystup.txt."), true,
     [](const fs::path& folder) { return ::chmod((folder / "vystup.txt").c_str(), 0444) == 0; },
     [](const fs::path& folder) { ::chmod((folder / "vystup.txt").c_str(), 0644); }},
    // The folder belongs to the ordinary user who runs the program and who took its write permission; the
    // file in it is still theirs to write.
    {"folder_without_write_permission", std::nullopt, true,
     [](const fs::path& folder) {
         return ::chmod(folder.c_str(), 0555) == 0 && testing_support::BecomeOrdinaryUser();
     }},
    // A shared folder like /tmp: anyone may write the file, only its owner may replace it.
    {"sticky_folder_with_another_owners_file", std::nullopt, true,
     [](const fs::path& folder) {
         return ::chown(folder.c_str(), 0, 0) == 0 && ::chmod(folder.c_str(), 01777) == 0 &&
                ::chown((folder / "vystup.txt").c_str(), 0, 0) == 0 &&
                ::chmod((folder / "vystup.txt").c_str(), 0666) == 0 && testing_support::BecomeOrdinaryUser();
     },
     [](const fs::path&) {}, [](const fs::path& folder) { OwnedByRootWithMode(folder / "vystup.txt", 0666); }},
    // "vystup.txt" is a link into another folder; neither folder may be written, the file may.
    {"symlink_from_a_read_only_folder", std::nullopt, true,
     [](const fs::path& folder) {
         fs::create_directory(folder / "zaznam");
         fs::rename(folder / "vystup.txt", folder / "zaznam" / "jizda.txt");
         fs::create_symlink("zaznam/jizda.txt", folder / "vystup.txt");
         return ::chmod((folder / "zaznam").c_str(), 0555) == 0 && ::chmod(folder.c_str(), 0555) == 0 &&
                testing_support::BecomeOrdinaryUser();
     },
     [](const fs::path&) {},
     [](const fs::path& folder) {
         EXPECT_TRUE(fs::is_symlink(folder / "vystup.txt"));
         EXPECT_EQ(OtherEntries(folder / "zaznam", {"jizda.txt"}), std::vector<std::string>{});
     }},
    // The folder the program writes to is deleted under it; the user then picks a map elsewhere, which
    // makes that folder the current one.
    {"current_folder_deleted", QStringLiteral("Cannot create file vystup.txt."), false,
     [](const fs::path& folder) {
         fs::create_directory(folder / "smazana");
         return ::chdir((folder / "smazana").c_str()) == 0 && ::rmdir((folder / "smazana").c_str()) == 0;
     },
     [](const fs::path& folder) { fs::current_path(folder); }},
};

// A map and a folder "prace" beside it that holds an old log, both owned by the ordinary user, for the
// faults that run as one.
struct Workplace {
    Workplace()
    {
        ::chmod(root.Path().c_str(), 0755);
        fs::create_directory(folder);
        root.Write("prace/vystup.txt", OldLog);
        ::chown(folder.c_str(), 65534, 65534);
        ::chown((folder / "vystup.txt").c_str(), 65534, 65534);
        // A log rewritten in place keeps its copy here, for whichever user saves it.
        fs::create_directory(state);
        ::chmod(state.c_str(), 0777);
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    }
    ~Workplace() { ::unsetenv("XDG_STATE_HOME"); }
    Workplace(const Workplace&) = delete;
    Workplace& operator=(const Workplace&) = delete;
    testing_support::TemporaryFolder root;
    const fs::path state = root.Path() / "stav";
    const fs::path map = root.Write("mapa.txt", testing_support::WorkedExampleMap);
    const fs::path folder = root.Path() / "prace";
};

std::vector<std::string> Repeated(const std::vector<std::string>& lines, int times)
{
    std::vector<std::string> all;
    for (int time = 0; time < times; ++time)
        all.insert(all.end(), lines.begin(), lines.end());
    return all;
}

class SaveFaults : public testing::TestWithParam<SaveFault> {};

constexpr int CannotStage = 77;

} // namespace

TEST_P(SaveFaults, TheLogSurvivesAndTheNextArrivalSavesItAll)
{
    const SaveFault& fault = GetParam();
    Workplace place;
    const fs::path& folder = place.folder;

    const int result = faults::InChildChecked([&] {
        if (::chdir(folder.c_str()) != 0 || !fault.strike(folder))
            ::_exit(CannotStage);
        Window window;
        ASSERT_EQ(window.Load(place.map), std::nullopt);
        ASSERT_EQ(window.LocateAndStep(3), std::nullopt);

        // The goal: the move is made, the save succeeds or fails.
        EXPECT_EQ(window.Click(window->BtnKrok), fault.message);
        EXPECT_EQ(window->LblCil->Caption(), QStringLiteral("Trasobot je v cíli!"));
        EXPECT_EQ(car::Car.CarX, 12);
        EXPECT_EQ(car::Car.CarY, 3);
        EXPECT_EQ(window.LogLines(), WorkedExampleLog);
        if (!fault.message) {
            EXPECT_EQ(ReadWholeFile(folder / "vystup.txt"), CrLfLines(WorkedExampleLog));
            fault.kept(folder);
        } else if (fault.keepsOldFile) {
            EXPECT_EQ(ReadWholeFile(folder / "vystup.txt"), OldLog);
        }
        EXPECT_EQ(OtherEntries(folder, Expected), std::vector<std::string>{});

        // Mended, the same drive again from a fresh map: every line of both drives is saved.
        fault.mend(folder);
        ASSERT_EQ(window.Load(place.map), std::nullopt);
        ASSERT_EQ(window.LocateAndStep(4), std::nullopt);
        EXPECT_EQ(window->LblCil->Caption(), QStringLiteral("Trasobot je v cíli!"));
        const std::vector<std::string> both = Repeated(WorkedExampleLog, 2);
        EXPECT_EQ(window.LogLines(), both);
        EXPECT_EQ(ReadWholeFile(fs::current_path() / "vystup.txt"), CrLfLines(both));
        EXPECT_EQ(OtherEntries(fs::current_path(), Expected), std::vector<std::string>{});
        if (!fault.message)
            fault.kept(folder);
    });
    if (result == CannotStage)
        GTEST_SKIP() << "this machine cannot stage the fault (it needs root)";
    EXPECT_EQ(result, 0) << "the checks above, made in the child process, failed";
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveFaults, testing::ValuesIn(Faults),
                         [](const testing::TestParamInfo<SaveFault>& param) { return std::string(param.param.name); });

// Every name of a hard-linked log shows the new drive: a replace would have left the other one behind.
TEST(SaveKeeps, TheHardLinksOfTheLog)
{
    Workplace place;
    fs::create_hard_link(place.folder / "vystup.txt", place.folder / "kopie.txt");
    const ino_t inode = StatOf(place.folder / "vystup.txt").st_ino;
    testing_support::CurrentDirectory here(place.folder);
    Window window;
    ASSERT_EQ(window.Load(place.map), std::nullopt);
    ASSERT_EQ(window.LocateAndStep(4), std::nullopt);
    EXPECT_EQ(window->LblCil->Caption(), QStringLiteral("Trasobot je v cíli!"));
    for (const char* name : {"vystup.txt", "kopie.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadWholeFile(place.folder / name), CrLfLines(WorkedExampleLog));
        EXPECT_EQ(StatOf(place.folder / name).st_ino, inode);
    }
    EXPECT_EQ(OtherEntries(place.folder, {"vystup.txt", "kopie.txt"}), std::vector<std::string>{});
}

// Root saving over the log of an ordinary user leaves it theirs, with its permissions.
TEST(SaveKeeps, TheOwnerGroupAndPermissionsOfAnotherUsersLog)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root writes another user's file";
    Workplace place;
    ::chown(place.folder.c_str(), 0, 0);
    ::chown((place.folder / "vystup.txt").c_str(), 65534, 65534);
    ::chmod((place.folder / "vystup.txt").c_str(), 0640);
    testing_support::CurrentDirectory here(place.folder);
    Window window;
    ASSERT_EQ(window.Load(place.map), std::nullopt);
    ASSERT_EQ(window.LocateAndStep(4), std::nullopt);
    EXPECT_EQ(ReadWholeFile(place.folder / "vystup.txt"), CrLfLines(WorkedExampleLog));
    const struct stat info = StatOf(place.folder / "vystup.txt");
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(OtherEntries(place.folder, {"vystup.txt"}), std::vector<std::string>{});
}

// On a full disk the log is saved where the old one lies for as long as it fits in the old file's
// room; the first save that would need more fails before it touches a byte of the old file.
TEST(SaveKeeps, TheOldLogWholeWhenAFullDiskCannotTakeTheNewOne)
{
    Workplace place;
    const int result = faults::InChildChecked([&] {
        if (::chdir(place.folder.c_str()) != 0 || !FillAFreshDisk(place.folder))
            ::_exit(CannotStage);
        const std::size_t room = StatOf("vystup.txt").st_blocks * 512u;
        ASSERT_GT(room, 0u);
        Window window;
        std::string saved = OldLog;
        for (int drive = 1;; ++drive) {
            SCOPED_TRACE("drive " + std::to_string(drive));
            ASSERT_EQ(window.Load(place.map), std::nullopt);
            ASSERT_EQ(window.LocateAndStep(3), std::nullopt);
            const std::string log = CrLfLines(Repeated(WorkedExampleLog, drive));
            const std::optional<QString> message = window.Click(window->BtnKrok);
            EXPECT_EQ(window.LogLines(), Repeated(WorkedExampleLog, drive));
            if (log.size() <= room) {
                ASSERT_EQ(message, std::nullopt);
                saved = log;
                ASSERT_EQ(ReadWholeFile("vystup.txt"), saved);
                continue;
            }
            EXPECT_EQ(message, QStringLiteral("Stream write error."));
            EXPECT_EQ(ReadWholeFile("vystup.txt"), saved);
            EXPECT_EQ(OtherEntries(place.folder, {"vystup.txt", Filler}), std::vector<std::string>{});

            // With room again, the next arrival saves every line.
            fs::remove(Filler);
            ASSERT_EQ(window.Load(place.map), std::nullopt);
            ASSERT_EQ(window.LocateAndStep(4), std::nullopt);
            EXPECT_EQ(ReadWholeFile("vystup.txt"), CrLfLines(Repeated(WorkedExampleLog, drive + 1)));
            break;
        }
    });
    if (result == CannotStage)
        GTEST_SKIP() << "this machine cannot stage the fault (it needs root)";
    EXPECT_EQ(result, 0) << "the checks above, made in the child process, failed";
}
