// What a save must respect besides the bytes: links planted in shared folders, the access control list
// and the extended attributes of the old log, and another program's lock on it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "files/Errors.h"
#include "files/SafeWrite.h"

namespace fs = std::filesystem;
using testing_support::InChild;
using testing_support::OtherEntries;
using testing_support::ReadWholeFile;

namespace {

constexpr uid_t Root = 0;
constexpr uid_t Nobody = 65534;
constexpr int Saved = 0;
constexpr int CreateFailed = 10;
constexpr int OtherFailure = 11;
constexpr int CannotStage = 77;

const std::string OldLog = "1,1\r\n1,0\r\n";
const std::string NewLog = "0,1\r\n0,0\r\n-1,-1\r\n";
const std::string Secret = "patri jinemu\n";

int SaveHere(const std::string& bytes)
{
    try {
        files::ReplaceFile("vystup.txt", bytes);
        return Saved;
    } catch (const files::CreateError& error) {
        return std::string(error.what()) == "Cannot create file vystup.txt" ? CreateFailed : OtherFailure;
    } catch (...) {
        return OtherFailure;
    }
}

// A link "vystup.txt" in a shared folder to a file in a folder only its owner may enter; who owns the
// link and the folder, the folder's permissions and who saves decide whether the link is followed.
struct PlantedLink {
    const char* name;
    uid_t linkOwner;
    uid_t folderOwner;
    mode_t folderMode;
    uid_t saver;
    bool refused;
    friend void PrintTo(const PlantedLink& link, std::ostream* out) { *out << link.name; }
};

const PlantedLink LinkCases[] = {
    {"another_users_link_in_a_sticky_shared_folder", Nobody, Root, 01777, Root, true},
    {"the_savers_own_link", Root, Root, 01777, Root, false},
    {"a_link_of_the_folders_owner", Nobody, Nobody, 01777, Root, false},
    {"the_folders_owners_link_saved_by_another", Root, Root, 01777, Nobody, false},
    {"a_shared_folder_without_the_sticky_bit", Nobody, Root, 0777, Root, false},
    {"a_sticky_folder_others_may_not_write", Nobody, Root, 01775, Root, false},
};

class PlantedLinks : public testing::TestWithParam<PlantedLink> {};

} // namespace

TEST_P(PlantedLinks, AreFollowedOnlyAsTheSystemWouldFollowThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can plant links of other users";
    const PlantedLink& link = GetParam();
    testing_support::TemporaryFolder root;
    ::chmod(root.Path().c_str(), 0755);
    const fs::path shared = root.Path() / "x";
    const fs::path target = root.Path() / "cil" / "soubor.txt";
    testing_support::WriteFile(target, Secret, 0666);
    // The target's folder lets the saver in, so that only the link decides.
    ::chmod(target.parent_path().c_str(), 0755);
    fs::create_directory(shared);
    fs::create_symlink(target, shared / "vystup.txt");
    ASSERT_EQ(::lchown((shared / "vystup.txt").c_str(), link.linkOwner, link.linkOwner), 0);
    ASSERT_EQ(::chown(shared.c_str(), link.folderOwner, link.folderOwner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), link.folderMode), 0);

    // Where the copy of a log rewritten in place goes, writable for either saver.
    const fs::path state = root.Path() / "stav";
    fs::create_directory(state);
    ::chmod(state.c_str(), 0777);
    const int result = InChild([&] {
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        if (::chdir(shared.c_str()) != 0 || (link.saver == Nobody && !testing_support::BecomeOrdinaryUser()))
            return CannotStage;
        return SaveHere(NewLog);
    });
    ASSERT_NE(result, CannotStage);
    EXPECT_TRUE(fs::is_symlink(shared / "vystup.txt"));
    if (link.refused) {
        EXPECT_EQ(result, CreateFailed);
        EXPECT_EQ(ReadWholeFile(target), Secret);
    } else {
        EXPECT_EQ(result, Saved);
        EXPECT_EQ(ReadWholeFile(target), NewLog);
    }
    EXPECT_EQ(OtherEntries(shared, {"vystup.txt"}), std::vector<std::string>{});
    EXPECT_EQ(OtherEntries(target.parent_path(), {"soubor.txt"}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Links, PlantedLinks, testing::ValuesIn(LinkCases),
                         [](const testing::TestParamInfo<PlantedLink>& param) {
                             return std::string(param.param.name);
                         });

namespace {

std::string Output(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (const std::size_t size = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, size);
        ::pclose(pipe);
    }
    return output;
}

bool Have(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The rights of the file as getfacl and getfattr list them, and its mode.
std::string RightsOf(const fs::path& file)
{
    struct stat info {};
    ::stat(file.c_str(), &info);
    return Output("getfacl --omit-header --absolute-names '" + file.string() + "'") +
           Output("getfattr --dump --absolute-names '" + file.string() + "' | tail -n +2") + "mode " +
           std::to_string(info.st_mode & 07777);
}

struct Rights {
    const char* name;
    const char* onFile;   // commands run on the old log, "F" standing for its path
    const char* onFolder; // commands run on its folder afterwards, "D" standing for its path
    friend void PrintTo(const Rights& rights, std::ostream* out) { *out << rights.name; }
};

const Rights KeptRights[] = {
    {"acl_mask_and_attribute", "setfacl -m u:nobody:rw-,g::r--,m::rw- F && setfattr -n user.note -v 'stara jizda' F",
     ""},
    {"acl_with_a_narrow_mask", "chmod 0664 F && setfacl -m u:nobody:rwx,g::rw-,m::r-- F", ""},
    {"no_acl_in_a_folder_with_a_default_acl", "chmod 0640 F", "setfacl -d -m u:nobody:rw- D"},
    {"several_attributes", "setfattr -n user.a -v 1 F && setfattr -n user.b -v 0x00ff F", ""},
};

class SaveKeepsRights : public testing::TestWithParam<Rights> {};

std::string WithPath(std::string command, char placeholder, const fs::path& path)
{
    const std::string quoted = "'" + path.string() + "'";
    for (std::size_t at = command.find(placeholder); at != std::string::npos;
         at = command.find(placeholder, at + quoted.size()))
        command.replace(at, 1, quoted);
    return command;
}

} // namespace

TEST_P(SaveKeepsRights, TheAclAndAttributesOfTheOldLog)
{
    if (!Have("setfacl") || !Have("setfattr"))
        GTEST_SKIP() << "setfacl and setfattr (the acl and attr packages) are not installed";
    const Rights& rights = GetParam();
    testing_support::TemporaryFolder folder;
    const fs::path log = folder.Write("vystup.txt", OldLog);
    ASSERT_EQ(std::system(WithPath(rights.onFile, 'F', log).c_str()), 0) << "this filesystem takes no ACL";
    if (*rights.onFolder) {
        ASSERT_EQ(std::system(WithPath(rights.onFolder, 'D', folder.Path()).c_str()), 0);
    }
    const std::string before = RightsOf(log);
    struct stat old {};
    ::stat(log.c_str(), &old);

    testing_support::CurrentDirectory here(folder.Path());
    ASSERT_EQ(SaveHere(NewLog), Saved);
    EXPECT_EQ(ReadWholeFile(log), NewLog);
    EXPECT_EQ(RightsOf(log), before);
    EXPECT_EQ(OtherEntries(folder.Path(), {"vystup.txt"}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Rights, SaveKeepsRights, testing::ValuesIn(KeptRights),
                         [](const testing::TestParamInfo<Rights>& param) { return std::string(param.param.name); });

namespace {

// Another program holding a lock on the log until the test lets it go.
class LockHolder {
public:
    LockHolder(const fs::path& file, int command, short type)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0)
            throw std::runtime_error("pipe failed");
        child_ = ::fork();
        if (child_ == 0) {
            const int fd = ::open(file.c_str(), type == F_RDLCK ? O_RDONLY : O_RDWR);
            struct flock lock {};
            lock.l_type = type;
            lock.l_whence = SEEK_SET;
            const char locked = ::fcntl(fd, command, &lock) == 0 ? 'y' : 'n';
            [[maybe_unused]] const ssize_t told = ::write(ready[1], &locked, 1);
            char wait = 0;
            [[maybe_unused]] const ssize_t released = ::read(release_[0], &wait, 1);
            ::_exit(0);
        }
        char locked = 'n';
        [[maybe_unused]] const ssize_t told = ::read(ready[0], &locked, 1);
        locked_ = locked == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~LockHolder()
    {
        [[maybe_unused]] const ssize_t told = ::write(release_[1], "x", 1);
        ::waitpid(child_, nullptr, 0);
        ::close(release_[0]);
        ::close(release_[1]);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool Locked() const { return locked_; }

private:
    int release_[2] = {-1, -1};
    pid_t child_ = -1;
    bool locked_ = false;
};

struct HeldLock {
    const char* name;
    int command;
    short type;
};

} // namespace

TEST(SaveRefuses, ALogAnotherProgramHoldsLocked)
{
    const HeldLock locks[] = {
        {"a record lock for writing", F_SETLK, F_WRLCK},
        {"a record lock for reading", F_SETLK, F_RDLCK},
        {"an open file description lock", F_OFD_SETLK, F_WRLCK},
    };
    for (const HeldLock& held : locks) {
        SCOPED_TRACE(held.name);
        testing_support::TemporaryFolder folder;
        const fs::path log = folder.Write("vystup.txt", OldLog);
        testing_support::CurrentDirectory here(folder.Path());
        {
            LockHolder holder(log, held.command, held.type);
            ASSERT_TRUE(holder.Locked());
            EXPECT_EQ(SaveHere(NewLog), CreateFailed);
            EXPECT_EQ(ReadWholeFile(log), OldLog);
            EXPECT_EQ(OtherEntries(folder.Path(), {"vystup.txt"}), std::vector<std::string>{});
        }
        // The lock let go, the same save goes through.
        EXPECT_EQ(SaveHere(NewLog), Saved);
        EXPECT_EQ(ReadWholeFile(log), NewLog);
    }
}

// A save removes what saves killed before it left: files of its own name pattern, of its own user, that no
// running save holds locked. Everything else that only looks like one stays.
TEST(SaveRemoves, TheTemporaryFilesOfKilledSavesOnly)
{
    testing_support::TemporaryFolder folder;
    folder.Write("vystup.txt", OldLog);
    const std::vector<std::string> stale = {".trasobot-Ab3dE9", ".trasobot-000000"};
    for (const std::string& name : stale)
        testing_support::WriteFile(folder.Path() / name, std::string(5000, '\0'), 0600);
    // Not of the pattern: a name one letter longer, one shorter, another program's prefix, a folder.
    std::vector<std::string> kept = {".trasobot-Ab3dE9x", ".trasobot-Ab3dE", ".trasobotX-Ab3dE9", "vystup.txt"};
    for (std::size_t i = 0; i + 1 < kept.size(); ++i)
        testing_support::WriteFile(folder.Path() / kept[i], "x", 0600);
    fs::create_directory(folder.Path() / ".trasobot-folder");
    kept.emplace_back(".trasobot-folder");
    // Being written by a running save, which holds it locked.
    testing_support::WriteFile(folder.Path() / ".trasobot-Live42", "", 0600);
    LockHolder running(folder.Path() / ".trasobot-Live42", F_OFD_SETLK, F_WRLCK);
    ASSERT_TRUE(running.Locked());
    kept.emplace_back(".trasobot-Live42");
    if (::geteuid() == 0) {
        testing_support::WriteFile(folder.Path() / ".trasobot-Nobody", "", 0600);
        ::chown((folder.Path() / ".trasobot-Nobody").c_str(), Nobody, Nobody);
        kept.emplace_back(".trasobot-Nobody");
    }

    testing_support::CurrentDirectory here(folder.Path());
    ASSERT_EQ(SaveHere(NewLog), Saved);
    EXPECT_EQ(ReadWholeFile(folder.Path() / "vystup.txt"), NewLog);
    EXPECT_EQ(OtherEntries(folder.Path(), kept), std::vector<std::string>{});
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(folder.Path() / name)) << name;
}
