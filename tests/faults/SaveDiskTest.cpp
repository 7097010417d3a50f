// Saves on a real ext4 filesystem: a 16 MiB file formatted with mkfs.ext4 and mounted through a loop
// device, filled to every level from no free block to more than the new log needs. ext4 may reserve
// only part of a requested range and, unlike tmpfs, keeps what it did reserve; a save must neither leave
// NUL bytes behind nor say the old file was kept when it was not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "files/Errors.h"
#include "files/SafeWrite.h"

namespace fs = std::filesystem;
using testing_support::OtherEntries;
using testing_support::ReadWholeFile;

namespace {

const std::string Filler = "vypln.bin";

std::string LogOfBytes(std::size_t size, const std::string& line)
{
    std::string bytes;
    while (bytes.size() + line.size() + 2 <= size)
        bytes += line + "\r\n";
    return bytes;
}

bool Run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The mounted image; unmounted and removed at the end.
class Ext4Image {
public:
    Ext4Image()
    {
        ::chmod(root_.Path().c_str(), 0755);
        fs::create_directory(mount_);
        const std::string image = (root_.Path() / "disk.img").string();
        if (::geteuid() != 0) {
            why_ = "mounting a loop device needs root";
            return;
        }
        if (!fs::exists("/dev/loop-control")) {
            why_ = "this machine has no loop devices";
            return;
        }
        if (!Run("truncate -s 16M " + image) || !Run("mkfs.ext4 -q -F -m 0 " + image)) {
            why_ = "mkfs.ext4 could not make the image";
            return;
        }
        if (!Run("mount -o loop " + image + " " + mount_.string())) {
            why_ = "the loop device could not be mounted here";
            return;
        }
        mounted_ = true;
    }
    ~Ext4Image()
    {
        if (mounted_)
            Run("umount " + mount_.string());
    }
    Ext4Image(const Ext4Image&) = delete;
    Ext4Image& operator=(const Ext4Image&) = delete;

    // Why the image could not be had; empty when it is mounted.
    const std::string& WhyNot() const { return why_; }
    const fs::path& Folder() const { return mount_; }
    const fs::path& Root() const { return root_.Path(); }

    // The old log on a disk whose free room is then cut to about `free` bytes.
    void Stage(const std::string& old, std::size_t free)
    {
        fs::remove(mount_ / Filler);
        fs::remove(mount_ / "vystup.txt");
        testing_support::WriteFile(mount_ / "vystup.txt", old);
        const int fd = ::open((mount_ / Filler).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const std::string block(64 * 1024, '#');
        for (std::size_t size : {block.size(), std::size_t{1024}, std::size_t{1}}) {
            while (::write(fd, block.data(), size) > 0) {}
            ::fsync(fd);
        }
        const off_t filled = ::lseek(fd, 0, SEEK_END);
        [[maybe_unused]] const int cut =
            ::ftruncate(fd, filled > static_cast<off_t>(free) ? filled - static_cast<off_t>(free) : 0);
        ::fsync(fd);
        ::close(fd);
        ::sync();
    }

    std::size_t FreeBytes() const
    {
        struct statvfs info {};
        ::statvfs(mount_.c_str(), &info);
        return info.f_bavail * info.f_frsize;
    }

private:
    testing_support::TemporaryFolder root_;
    fs::path mount_ = root_.Path() / "disk";
    std::string why_;
    bool mounted_ = false;
};

enum class Outcome { Saved, CreateFailed, WriteFailed };

Outcome Save(const fs::path& file, const std::string& bytes)
{
    try {
        files::ReplaceFile(file.string(), bytes);
        return Outcome::Saved;
    } catch (const files::CreateError&) {
        return Outcome::CreateFailed;
    } catch (const files::WriteError&) {
        return Outcome::WriteFailed;
    }
}

// The state folder of this test, where a copy of the old log goes when the full disk has no room for it.
class StateFolder {
public:
    explicit StateFolder(const fs::path& folder) : folder_(folder)
    {
        fs::create_directory(folder_);
        ::setenv("XDG_STATE_HOME", folder_.c_str(), 1);
    }
    ~StateFolder() { ::unsetenv("XDG_STATE_HOME"); }
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;
    std::vector<std::string> Left() const
    {
        return fs::exists(folder_ / "trasobot") ? OtherEntries(folder_ / "trasobot", {}) : std::vector<std::string>{};
    }

private:
    fs::path folder_;
};

struct DiskCase {
    const char* name;
    std::size_t oldSize;
    std::size_t newSize;
    bool refusedWhenFull; // a shrinking log fits where the old one lies
};

const DiskCase DiskCases[] = {
    {"second_drive_growing_the_log", 1825, 3072, true},
    {"over_an_empty_old_file", 0, 1024, true},
    {"shrinking_the_log", 3072, 1825, false},
    {"a_log_of_many_blocks", 20000, 60000, true},
};

} // namespace

TEST(SaveOnExt4, AtEveryFillLevelTheFileIsTheOldLogOrTheNewOneAndTheMessageIsTrue)
{
    Ext4Image disk;
    if (!disk.WhyNot().empty())
        GTEST_SKIP() << disk.WhyNot();
    StateFolder state(disk.Root() / "stav");
    const fs::path log = disk.Folder() / "vystup.txt";
    for (const DiskCase& disk_case : DiskCases) {
        const std::string old = LogOfBytes(disk_case.oldSize, "1,-1");
        const std::string next = LogOfBytes(disk_case.newSize, "0,1");
        int saved = 0;
        int refused = 0;
        for (std::size_t free = 0; free <= disk_case.newSize + 16 * 1024; free += 512) {
            SCOPED_TRACE(std::string(disk_case.name) + ", " + std::to_string(free) + " bytes freed");
            disk.Stage(old, free);
            const Outcome outcome = Save(log, next);
            const std::string after = ReadWholeFile(log);
            EXPECT_EQ(after.find('\0'), std::string::npos) << "NUL bytes in the log, " << after.size() << " bytes";
            if (outcome == Outcome::Saved) {
                ++saved;
                EXPECT_TRUE(after == next) << "saved, yet the file is " << after.size() << " bytes, not the new log";
            } else {
                ++refused;
                EXPECT_EQ(outcome, Outcome::WriteFailed);
                EXPECT_TRUE(after == old) << "an error, yet the file is " << after.size() << " bytes, not the old log";
            }
            EXPECT_EQ(OtherEntries(disk.Folder(), {"vystup.txt", Filler, "lost+found"}), std::vector<std::string>{});
            EXPECT_EQ(state.Left(), std::vector<std::string>{});
        }
        // Both sides of the edge were met: the fill levels reach from too little room to enough.
        EXPECT_EQ(refused > 0, disk_case.refusedWhenFull) << disk_case.name;
        EXPECT_GT(saved, 0) << disk_case.name;
        RecordProperty(std::string(disk_case.name) + "_saved", saved);
        RecordProperty(std::string(disk_case.name) + "_refused", refused);
    }
}
