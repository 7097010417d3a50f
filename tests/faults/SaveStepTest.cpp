// Every system call a save makes, failed in turn and killed at in turn: the save probe runs with the
// fault shim preloaded, first listing its calls, then once per call with EIO, once with ENOSPC and once
// with SIGKILL just before the call. After each run "vystup.txt" is the old log or the new one byte for
// byte (a save that said it failed left the old one, a save that said it succeeded the new one) or, only
// after a kill in the middle of a rewrite in place, a copy of the old log is left; a next save that
// cannot put it back keeps it and names it, one that can puts it back, names it and drops it, and a
// clean save after that leaves nothing but the log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace fs = std::filesystem;
using testing_support::OtherEntries;
using testing_support::ReadWholeFile;

namespace {

constexpr int Saved = 0;
constexpr int CreateFailed = 10;
constexpr int WriteFailed = 11;
constexpr int Killed = 128 + SIGKILL;

// The log as a message names it: which one it is, or its size.
std::string Describe(const std::optional<std::string>& log, const std::optional<std::string>& old,
                     const std::string& next)
{
    if (log == old)
        return log ? "the old log" : "no file, as before";
    if (log == next)
        return "the new log";
    return log ? std::to_string(log->size()) + " bytes, neither log" : "no file";
}

std::string LogOfLines(const std::string& line, int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += line + "\r\n";
    return bytes;
}

// What the probe preloads: the shim, after AddressSanitizer's runtime in a sanitizer build (which must
// come first of all libraries, and whose interceptors then call on through the shim).
std::string Preload()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const auto at = line.find('/');
        if (at != std::string::npos && line.find("libasan.so", at) != std::string::npos)
            return line.substr(at) + ":" + SAVE_SHIM_PATH;
    }
    return SAVE_SHIM_PATH;
}

struct Fault {
    std::string call; // empty: none
    long nth = 0;
    std::string error; // an errno's number or "kill"
};

struct ProbeRun {
    int result;
    std::string errors; // its standard error
};

// One place a save can be made, as a scenario: the folder holds "vystup.txt" (unless `old` is empty)
// and maybe a second name of it; `asNobody` runs the probe as the ordinary user in a folder it may not
// write.
struct SaveScene {
    const char* name;
    std::optional<std::string> old;
    std::string next;
    bool hardLink = false;
    bool asNobody = false;
    bool danglingLink = false;    // "vystup.txt" a link to a file not yet made in the folder "zaznam"
    bool noNamelessFiles = false; // as on a filesystem without O_TMPFILE
    friend void PrintTo(const SaveScene& scene, std::ostream* out) { *out << scene.name; }
};

class SaveSteps : public testing::TestWithParam<SaveScene> {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0 && GetParam().asNobody)
            GTEST_SKIP() << "only root can stage a folder the probe's user may not write";
#if defined(__SANITIZE_ADDRESS__)
        if (Preload().find("libasan") == std::string::npos)
            GTEST_SKIP() << "AddressSanitizer's runtime, which must be preloaded before the shim, was not found";
#endif
        ::chmod(root_.Path().c_str(), 0755);
        fs::create_directory(state_);
        testing_support::WriteFile(newBytes_, GetParam().next);
        testing_support::WriteFile(thirdBytes_, Third);
        ::chmod(newBytes_.c_str(), 0644);
        ::chmod(thirdBytes_.c_str(), 0644);
        if (GetParam().asNobody)
            ::chown(state_.c_str(), 65534, 65534);
    }

    // The folder as the scene starts it, everything a run before left removed.
    void Stage()
    {
        const SaveScene& scene = GetParam();
        ::chmod(folder_.c_str(), 0755);
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        for (const auto& entry : fs::directory_iterator(state_))
            fs::remove_all(entry.path());
        if (scene.old)
            testing_support::WriteFile(folder_ / "vystup.txt", *scene.old, 0644);
        if (scene.hardLink)
            fs::create_hard_link(folder_ / "vystup.txt", folder_ / "kopie.txt");
        if (scene.danglingLink) {
            fs::create_directory(folder_ / "zaznam");
            fs::create_symlink("zaznam/jizda.txt", folder_ / "vystup.txt");
        }
        if (scene.asNobody) {
            ::chown((folder_ / "vystup.txt").c_str(), 65534, 65534);
            ::chown(folder_.c_str(), 65534, 65534);
            ::chmod(folder_.c_str(), 0555);
        }
    }

    ProbeRun Run(const fs::path& bytes, const Fault& fault, const std::optional<fs::path>& trace = std::nullopt)
    {
        return Finish(Start(bytes, fault, trace));
    }

    ProbeRun Finish(pid_t child)
    {
        int status = 0;
        ::waitpid(child, &status, 0);
        const int result = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        return {result, ReadWholeFile(root_.Path() / "errors.txt")};
    }

    pid_t Start(const fs::path& bytes, const Fault& fault, const std::optional<fs::path>& trace = std::nullopt)
    {
        const fs::path errors = root_.Path() / "errors.txt";
        const pid_t child = ::fork();
        if (child == 0) {
            const int errorFd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            ::dup2(errorFd, 2);
            ::setenv("LD_PRELOAD", Preload().c_str(), 1);
            ::setenv("XDG_STATE_HOME", state_.c_str(), 1);
            if (trace)
                ::setenv("SAVE_SHIM_TRACE", trace->c_str(), 1);
            if (GetParam().noNamelessFiles)
                ::setenv("SAVE_SHIM_NO_TMPFILE", "1", 1);
            if (!fault.call.empty()) {
                ::setenv("SAVE_SHIM_CALL", fault.call.c_str(), 1);
                ::setenv("SAVE_SHIM_NTH", std::to_string(fault.nth).c_str(), 1);
                ::setenv("SAVE_SHIM_ERRNO", fault.error.c_str(), 1);
            }
            if (::chdir(folder_.c_str()) != 0 || (GetParam().asNobody && !testing_support::BecomeOrdinaryUser()))
                ::_exit(90);
            ::execl(SAVE_PROBE_PATH, SAVE_PROBE_PATH, bytes.c_str(), static_cast<char*>(nullptr));
            ::_exit(91);
        }
        return child;
    }

    // The calls of a clean save from the scene's start, in order.
    std::vector<Fault> Calls()
    {
        Stage();
        const fs::path trace = root_.Path() / "trace.txt";
        testing_support::WriteFile(trace, "", 0666); // the probe may run as the ordinary user
        EXPECT_EQ(Run(newBytes_, {}, trace).result, Saved);
        std::vector<Fault> calls;
        std::istringstream lines(ReadWholeFile(trace));
        Fault call;
        while (lines >> call.call >> call.nth)
            calls.push_back(call);
        return calls;
    }

    std::optional<std::string> Log() const
    {
        if (!fs::exists(folder_ / "vystup.txt"))
            return std::nullopt;
        return ReadWholeFile(folder_ / "vystup.txt");
    }

    // The copies of the old log a save left: beside the log or in the state folder.
    std::vector<fs::path> Copies() const
    {
        std::vector<fs::path> copies;
        for (const fs::path& where : {folder_, state_ / "trasobot"}) {
            if (!fs::exists(where))
                continue;
            for (const auto& entry : fs::directory_iterator(where))
                if (entry.path().filename().string().find("trasobot-copy") != std::string::npos)
                    copies.push_back(entry.path());
        }
        return copies;
    }

    std::vector<std::string> Expected() const
    {
        std::vector<std::string> names = {"vystup.txt"};
        if (GetParam().hardLink)
            names.emplace_back("kopie.txt");
        if (GetParam().danglingLink)
            names.emplace_back("zaznam");
        return names;
    }

    std::vector<std::string> LeftInState() const
    {
        return fs::exists(state_ / "trasobot") ? OtherEntries(state_ / "trasobot", {}) : std::vector<std::string>{};
    }

    // After a kill: a torn log only with a whole copy of the old one, which a failing next save puts back
    // and names; then a clean save leaves nothing behind.
    void CheckRecovery(const ProbeRun& killed)
    {
        const SaveScene& scene = GetParam();
        const std::optional<std::string> log = Log();
        const std::vector<fs::path> copies = Copies();
        if (log != scene.old && log != scene.next) {
            if (copies.size() != 1) {
                ADD_FAILURE() << Describe(log, scene.old, scene.next) << " and " << copies.size()
                              << " copies of the old one; " << killed.errors;
                return;
            }
            EXPECT_TRUE(ReadWholeFile(copies.front()) == scene.old) << "the copy is not the old log";
        }
        if (!copies.empty()) {
            // The copy cannot be put back: it stays, whole, and the error's run names it.
            const ProbeRun stuck = Run(thirdBytes_, {"pwrite", 1, std::to_string(EIO)});
            EXPECT_EQ(stuck.result, WriteFailed);
            EXPECT_EQ(Copies(), copies);
            EXPECT_TRUE(ReadWholeFile(copies.front()) == scene.old) << "the copy was lost";
            EXPECT_NE(stuck.errors.find(copies.front().filename().string()), std::string::npos)
                << "the copy is not named: " << stuck.errors;
            // Put back, then the save fails after it: the old log.
            const ProbeRun failing = Run(thirdBytes_, {"fallocate", 1, std::to_string(EIO)});
            EXPECT_EQ(failing.result, WriteFailed);
            EXPECT_TRUE(Log() == scene.old)
                << "the copy was not put back before the error: " << Describe(Log(), scene.old, scene.next);
            EXPECT_NE(failing.errors.find(copies.front().filename().string()), std::string::npos)
                << "the copy is not named: " << failing.errors;
            EXPECT_EQ(Copies(), std::vector<fs::path>{});
        }
    }

    void CheckCleanSave()
    {
        const ProbeRun clean = Run(thirdBytes_, {});
        EXPECT_EQ(clean.result, Saved) << clean.errors;
        EXPECT_TRUE(Log() == Third) << "a clean save left " << Describe(Log(), GetParam().old, GetParam().next);
        EXPECT_EQ(OtherEntries(folder_, Expected()), std::vector<std::string>{});
        EXPECT_EQ(LeftInState(), std::vector<std::string>{});
        if (GetParam().hardLink) {
            EXPECT_EQ(ReadWholeFile(folder_ / "kopie.txt"), Third);
        }
        if (GetParam().danglingLink) {
            EXPECT_TRUE(fs::is_symlink(folder_ / "vystup.txt"));
            EXPECT_EQ(OtherEntries(folder_ / "zaznam", {"jizda.txt"}), std::vector<std::string>{});
        }
    }

    void CheckOutcome(const Fault& fault, const ProbeRun& run)
    {
        const SaveScene& scene = GetParam();
        switch (run.result) {
        case Saved:
            EXPECT_TRUE(Log() == scene.next) << "success reported, yet " << Describe(Log(), scene.old, scene.next);
            break;
        case CreateFailed:
        case WriteFailed:
            EXPECT_TRUE(Log() == scene.old)
                << "failure reported, yet " << Describe(Log(), scene.old, scene.next) << "; " << run.errors;
            break;
        case Killed:
            ASSERT_EQ(fault.error, "kill");
            CheckRecovery(run);
            break;
        default:
            ADD_FAILURE() << "exit " << run.result << ": " << run.errors;
        }
        // A failed cleanup may leave its file, for the next save to clear; nothing else may stay.
        if (run.result != Killed && fault.call != "unlinkat" && fault.call != "unlink" && fault.call != "close") {
            EXPECT_EQ(OtherEntries(folder_, Expected()), std::vector<std::string>{});
            EXPECT_EQ(LeftInState(), std::vector<std::string>{});
        }
        CheckCleanSave();
    }

    static inline const std::string Third = LogOfLines("-1,0", 401);
    testing_support::TemporaryFolder root_;
    const fs::path folder_ = root_.Path() / "prace";
    const fs::path state_ = root_.Path() / "stav";
    const fs::path newBytes_ = root_.Path() / "novy.txt";
    const fs::path thirdBytes_ = root_.Path() / "treti.txt";
};

const std::string OldLog = LogOfLines("1,-1", 300);
const std::string LongerLog = LogOfLines("0,1", 500);
const std::string ShorterLog = LogOfLines("0,1", 120);

const SaveScene Scenes[] = {
    {"replace_growing", OldLog, LongerLog},
    {"replace_shrinking", OldLog, ShorterLog},
    {"new_file", std::nullopt, LongerLog},
    {"new_file_through_a_dangling_link", std::nullopt, LongerLog, false, false, true},
    {"replace_with_named_temporary_files", OldLog, LongerLog, false, false, false, true},
    {"new_file_with_named_temporary_files", std::nullopt, LongerLog, false, false, false, true},
    {"in_place_with_named_temporary_files", OldLog, ShorterLog, true, false, false, true},
    {"in_place_growing_hard_link", OldLog, LongerLog, true},
    {"in_place_shrinking_hard_link", OldLog, ShorterLog, true},
    {"in_place_growing_folder_not_writable", OldLog, LongerLog, false, true},
    {"in_place_shrinking_folder_not_writable", OldLog, ShorterLog, false, true},
};

} // namespace

TEST_P(SaveSteps, EveryCallFailedOrKilledLeavesTheOldLogOrTheNewOne)
{
    const std::vector<Fault> calls = Calls();
    ASSERT_FALSE(calls.empty()) << "the shim saw no call: is it preloaded?";
    RecordProperty("calls", static_cast<int>(calls.size()));
    EXPECT_TRUE(Log() == GetParam().next) << Describe(Log(), GetParam().old, GetParam().next);
    for (Fault fault : calls) {
        for (const std::string& error : {std::to_string(EIO), std::to_string(ENOSPC), std::string("kill")}) {
            fault.error = error;
            SCOPED_TRACE(fault.call + " #" + std::to_string(fault.nth) + " " + error);
            Stage();
            CheckOutcome(fault, Run(newBytes_, fault));
            if (HasFatalFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, SaveSteps, testing::ValuesIn(Scenes),
                         [](const testing::TestParamInfo<SaveScene>& param) { return std::string(param.param.name); });

// Stopped while the new bytes are being flushed, the save holds "vystup.txt" locked against every other
// program, and another save meanwhile is refused.
TEST_P(SaveSteps, TheLogIsLockedWhileItIsWritten)
{
    if (!GetParam().old)
        GTEST_SKIP() << "no log to lock before the new one is whole";
    Stage();
    const pid_t saver = Start(newBytes_, {"fsync", 1, "stop"});
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, WUNTRACED), saver);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the probe ended before its first flush";

    const int fd = ::open((folder_ / "vystup.txt").c_str(), O_RDONLY | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_GETLK, &lock), 0);
    EXPECT_EQ(lock.l_type, F_WRLCK) << "nobody holds the log locked";
    ::close(fd);
    const ProbeRun other = Run(thirdBytes_, {});
    EXPECT_EQ(other.result, CreateFailed) << other.errors;

    ::kill(saver, SIGCONT);
    EXPECT_EQ(Finish(saver).result, Saved);
    EXPECT_TRUE(Log() == GetParam().next) << Describe(Log(), GetParam().old, GetParam().next);
}
