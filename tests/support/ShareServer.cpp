/*
 * Runs the far end of the share tests: a real smbd as a child process, sockets that stay silent,
 * and a relay thread that delays, cuts or stalls traffic. SambaServer writes its folders and
 * configuration, forks, and returns only once its ports accept connections, so a test can connect
 * straight away. ClientHome redirects environment variables for the whole process and puts them
 * back when destroyed. A Relay serves its connections on one thread; the test steers it through
 * atomics and reads the recorded client bytes under a mutex.
 */
#include "ShareServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <stdexcept>

namespace share_testing {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

sockaddr_in Loopback(std::uint16_t port)
{
    // The braces zero the padding too. Port and address must be in network byte order, hence htons
    // and htonl.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A listening socket on 127.0.0.1 at a port the system picks.
int Listen(int backlog, std::uint16_t& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    // getsockname reads this as the room available and writes back the length used, so it must be
    // set before the call.
    socklen_t size = sizeof address;
    // The order matters: binding to port 0 makes the system choose a port, and only after that can
    // getsockname read the chosen number back into address.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port = ntohs(address.sin_port);
    return fd;
}

// Gives a connected descriptor that the caller must close, or -1 when nothing accepts. The
// start-up wait in SambaServer relies on a refusal being a plain result and not an exception.
int Connect(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

bool SendAll(int fd, const char* data, std::size_t size)
{
    // send may take only part of the data, so the loop moves on by what was taken. MSG_NOSIGNAL
    // turns a closed peer into an error result; without it SIGPIPE could end the whole test
    // process.
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

void MakeFolder(const fs::path& folder, fs::perms perms)
{
    fs::create_directories(folder);
    // Rights given at creation are cut down by the umask, so they are set explicitly afterwards.
    // Only the last folder of the path gets them, not the parents made on the way.
    fs::permissions(folder, perms);
}

// Who the server gives guests: as root the usual unprivileged account, otherwise the only user it can be.
std::string GuestAccount()
{
    if (::geteuid() == 0)
        return "nobody";
    const passwd* user = ::getpwuid(::geteuid());
    return user ? user->pw_name : "nobody";
}

std::string SmbdProgram()
{
    // The fixed places come first because an ordinary user's PATH often lacks the sbin folders.
    // The bare name at the end leaves the search to execvp.
    for (const char* candidate : {"/usr/sbin/smbd", "/usr/local/sbin/smbd"})
        if (::access(candidate, X_OK) == 0)
            return candidate;
    return "smbd";
}

// waitpid with WNOHANG gives 0 only while the child is still running. Once it has ended, this call
// also reaps it, and later calls get -1, which counts as not running too.
bool Running(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

void Restore(const char* name, bool had, const std::string& old)
{
    // A variable that was unset must be removed again, since an empty value is not the same as
    // none.
    if (had)
        ::setenv(name, old.c_str(), 1);
    else
        ::unsetenv(name);
}

} // namespace

ScratchFolder::ScratchFolder()
{
    // mkdtemp creates the folder for its owner alone (0700); this widens it to 0755, without which
    // another account could not pass through to the folders below.
    fs::permissions(Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
}

void WriteSampleMaps(const fs::path& folder)
{
    // The first map ends its lines with CR LF and the second with LF alone, so reading both covers
    // either line end. WriteFile creates the Czech folder on the way.
    testing_support::WriteFile(folder / "mapa01.txt", "XXXXX\r\nXS.CX\r\nXXXXX\r\n");
    testing_support::WriteFile(folder / CzechFolder / CzechFile, "XXXX\nXSCX\nXXXX\n");
}

bool HasIpv6Loopback()
{
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    // The port is still 0 from the initialisation, so a port in use cannot spoil the answer: only
    // the address decides. A system without IPv6 sockets fails at fd and gives false.
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

std::uint16_t FreePort()
{
    // The listener is closed at once, so nothing reserves the number afterwards; it is best used
    // soon.
    std::uint16_t port = 0;
    ::close(Listen(1, port));
    return port;
}

bool CanBind(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // With SO_REUSEADDR, old connections in TIME_WAIT do not make the port look taken, while a
    // socket listening on it still does.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    const sockaddr_in address = Loopback(port);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

SambaServer::SambaServer(const fs::path& root, std::vector<std::uint16_t> ports) : root_(root), ports_(std::move(ports))
{
    const fs::path state = root_ / "server";
    const auto privateOnly = fs::perms::owner_all;
    const auto readable =
        privateOnly | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    for (const char* folder : {"lock", "state", "cache", "pid", "ncalrpc", "binddns", "log"})
        MakeFolder(state / folder, readable);
    MakeFolder(state / "private", privateOnly);
    MakeFolder(ReadOnlyFolder(), readable);
    // Guests write as the guest account, which is nobody when the tests run as root, so this
    // folder must be open to everyone.
    MakeFolder(WritableFolder(), fs::perms::all);

    std::string portList;
    for (const std::uint16_t port : ports_)
        portList += std::to_string(port) + " ";
    std::ofstream conf(state / "smb.conf");
    // The directory settings keep smbd's files under root_ and away from a Samba installed on the
    // machine. "Bad User" turns a login with an unknown name into a guest session, which the
    // "guest ok" shares then admit.
    conf << "[global]\n"
         << "server role = standalone server\n"
         << "workgroup = TRASOBOT\n"
         << "netbios name = TRASOBOTTEST\n"
         << "smb ports = " << portList << "\n"
         << "interfaces = 127.0.0.1" << (HasIpv6Loopback() ? " ::1" : "") << "\n"
         << "bind interfaces only = yes\n"
         << "disable netbios = yes\n"
         << "lock directory = " << (state / "lock").string() << "\n"
         << "state directory = " << (state / "state").string() << "\n"
         << "cache directory = " << (state / "cache").string() << "\n"
         << "pid directory = " << (state / "pid").string() << "\n"
         << "private dir = " << (state / "private").string() << "\n"
         << "ncalrpc dir = " << (state / "ncalrpc").string() << "\n"
         << "binddns dir = " << (state / "binddns").string() << "\n"
         << "log file = " << (state / "log" / "smbd.log").string() << "\n"
         << "passdb backend = tdbsam\n"
         << "map to guest = Bad User\n"
         << "guest account = " << GuestAccount() << "\n"
         << "load printers = no\n"
         << "printing = bsd\n"
         << "printcap name = /dev/null\n"
         << "disable spoolss = yes\n"
         << "rpc start on demand helpers = no\n"
         << "[soutez]\n"
         << "path = " << ReadOnlyFolder().string() << "\n"
         << "guest ok = yes\n"
         << "read only = yes\n"
         << "[zapis]\n"
         << "path = " << WritableFolder().string() << "\n"
         << "guest ok = yes\n"
         << "read only = no\n";
    // Closing flushes the buffered text, so the child finds a complete file when it starts.
    conf.close();

    const std::string program = SmbdProgram();
    const std::string confPath = (state / "smb.conf").string();
    const std::string outputPath = (state / "smbd.out").string();
    std::vector<std::string> args = {program,          "--foreground",   "--no-process-group",
                                     "--debuglevel=1", "--debug-stdout", "--configfile=" + confPath};
    // These pointers lead into the strings of args, which must therefore stay unchanged until
    // execvp. Building the list before the fork leaves no allocation to the child, and execvp
    // needs the null at the end.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("cannot fork for smbd");
    if (pid_ == 0) {
        // A session of its own: smbd signals its whole process group when it stops. And it must not
        // outlive a test that crashed.
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // From here the child may leave only through execvp or _exit; a return or an exception
        // would run the test program a second time in the copy.
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0)
            ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }

    // One deadline covers all ports together: if the first takes 25 seconds, 5 are left for the
    // others.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (const std::uint16_t port : ports_) {
        for (;;) {
            if (const int probe = Connect(port); probe >= 0) {
                ::close(probe);
                break;
            }
            // A child that has already ended, for example with 127 because the program was not
            // found, ends the wait at once instead of after 30 seconds.
            if (!Running(pid_) || std::chrono::steady_clock::now() > deadline) {
                const std::string output = Output();
                // The destructor does not run for an object whose constructor throws, so the child
                // has to be stopped here.
                Stop();
                throw std::runtime_error("smbd did not start on port " + std::to_string(port) + ":\n" + output);
            }
            std::this_thread::sleep_for(20ms);
        }
    }
}

SambaServer::~SambaServer()
{
    Stop();
}

void SambaServer::Stop()
{
    // Makes a second call harmless. It also guards the negated id below: with pid_ at -1, kill
    // would address process 1.
    if (pid_ <= 0)
        return;
    ::kill(-pid_, SIGTERM);
    // The child gets up to 10 seconds to end by itself. If the loop reaps it, the blocking waitpid
    // further down fails immediately instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    // Its children are not ours to wait for; make sure none of the group is left.
    for (int i = 0; i < 250 && ::kill(-pid_, 0) == 0; ++i) {
        ::kill(-pid_, SIGKILL);
        // Signal 0 only tests whether the group still exists. 250 rounds of 20 ms bound this wait
        // to about 5 seconds.
        std::this_thread::sleep_for(20ms);
    }
    pid_ = -1;
}

std::string SambaServer::Output() const
{
    return testing_support::ReadWholeFile(root_ / "server" / "smbd.out");
}

ClientHome::ClientHome(const fs::path& root, std::string_view extraGlobals)
{
    const fs::path home = root / "home";
    const fs::path client = root / "client";
    for (const char* folder : {"lock", "cache", "state", "private", "ncalrpc"})
        fs::create_directories(client / folder);
    fs::create_directories(home / ".smb");
    // libsmbclient looks for .smb/smb.conf under HOME, so this file takes effect through the
    // setenv below.
    std::ofstream conf(home / ".smb" / "smb.conf");
    conf << "[global]\n"
         << "name resolve order = host\n"
         << "lock directory = " << (client / "lock").string() << "\n"
         << "cache directory = " << (client / "cache").string() << "\n"
         << "state directory = " << (client / "state").string() << "\n"
         << "private dir = " << (client / "private").string() << "\n"
         << "ncalrpc dir = " << (client / "ncalrpc").string() << "\n"
         << extraGlobals << "\n";
    conf.close();

    // The old value is copied into a string because setenv may invalidate the pointer that getenv
    // returned.
    if (const char* old = std::getenv("HOME")) {
        hadHome_ = true;
        oldHome_ = old;
    }
    if (const char* old = std::getenv("KRB5CCNAME")) {
        hadCcache_ = true;
        oldCcache_ = old;
    }
    ::setenv("HOME", home.c_str(), 1);
    // No ticket of the person running the tests takes part.
    ::setenv("KRB5CCNAME", ("FILE:" + (client / "krb5cc").string()).c_str(), 1);
}

ClientHome::~ClientHome()
{
    Restore("HOME", hadHome_, oldHome_);
    Restore("KRB5CCNAME", hadCcache_, oldCcache_);
}

SilentServer::SilentServer(bool accepting)
{
    listener_ = Listen(accepting ? 16 : 0, port_);
    // A backlog of 0 still takes one connection; with that one waiting, the queue is full.
    if (!accepting)
        filler_ = Connect(port_);
}

SilentServer::~SilentServer()
{
    // Stays -1 for an accepting server, which needs no connection to fill its queue.
    if (filler_ >= 0)
        ::close(filler_);
    ::close(listener_);
}

Relay::Relay(std::uint16_t target, Fault fault, std::size_t faultAfter) : Relay(target, fault, faultAfter, Pace{}) {}

Relay::Relay(std::uint16_t target, Fault fault, std::size_t faultAfter, Pace pace)
    : target_(target), fault_(fault), faultAfter_(faultAfter), pace_(pace)
{
    // The listener and port_ must be ready before the thread starts: Run polls the one, and the
    // caller may ask for the other as soon as the constructor returns.
    listener_ = Listen(4, port_);
    thread_ = std::thread([this] { Run(); });
}

Relay::~Relay()
{
    // The flag comes first, or join would wait forever. The listener is closed only after the
    // join, so the thread never polls a descriptor that is already gone.
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

std::string Relay::FromClient() const
{
    const std::lock_guard lock(mutex_);
    return fromClient_;
}

void Relay::Run()
{
    while (!stop_) {
        // The 50 ms limit lets the loop notice stop_ even when no client connects.
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        ++connections_;
        // Only the stall is reset for each connection. fromTarget_ keeps adding up, so after a Cut
        // at 1000 bytes, the next connection is closed at its first answer with none of it passed
        // on.
        stallCurrent_ = false;
        Serve(client);
    }
}

void Relay::Serve(int client)
{
    using Clock = std::chrono::steady_clock;
    struct Answer {
        Clock::time_point due;
        std::string bytes;
    };
    const int target = Connect(target_);
    std::deque<Answer> answers; // from the target, not yet passed on
    Clock::time_point nextPiece = Clock::now();
    bool targetOpen = true;
    char buffer[1 << 16];
    // If the target refused the connection, the loop is skipped and the client is closed below.
    while (target >= 0 && !stop_) {
        const bool stalled = stallCurrent_ || (fault_ == Fault::Stall && fromTarget_ >= faultAfter_);
        // After the target's end of stream no input is asked of it, but queued answers still go
        // out. The 10 ms limit makes the loop look at due answers and flags without any traffic.
        pollfd ends[2] = {{client, POLLIN, 0}, {target, static_cast<short>(targetOpen ? POLLIN : 0), 0}};
        ::poll(ends, 2, 10);
        if (ends[0].revents != 0) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            // The flag is tested only after bytes have arrived, and exchange clears it in the same
            // step, so one request is dropped and one connection closed.
            if (got <= 0 || cutAtNextRequest_.exchange(false))
                break;
            // While stalled, the client's bytes are read and discarded, so its sends still succeed
            // and it just hears no answer.
            if (!stalled) {
                if (!SendAll(target, buffer, static_cast<std::size_t>(got)))
                    break;
                const std::lock_guard lock(mutex_);
                // The record stops at 65536 bytes: with 65000 stored, 536 remain, and a piece of
                // 1000 adds only its first 536. The inner min keeps the unsigned subtraction from
                // wrapping.
                const std::size_t room = (64u << 10) - std::min(fromClient_.size(), std::size_t{64u << 10});
                fromClient_.append(buffer, std::min(static_cast<std::size_t>(got), room));
            }
        }
        if (ends[1].revents != 0 && !stalled) {
            const ssize_t got = ::recv(target, buffer, sizeof buffer, 0);
            if (got <= 0)
                targetOpen = false;
            else
                answers.push_back({Clock::now() + pace_.delay, std::string(buffer, static_cast<std::size_t>(got))});
        }
        // Pass on what is due.
        bool cut = false;
        while (!stalled && !answers.empty() && answers.front().due <= Clock::now() && Clock::now() >= nextPiece) {
            std::string& bytes = answers.front().bytes;
            std::size_t pass = pace_.trickleBytes == 0 ? bytes.size() : std::min(bytes.size(), pace_.trickleBytes);
            // Trims the piece to end exactly at the fault: with faultAfter_ 1000 and 900 passed,
            // an answer of 300 bytes gives 100.
            if (fault_ != Fault::None)
                pass = std::min(pass, faultAfter_ - std::min(faultAfter_, fromTarget_.load()));
            if (pass > 0 && !SendAll(client, bytes.data(), pass)) {
                cut = true;
                break;
            }
            fromTarget_ += pass;
            bytes.erase(0, pass);
            if (bytes.empty())
                answers.pop_front();
            if (pace_.trickleBytes != 0)
                nextPiece = Clock::now() + pace_.trickleEvery;
            // Both faults leave this loop. Cut then closes the connection, while Stall keeps it
            // open and shows up as stalled in the next round.
            if (fault_ != Fault::None && fromTarget_ >= faultAfter_) {
                cut = fault_ == Fault::Cut;
                break;
            }
        }
        // A target that has closed ends the connection only when the queue is empty, so delayed
        // answers are not lost.
        if (cut || (!targetOpen && answers.empty()))
            break;
    }
    if (target >= 0)
        ::close(target);
    ::close(client);
}

} // namespace share_testing
