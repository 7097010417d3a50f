#pragma once
// What the share tests run against: a real smbd on 127.0.0.1 with a configuration and state folders of
// its own, a client HOME of its own, and small TCP stand-ins for servers that misbehave.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace share_testing {

// A fresh temporary folder that everyone may read, so that the guest account can reach the shared
// folder inside it; removed with everything in it at the end.
class ScratchFolder : public testing_support::TemporaryFolder {
public:
    ScratchFolder();
};

// Folder and file names with spaces and Czech letters, in UTF-8 as a Linux desktop types them.
inline const std::string CzechFolder = "Sout\xC4\x9B\xC5\xBEn\xC3\xAD mapy"; // Soutěžní mapy
inline const std::string CzechFile =
    "Mapa \xC4\x8D. 1 \xE2\x80\x93 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD.txt"; // Mapa č. 1 – žluťoučký.txt

// The URL of `rest` (share, folders, file) on the server at `host`:`port`.
inline std::string ShareUrl(std::uint16_t port, const std::string& rest, const std::string& host = "127.0.0.1")
{
    return "smb://" + host + ":" + std::to_string(port) + "/" + rest;
}

// A TCP port on 127.0.0.1 that nothing listens on right now.
std::uint16_t FreePort();
// True when the machine has the IPv6 loopback address ::1 (the server then listens there too).
bool HasIpv6Loopback();
// True when this process may bind 127.0.0.1:`port` (a privileged port needs root, a taken one fails).
bool CanBind(std::uint16_t port);

// smbd in a session of its own, serving from folders under `root`:
//   "soutez" - read-only guest share of root/soutez
//   "zapis"  - writable guest share of root/zapis
// It listens on 127.0.0.1 (and ::1 where the machine has it) only, at `ports`. The destructor stops it by its process
// id: SIGTERM to its process group, then SIGKILL to whatever of the group is left.
class SambaServer {
public:
    SambaServer(const std::filesystem::path& root, std::vector<std::uint16_t> ports);
    ~SambaServer();
    SambaServer(const SambaServer&) = delete;
    SambaServer& operator=(const SambaServer&) = delete;

    std::filesystem::path ReadOnlyFolder() const { return root_ / "soutez"; }
    std::filesystem::path WritableFolder() const { return root_ / "zapis"; }
    std::uint16_t Port() const { return ports_.front(); }
    // The server's own output so far, for failure messages.
    std::string Output() const;

private:
    void Stop();

    std::filesystem::path root_;
    std::vector<std::uint16_t> ports_;
    pid_t pid_ = -1;
};

// The client side's own HOME under `root`: .smb/smb.conf resolves names through the hosts file only (no
// broadcast ever leaves the machine) and keeps libsmbclient's caches in `root`; `extraGlobals` adds
// lines to its [global] section. HOME and KRB5CCNAME point there for the object's lifetime.
class ClientHome {
public:
    explicit ClientHome(const std::filesystem::path& root, std::string_view extraGlobals = {});
    ~ClientHome();
    ClientHome(const ClientHome&) = delete;
    ClientHome& operator=(const ClientHome&) = delete;

private:
    std::string oldHome_;
    std::string oldCcache_;
    bool hadHome_ = false;
    bool hadCcache_ = false;
};

// What a suite of share tests runs against: a server in a scratch folder and a client HOME beside it,
// stopped in the reverse order.
struct TestShare {
    explicit TestShare(std::vector<std::uint16_t> ports)
        : server(scratch.Path(), std::move(ports)), home(scratch.Path())
    {
    }

    ScratchFolder scratch;
    SambaServer server;
    ClientHome home;
};

// The maps every share suite reads: mapa01.txt (5 x 3) and a 4 x 3 one under Czech names.
void WriteSampleMaps(const std::filesystem::path& folder);

// A socket on 127.0.0.1 that never says a word: with `accepting`, connections complete and then hear
// nothing; without, its queue is full from the start, so a new connection is never accepted.
class SilentServer {
public:
    explicit SilentServer(bool accepting);
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    std::uint16_t Port() const { return port_; }

private:
    int listener_ = -1;
    int filler_ = -1;
    std::uint16_t port_ = 0;
};

// Passes TCP connections on to 127.0.0.1:`target`, one at a time, counting the bytes that come back from
// the target and keeping the first 64 KiB that the client sent. Once `faultAfter` bytes have come back,
// Cut closes the connection and Stall stops passing anything on while keeping the connection open. A pace
// holds every answer back by `delay`, and hands it on in pieces of `trickleBytes` every `trickleEvery`.
class Relay {
public:
    enum class Fault { None, Cut, Stall };
    struct Pace {
        std::chrono::milliseconds delay{0};
        std::size_t trickleBytes = 0; // 0: all at once
        std::chrono::milliseconds trickleEvery{0};
    };
    Relay(std::uint16_t target, Fault fault, std::size_t faultAfter);
    Relay(std::uint16_t target, Fault fault, std::size_t faultAfter, Pace pace);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;
    std::uint16_t Port() const { return port_; }
    std::size_t BytesFromTarget() const { return fromTarget_; }
    std::string FromClient() const;
    // How many connections the relay has taken so far.
    int Connections() const { return connections_; }
    // The connection served now passes nothing more in either direction, as if the server had fallen
    // silent; later connections pass as before.
    void StallCurrent() { stallCurrent_ = true; }
    // The client's next bytes are not passed on: the relay closes the connection instead, as a server
    // that dropped it at that moment.
    void CutAtNextRequest() { cutAtNextRequest_ = true; }

private:
    void Run();
    void Serve(int client);

    std::uint16_t target_;
    Fault fault_;
    std::size_t faultAfter_;
    Pace pace_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<std::size_t> fromTarget_{0};
    std::atomic<int> connections_{0};
    std::atomic<bool> stallCurrent_{false};
    std::atomic<bool> cutAtNextRequest_{false};
    mutable std::mutex mutex_;
    std::string fromClient_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace share_testing
