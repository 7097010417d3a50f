/*
 * Checks the text of a drive log line and how a whole log is saved as vystup.txt in the current
 * directory. Most tests enter a temporary folder, save, then compare the file's bytes and look for
 * stray entries beside it. Failures are turned into numbers by SaveReportingError, so a save can
 * also run in a child process, where limits, user and environment are changed without touching the
 * test program. The current directory is shared by the whole process, so these tests cannot run
 * side by side in threads.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "TestSupport.h"
#include "car/DriveLog.h"
#include "files/Errors.h"

using testing_support::CurrentDirectory;
using testing_support::InChild;
using testing_support::OtherEntries;
using testing_support::ReadWholeFile;
using testing_support::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

map::TextLines LogOf(std::initializer_list<std::string_view> lines)
{
    map::TextLines log;
    for (std::string_view line : lines)
        log.Add(line);
    return log;
}

// The values are fixed because they are also the results of child processes. They stay clear of 98
// and 99, which one test uses for a failed setup.
enum ChildResult { Saved = 0, CreateFailed = 10, WriteFailed = 11, OtherError = 12 };

// An exception cannot cross from a child process to its parent, so its type becomes a number. The
// message is checked as well: the right type with other text gives OtherError.
int SaveReportingError(const map::TextLines& log)
{
    try {
        car::SaveDriveLog(log);
        return Saved;
    } catch (const files::CreateError& error) {
        return std::string(error.what()) == "Cannot create file vystup.txt" ? CreateFailed : OtherError;
    } catch (const files::WriteError& error) {
        return std::string(error.what()) == "Stream write error" ? WriteFailed : OtherError;
    } catch (...) {
        return OtherError;
    }
}

const std::string OldFile = "1,1\r\n1,0\r\n1,-1\r\n";

} // namespace

// Numbers are joined by a comma alone, with no space and no plus sign.
TEST(DriveLog, LinesOfTheNineAccelerations)
{
    const std::pair<std::pair<int, int>, const char*> lines[] = {
        {{1, 1}, "1,1"},   {{1, 0}, "1,0"},   {{1, -1}, "1,-1"}, {{0, 1}, "0,1"},     {{0, 0}, "0,0"},
        {{0, -1}, "0,-1"}, {{-1, 1}, "-1,1"}, {{-1, 0}, "-1,0"}, {{-1, -1}, "-1,-1"},
    };
    for (const auto& [acceleration, line] : lines) {
        SCOPED_TRACE(testing::Message() << "acceleration " << acceleration.first << "," << acceleration.second);
        EXPECT_EQ(car::DriveLogLine(acceleration.first, acceleration.second), line);
    }
}

TEST(DriveLog, FileIsEveryLineEndedByCrLfWithoutBom)
{
    TemporaryFolder folder;
    CurrentDirectory here(folder.Path());
    car::SaveDriveLog(LogOf({"1,1", "0,-1"}));
    // Spelled in hex so that the line ends are plain to see: 31 2C 31 0D 0A is "1,1" with CRLF.
    // The two lines take 5 + 6 = 11 bytes; a UTF-8 byte order mark would add three.
    EXPECT_EQ(ReadWholeFile(folder.Path() / "vystup.txt"), "\x31\x2C\x31\x0D\x0A\x30\x2C\x2D\x31\x0D\x0A");
    EXPECT_EQ(fs::file_size(folder.Path() / "vystup.txt"), 11u);
}

TEST(DriveLog, EachSaveRewritesTheWholeFileKeepingItsPermissions)
{
    TemporaryFolder folder;
    CurrentDirectory here(folder.Path());
    // Far longer than either log saved below, so old bytes left behind would show.
    folder.Write("vystup.txt", std::string(1000, 'z'));
    ::chmod((folder.Path() / "vystup.txt").c_str(), 0640);
    map::TextLines log = LogOf({"1,1", "1,0", "1,-1"});
    car::SaveDriveLog(log);
    log.Add("0,0"); // a second drive appends to the first
    log.Add("-1,1");
    // The log still holds the first three lines, and the file must have five, not eight: a save
    // replaces the file rather than adding to it.
    car::SaveDriveLog(log);
    EXPECT_EQ(ReadWholeFile(folder.Path() / "vystup.txt"), "1,1\r\n1,0\r\n1,-1\r\n0,0\r\n-1,1\r\n");
    EXPECT_EQ(fs::status(folder.Path() / "vystup.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // No temporary or backup file may remain beside the log.
    EXPECT_EQ(OtherEntries(folder.Path(), {"vystup.txt"}), std::vector<std::string>{});
}

TEST(DriveLog, ASymlinkIsWrittenThroughToItsTarget)
{
    TemporaryFolder folder;
    fs::create_directory(folder.Path() / "logs");
    folder.Write("logs/drive.txt", OldFile);
    // The link is relative, so it resolves from the folder that holds it. A save that renamed a
    // new file over the name would replace the link and leave the target old, which the two checks
    // below would catch.
    fs::create_symlink("logs/drive.txt", folder.Path() / "vystup.txt");
    CurrentDirectory here(folder.Path());
    car::SaveDriveLog(LogOf({"0,1"}));
    EXPECT_TRUE(fs::is_symlink(folder.Path() / "vystup.txt"));
    EXPECT_EQ(ReadWholeFile(folder.Path() / "logs/drive.txt"), "0,1\r\n");
}

TEST(DriveLog, AReadOnlyFileIsRefusedAndKeptWhole)
{
    TemporaryFolder folder;
    CurrentDirectory here(folder.Path());
    folder.Write("vystup.txt", OldFile);
    ::chmod((folder.Path() / "vystup.txt").c_str(), 0444);
    const map::TextLines log = LogOf({"1,1"});
    EXPECT_EQ(SaveReportingError(log), CreateFailed);
    EXPECT_EQ(ReadWholeFile(folder.Path() / "vystup.txt"), OldFile);
    EXPECT_EQ(OtherEntries(folder.Path(), {"vystup.txt"}), std::vector<std::string>{});
    // A refused save leaves the log in memory intact, so it can be saved again.
    EXPECT_EQ(log.Count(), 1u);
}

TEST(DriveLog, AFullDiskReportsAWriteErrorAndKeepsTheOldFile)
{
    TemporaryFolder folder;
    CurrentDirectory here(folder.Path());
    folder.Write("vystup.txt", OldFile);
    map::TextLines log;
    // Each line takes 7 bytes with its CRLF, so the log is 14000 bytes, well past the 4096 allowed
    // below, and the write fails part of the way.
    for (int i = 0; i < 2000; ++i)
        log.Add("-1,-1");
    // A file size limit in a child process stands in for a full disk: writes beyond it fail.
    const int result = InChild([&] {
        // Passing the limit raises SIGXFSZ, which kills the process by default. Once it is
        // ignored, the write returns an error that the save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The hard limit is lowered too, and an ordinary process cannot raise it again, which is
        // why this happens in a child.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return SaveReportingError(log);
    });
    EXPECT_EQ(result, WriteFailed);
    EXPECT_EQ(ReadWholeFile(folder.Path() / "vystup.txt"), OldFile);
    EXPECT_EQ(OtherEntries(folder.Path(), {"vystup.txt"}), std::vector<std::string>{});
    // Once the fault is gone the same log saves whole.
    car::SaveDriveLog(log);
    EXPECT_EQ(fs::file_size(folder.Path() / "vystup.txt"), 2000u * 7u);
}

// With mode 0555 on the folder no new file can be made there, so writing a new file and renaming
// it is ruled out; the old file itself, mode 0666, can still be opened for writing.
TEST(DriveLog, AWritableFileInAFolderWithoutWritePermissionIsRewrittenInPlace)
{
    TemporaryFolder folder;
    fs::create_directory(folder.Path() / "locked");
    const fs::path locked = folder.Path() / "locked";
    folder.Write("locked/vystup.txt", std::string(100, 'z'));
    ::chmod(folder.Path().c_str(), 0755);
    ::chmod(locked.c_str(), 0555);
    ::chmod((locked / "vystup.txt").c_str(), 0666);
    // The copy of the old log that a rewrite in place keeps goes to a state folder the user may write.
    fs::create_directory(folder.Path() / "stav");
    ::chmod((folder.Path() / "stav").c_str(), 0777);
    const int result = InChild([&] {
        ::setenv("XDG_STATE_HOME", (folder.Path() / "stav").c_str(), 1);
        // Root passes over permission bits, so the save has to run as an ordinary user. The
        // environment, user and directory change only in the child, and 99 and 98 tell a failed
        // setup from a failed save.
        if (!testing_support::BecomeOrdinaryUser())
            return 99;
        if (::chdir(locked.c_str()) != 0)
            return 98;
        return SaveReportingError(LogOf({"1,1"}));
    });
    EXPECT_EQ(result, Saved);
    // Cut to the new length: nothing of the longer old file is left behind the new bytes.
    EXPECT_EQ(ReadWholeFile(locked / "vystup.txt"), "1,1\r\n");
    EXPECT_EQ(OtherEntries(locked, {"vystup.txt"}), std::vector<std::string>{});
}

TEST(DriveLog, ADeletedCurrentFolderIsRefused)
{
    TemporaryFolder folder;
    fs::create_directory(folder.Path() / "gone");
    // The folder is entered first and removed after, which leaves the process in a directory that
    // no longer has a name. A relative file name cannot be created there.
    CurrentDirectory here(folder.Path() / "gone");
    fs::remove(folder.Path() / "gone");
    EXPECT_EQ(SaveReportingError(LogOf({"1,1"})), CreateFailed);
}
