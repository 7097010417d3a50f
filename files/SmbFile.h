#pragma once
// Files on a Windows share, read through libsmbclient.
#include <atomic>
#include <memory>
#include <string>

#include "files/ByteSource.h"

namespace files {

// A share server is given up when it has said nothing for this long on the load's connections (also one
// that never accepts the connection), in milliseconds; a server that answers slowly is waited for.
inline constexpr int ShareSilenceMs = 5000;
// No load from a share (open, reads and close) takes longer than this, in milliseconds, however steadily
// the server answers. Looking the server's name up comes on top.
inline constexpr int ShareLoadLimitMs = 30000;

// Opens a regular file on a share for reading, sharing it for reading only. Logs on with the user's
// Kerberos ticket when one exists, else as guest or anonymously, as the server allows; never asks for a
// password. Every failure, now or in a later Read, throws OpenError(path) with `path` exactly as given.
// `path` is a share path (see SharePath.h).
//
// The connection and logon to a server are kept for the rest of the run, so a repeat load from the
// same server (and user name) goes over them; one that the server has closed since is made anew. After
// a load that failed or was given up, the next load from that server starts afresh.
std::unique_ptr<ByteSource> OpenShareFile(const std::string& path);

// Gives up share loads from another thread: they fail with OpenError(path) within a moment, as a load
// from a server that fell silent does, and the window can go on at once. Cancel once, for good.
class ShareLoadCancel {
public:
    void Cancel(); // from any thread

    // While it lives, the share loads that the thread which made it starts are given up by Cancel.
    class OnThisThread {
    public:
        explicit OnThisThread(const ShareLoadCancel& cancel);
        ~OnThisThread();
        OnThisThread(const OnThisThread&) = delete;
        OnThisThread& operator=(const OnThisThread&) = delete;
    };

private:
    std::atomic<bool> cancelled_{false};
};

// Closes every kept connection: the next load from a share connects afresh and reads the user's client
// configuration again.
void CloseShareConnections();

} // namespace files
