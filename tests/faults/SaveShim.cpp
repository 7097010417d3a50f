// A library preloaded into the save probe (LD_PRELOAD) that stands between the save and the system: it
// can list the calls a save makes, fail the n-th call of one function with an errno, or end the process
// with SIGKILL just before that call. It acts only between trasobot_shim_arm() and trasobot_shim_disarm(),
// so the loader's and the probe's own calls are not counted.
//
//   SAVE_SHIM_NO_TMPFILE=1 every open of a file without a name fails with EOPNOTSUPP, as on a filesystem
//                          that has none
//   SAVE_SHIM_TRACE=FILE   every call is appended to FILE as "name n" (n counts calls of that name from 1)
//   SAVE_SHIM_CALL=NAME SAVE_SHIM_NTH=N SAVE_SHIM_ERRNO=E|kill|stop   the fault; "stop" stops the process
//   (SIGSTOP) before the call and makes it when the process is continued
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Gate for the whole shim: while it is false, Strike returns at once and each wrapper goes
// straight to the real function. It starts as a constant, as does the other state here, so a
// wrapper called before any constructor has run still finds valid values. None of this state is
// locked, so the counts are exact only if one thread at a time makes the wrapped calls.
bool armed = false;
// The openat wrappers test this after Strike, so an open refused for this reason is still counted
// and traced.
bool noNamelessFiles = false;
// Stays -1, meaning no trace, when SAVE_SHIM_TRACE is unset or its file cannot be opened.
int traceFd = -1;
// Compared with the counted name, not the symbol called: "open" also covers open64, while "open64"
// would match nothing.
const char* faultCall = nullptr;
// Counts start at 1, so the initial 0 matches no counted call and no fault strikes until
// SAVE_SHIM_NTH is given.
long faultNth = 0;
// Kill and Stop share faultErrno with real error numbers. Those are positive, so negative values
// cannot collide with them.
constexpr int Kill = -1;
constexpr int Stop = -2;
int faultErrno = 0;

// Room for distinct counted names, not for calls. The wrappers below use 29 of them, so the table
// does not fill up; raise this if the list ever grows past it.
constexpr int MaxNames = 64;
// The pointers are kept without copying the text, so a name passed to Strike must outlive the
// process's use of the shim. The string literals in the wrappers do.
const char* names[MaxNames];
long counts[MaxNames];

// Finds the name's slot by linear search, or claims the first empty one, and returns how often
// that name has now been called. For the calls open, close, open it returns 1, 1, 2, with open in
// slot 0 and close in slot 1.
long CountCall(const char* name)
{
    for (int i = 0; i < MaxNames; ++i) {
        // Slots fill from the front without gaps, so an empty one proves the name is new. Once
        // claimed, it matches in the comparison just below and its count goes from 0 to 1.
        if (names[i] == nullptr)
            names[i] = name;
        if (std::strcmp(names[i], name) == 0)
            return ++counts[i];
    }
    // Reached only with a full table and a new name; such a call goes uncounted.
    return 0;
}

// Counts the call; true when it is the one to fail (errno is set). Never returns for a kill.
bool Strike(const char* name)
{
    // Must come before the counting, or calls made outside the armed stretch would shift n.
    if (!armed)
        return false;
    const long nth = CountCall(name);
    // Written before the fault is considered, so the struck call is itself the last line of the
    // trace even when the process is killed there.
    if (traceFd >= 0) {
        // snprintf returns the length it wanted to write, so the line has to fit for that length
        // to be usable below. The longest counted name has 12 characters, and with a space, a long
        // and the newline it stays far under 96.
        char line[96];
        const int length = std::snprintf(line, sizeof line, "%s %ld\n", name, nth);
        ::syscall(SYS_write, traceFd, line, static_cast<size_t>(length));
    }
    // The null test comes first because strcmp needs a real string. Since n must match exactly,
    // the fault strikes once: with n = 2 the first and third calls go through.
    if (faultCall == nullptr || nth != faultNth || std::strcmp(faultCall, name) != 0)
        return false;
    if (faultErrno == Kill)
        ::syscall(SYS_kill, ::getpid(), SIGKILL);
    // The process halts inside this system call and carries on from here after SIGCONT. Returning
    // false then lets the wrapper make the real call.
    if (faultErrno == Stop) {
        ::syscall(SYS_kill, ::getpid(), SIGSTOP);
        return false;
    }
    // Set last, so that nothing done above can overwrite what the caller will read.
    errno = faultErrno;
    // The wrapper now returns -1 without making the real call, so a struck close leaves its
    // descriptor open and a struck rename moves nothing.
    return true;
}

// RTLD_NEXT starts the search after this library. An ordinary lookup could find the wrapper
// itself, which would then call itself without end. FORWARD keeps the result in a static, so each
// wrapper looks its function up once.
template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

// The wrappers forward through the next definition of the same name, which is libc's.
#define FORWARD(name, type, ...)                                                                                       \
    static const auto real = Next<type>(#name);                                                                        \
    return real(__VA_ARGS__)

extern "C" {

// Reads the settings from the environment at this moment, not at load time. Counts are not reset,
// so a second arming in the same process would go on from the earlier numbers. The C linkage keeps
// the name plain, as the probe finds it through dlsym.
void trasobot_shim_arm()
{
    // The raw system call goes round the open wrapper. O_APPEND lets several runs add to one trace
    // file.
    if (const char* trace = std::getenv("SAVE_SHIM_TRACE"))
        traceFd = static_cast<int>(::syscall(SYS_open, trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    // Only the variable's presence matters: a value of 0 turns this on as well.
    noNamelessFiles = std::getenv("SAVE_SHIM_NO_TMPFILE") != nullptr;
    // Points into the environment, so the variable must not be changed while the shim is armed.
    faultCall = std::getenv("SAVE_SHIM_CALL");
    if (const char* nth = std::getenv("SAVE_SHIM_NTH"))
        faultNth = std::atol(nth);
    // "kill" gives -1, "stop" gives -2 and anything else is read as a decimal number: "28" is
    // ENOSPC on Linux. A symbolic name such as "ENOSPC" would be read as 0.
    if (const char* error = std::getenv("SAVE_SHIM_ERRNO"))
        faultErrno = std::strcmp(error, "kill") == 0 ? Kill : std::strcmp(error, "stop") == 0 ? Stop : std::atoi(error);
    // Set last, so that a strike cannot happen with the settings half read.
    armed = true;
}

void trasobot_shim_disarm()
{
    armed = false;
}

// Opens take a mode only with O_CREAT or O_TMPFILE.
static mode_t ModeOf(int flags, va_list arguments)
{
    // Reading an argument the caller did not pass is undefined, hence the test. O_TMPFILE contains
    // the O_DIRECTORY bit, so all its bits are compared; a plain & would take an ordinary folder
    // open for one with a mode. Without a mode, 0 is passed on and the system ignores it.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

// Strike comes before the forwarding, so a fault leaves the file neither opened nor created.
#define OPEN_WRAPPER(name)                                                                                             \
    int name(const char* path, int flags, ...)                                                                         \
    {                                                                                                                  \
        va_list arguments;                                                                                             \
        va_start(arguments, flags);                                                                                    \
        const mode_t mode = ModeOf(flags, arguments);                                                                  \
        va_end(arguments);                                                                                             \
        if (Strike("open"))                                                                                            \
            return -1;                                                                                                 \
        FORWARD(name, int (*)(const char*, int, ...), path, flags, mode);                                              \
    }
// Which of the two symbols a program calls depends on its large-file settings, so both are
// wrapped, and both count as "open" to keep n the same either way.
OPEN_WRAPPER(open)
OPEN_WRAPPER(open64)

#define OPENAT_WRAPPER(name)                                                                                           \
    int name(int folder, const char* path, int flags, ...)                                                             \
    {                                                                                                                  \
        va_list arguments;                                                                                             \
        va_start(arguments, flags);                                                                                    \
        const mode_t mode = ModeOf(flags, arguments);                                                                  \
        va_end(arguments);                                                                                             \
        if (Strike("openat"))                                                                                          \
            return -1;                                                                                                 \
        if (noNamelessFiles && armed && (flags & O_TMPFILE) == O_TMPFILE) {                                            \
            errno = EOPNOTSUPP;                                                                                        \
            return -1;                                                                                                 \
        }                                                                                                              \
        FORWARD(name, int (*)(int, const char*, int, ...), folder, path, flags, mode);                                 \
    }
OPENAT_WRAPPER(openat)
OPENAT_WRAPPER(openat64)

#define FCNTL_WRAPPER(name)                                                                                            \
    int name(int fd, int command, ...)                                                                                 \
    {                                                                                                                  \
        va_list arguments;                                                                                             \
        va_start(arguments, command);                                                                                  \
        void* argument = va_arg(arguments, void*);                                                                     \
        va_end(arguments);                                                                                             \
        if (Strike("fcntl"))                                                                                           \
            return -1;                                                                                                 \
        FORWARD(name, int (*)(int, int, ...), fd, command, argument);                                                  \
    }
FCNTL_WRAPPER(fcntl)
FCNTL_WRAPPER(fcntl64)

// Each remaining wrapper: the name the call is counted under, the function's name, its type, its
// parameters and the arguments passed on.
#define WRAPPER(counted, name, result, parameters, ...)                                                                \
    result name parameters                                                                                             \
    {                                                                                                                  \
        if (Strike(counted))                                                                                           \
            return -1;                                                                                                 \
        FORWARD(name, result(*) parameters, __VA_ARGS__);                                                              \
    }

WRAPPER("fallocate", fallocate, int, (int fd, int mode, off_t offset, off_t length), fd, mode, offset, length)
WRAPPER("fallocate", fallocate64, int, (int fd, int mode, off_t offset, off_t length), fd, mode, offset, length)
WRAPPER("pwrite", pwrite, ssize_t, (int fd, const void* data, size_t size, off_t offset), fd, data, size, offset)
WRAPPER("pwrite", pwrite64, ssize_t, (int fd, const void* data, size_t size, off_t offset), fd, data, size, offset)
WRAPPER("pread", pread, ssize_t, (int fd, void* data, size_t size, off_t offset), fd, data, size, offset)
WRAPPER("pread", pread64, ssize_t, (int fd, void* data, size_t size, off_t offset), fd, data, size, offset)
WRAPPER("ftruncate", ftruncate, int, (int fd, off_t length), fd, length)
WRAPPER("ftruncate", ftruncate64, int, (int fd, off_t length), fd, length)
WRAPPER("fsync", fsync, int, (int fd), fd)
WRAPPER("fdatasync", fdatasync, int, (int fd), fd)
WRAPPER("close", close, int, (int fd), fd)
WRAPPER("fchown", fchown, int, (int fd, uid_t owner, gid_t group), fd, owner, group)
WRAPPER("fchmod", fchmod, int, (int fd, mode_t mode), fd, mode)
WRAPPER("fstat", fstat, int, (int fd, struct stat* info), fd, info)
WRAPPER("fstat", fstat64, int, (int fd, struct stat64* info), fd, info)
WRAPPER("fstatat", fstatat, int, (int folder, const char* path, struct stat* info, int flags), folder, path, info,
        flags)
WRAPPER("fstatat", fstatat64, int, (int folder, const char* path, struct stat64* info, int flags), folder, path, info,
        flags)
WRAPPER("lstat", lstat, int, (const char* path, struct stat* info), path, info)
WRAPPER("lstat", lstat64, int, (const char* path, struct stat64* info), path, info)
WRAPPER("stat", stat, int, (const char* path, struct stat* info), path, info)
WRAPPER("stat", stat64, int, (const char* path, struct stat64* info), path, info)
WRAPPER("readlink", readlink, ssize_t, (const char* path, char* buffer, size_t size), path, buffer, size)
WRAPPER("linkat", linkat, int, (int from, const char* path, int to, const char* newPath, int flags), from, path, to,
        newPath, flags)
WRAPPER("renameat", renameat, int, (int from, const char* path, int to, const char* newPath), from, path, to, newPath)
WRAPPER("rename", rename, int, (const char* path, const char* newPath), path, newPath)
WRAPPER("unlinkat", unlinkat, int, (int folder, const char* path, int flags), folder, path, flags)
WRAPPER("unlink", unlink, int, (const char* path), path)
WRAPPER("mkdir", mkdir, int, (const char* path, mode_t mode), path, mode)
WRAPPER("mkdirat", mkdirat, int, (int folder, const char* path, mode_t mode), folder, path, mode)
WRAPPER("flistxattr", flistxattr, ssize_t, (int fd, char* list, size_t size), fd, list, size)
WRAPPER("fgetxattr", fgetxattr, ssize_t, (int fd, const char* name, void* value, size_t size), fd, name, value, size)
WRAPPER("fsetxattr", fsetxattr, int, (int fd, const char* name, const void* value, size_t size, int flags), fd, name,
        value, size, flags)
WRAPPER("fremovexattr", fremovexattr, int, (int fd, const char* name), fd, name)
WRAPPER("mkostemp", mkostemp, int, (char* pattern, int flags), pattern, flags)

} // extern "C"
