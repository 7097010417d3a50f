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
#include <string>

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

// Where a fault strikes and how it is mended, as the user would mend it.
struct SaveFault {
    const char* name;
    const char* message; // as the error box shows it
    bool keepsOldFile;   // a deleted folder takes its old file with it
    // Run in the child process, in the folder the log is written to; false when the machine cannot
    // stage the fault.
    std::function<bool(const fs::path& folder)> strike;
    std::function<void(const fs::path& folder)> mend;
    friend void PrintTo(const SaveFault& fault, std::ostream* out) { *out << fault.name; }
};

// A folder of 64 KiB on its own filesystem, seen by this process only, filled to the last byte.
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
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    const bool full = errno == ENOSPC;
    // The last partial page too.
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
    return full;
}

const SaveFault Faults[] = {
    {"full_disk", "Stream write error.", true, FillAFreshDisk,
     [](const fs::path& folder) { fs::remove(folder / Filler); }},
    {"read_only_file", "Cannot create file vystup.txt.", true,
     [](const fs::path& folder) { return ::chmod((folder / "vystup.txt").c_str(), 0444) == 0; },
     [](const fs::path& folder) { ::chmod((folder / "vystup.txt").c_str(), 0644); }},
    // The folder belongs to the ordinary user who runs the program and who took its write permission.
    {"folder_without_write_permission", "Cannot create file vystup.txt.", true,
     [](const fs::path& folder) {
         return testing_support::BecomeOrdinaryUser() && ::chmod(folder.c_str(), 0555) == 0;
     },
     [](const fs::path& folder) { ::chmod(folder.c_str(), 0755); }},
    // The folder the program writes to is deleted under it; the user then picks a map elsewhere, which
    // makes that folder the current one.
    {"current_folder_deleted", "Cannot create file vystup.txt.", false,
     [](const fs::path& folder) {
         fs::create_directory(folder / "smazana");
         return ::chdir((folder / "smazana").c_str()) == 0 && ::rmdir((folder / "smazana").c_str()) == 0;
     },
     [](const fs::path& folder) { fs::current_path(folder); }},
};

class SaveFaults : public testing::TestWithParam<SaveFault> {};

constexpr int CannotStage = 77;

} // namespace

TEST_P(SaveFaults, TheLogSurvivesAndTheNextArrivalSavesItAll)
{
    const SaveFault& fault = GetParam();
    testing_support::TemporaryFolder root;
    ::chmod(root.Path().c_str(), 0755);
    const fs::path map = root.Write("mapa.txt", testing_support::WorkedExampleMap);
    const fs::path folder = root.Path() / "prace";
    fs::create_directory(folder);
    root.Write("prace/vystup.txt", OldLog);
    // Owned by the ordinary user, for the fault that runs as one.
    ::chown(folder.c_str(), 65534, 65534);
    ::chown((folder / "vystup.txt").c_str(), 65534, 65534);

    const int result = faults::InChildChecked([&] {
        if (::chdir(folder.c_str()) != 0 || !fault.strike(folder))
            ::_exit(CannotStage);
        Window window;
        ASSERT_EQ(window.Load(map), std::nullopt);
        ASSERT_EQ(window.LocateAndStep(3), std::nullopt);

        // The goal: the move is made, the save fails.
        EXPECT_EQ(window.Click(window->BtnKrok), fault.message);
        EXPECT_EQ(window->LblCil->Caption(), QStringLiteral("Trasobot je v cíli!"));
        EXPECT_EQ(car::Car.CarX, 12);
        EXPECT_EQ(car::Car.CarY, 3);
        EXPECT_EQ(window.LogLines(), WorkedExampleLog);
        if (fault.keepsOldFile) {
            EXPECT_EQ(ReadWholeFile(folder / "vystup.txt"), OldLog);
        }
        EXPECT_EQ(OtherEntries(folder, {"vystup.txt", Filler}), std::vector<std::string>{});

        // Mended, the same drive again from a fresh map: every line of both drives is saved.
        fault.mend(folder);
        ASSERT_EQ(window.Load(map), std::nullopt);
        ASSERT_EQ(window.LocateAndStep(4), std::nullopt);
        EXPECT_EQ(window->LblCil->Caption(), QStringLiteral("Trasobot je v cíli!"));
        std::vector<std::string> both = WorkedExampleLog;
        both.insert(both.end(), WorkedExampleLog.begin(), WorkedExampleLog.end());
        EXPECT_EQ(window.LogLines(), both);
        EXPECT_EQ(ReadWholeFile(fs::current_path() / "vystup.txt"), CrLfLines(both));
        EXPECT_EQ(OtherEntries(fs::current_path(), {"vystup.txt", "mapa.txt", "prace"}), std::vector<std::string>{});
    });
    if (result == CannotStage)
        GTEST_SKIP() << "this machine cannot stage the fault (it needs root)";
    EXPECT_EQ(result, 0) << "the checks above, made in the child process, failed";
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveFaults, testing::ValuesIn(Faults),
                         [](const testing::TestParamInfo<SaveFault>& param) { return std::string(param.param.name); });
