/*
 * Starts a probe program as a child process and turns what it writes on standard output into a
 * figure. The first-paint probe is spawned directly over a pipe, with the clock running from just
 * before the spawn until a whole line has come; the memory probe, which is not timed, goes through
 * QProcess. Both throw when the child gives no usable answer.
 */
#include "ChildProbes.h"

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include "Timing.h"

extern char** environ;

namespace bench {

double TimeToFirstPaint(const std::string& program, const std::string& argument)
{
    int pipeEnds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy dup2 makes on its standard
    // output lacks the flag and survives.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string name = program;
    std::string option = argument;
    // An empty argument puts the terminating null second, so the child sees argc 1.
    char* argv[] = {name.data(), argument.empty() ? nullptr : option.data(), nullptr};
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        throw std::runtime_error("cannot start " + program);
    }
    std::string said;
    char buffer[64];
    // The line may arrive in pieces. With the parent's write end closed, a child that exits
    // silently gives end of file here, not a hang.
    while (said.find('\n') == std::string::npos) {
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        said.append(buffer, static_cast<std::size_t>(got));
    }
    // Read before waitpid, so the child's shutdown is not counted.
    const double seconds = SecondsSince(start);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (said != "painted\n")
        throw std::runtime_error(program + " ended without painting a window");
    return seconds;
}

MemoryUse MemoryAddedInChild(const std::string& program, const std::string& what, const std::string& path)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromStdString(program), {QString::fromStdString(what), QString::fromStdString(path)});
    if (!child.waitForFinished(120'000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        throw std::runtime_error("the memory measurement of " + what + " failed");
    MemoryUse added;
    if (std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf", &added.heap, &added.resident) != 2)
        throw std::runtime_error("the memory measurement of " + what + " printed nothing");
    return added;
}

} // namespace bench
