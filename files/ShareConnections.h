#pragma once
// The connections to share servers that the program keeps between loads.
#include <memory>
#include <string>

#include "files/ShareSockets.h"
#include "files/SmbClient.h"

namespace files {

// One libsmbclient context: its connection to one server (one for each share used there) and logon, and
// our duplicates of those connections for the watchdog.
struct ShareConnection {
    ShareConnection(ContextPtr made, unsigned port) : context(std::move(made)), sockets(port) {}
    // Cuts the connections first, so that freeing the context waits for no server.
    ~ShareConnection()
    {
        sockets.ShutDown();
        context.reset();
    }
    ShareConnection(const ShareConnection&) = delete;
    ShareConnection& operator=(const ShareConnection&) = delete;

    ContextPtr context;
    ShareSockets sockets;
};

// The kept connection to `server` (a ShareFile's server: user, host and port), taken out for one load;
// nullptr when there is none. Taken out, it is the load's alone.
std::unique_ptr<ShareConnection> TakeConnection(const std::string& server);
// Puts a connection that served a load well back for the next load from `server`. Only one is kept for
// each server: a second one is closed.
void KeepConnection(const std::string& server, std::unique_ptr<ShareConnection> connection);
// Closes every kept connection.
void CloseConnections();

} // namespace files
