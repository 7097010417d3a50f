/*
 * Parks idle share connections in one mutex-guarded map keyed by server string; ownership moves
 * out to the caller on taking and back into the map on keeping.
 */
#include "files/ShareConnections.h"

#include <map>
#include <mutex>

namespace files {
namespace {

struct Kept {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<ShareConnection>> connections;
};

// Never destroyed: the connections live as long as the process, and freeing a context at exit could
// wait on a server.
Kept& TheKept()
{
    static Kept* const kept = new Kept;
    return *kept;
}

} // namespace

std::unique_ptr<ShareConnection> TakeConnection(const std::string& server)
{
    Kept& kept = TheKept();
    const std::lock_guard lock(kept.mutex);
    const auto found = kept.connections.find(server);
    if (found == kept.connections.end())
        return nullptr;
    // Moved out before the erase, which would otherwise destroy the connection; a second caller
    // for the same server then gets nullptr.
    std::unique_ptr<ShareConnection> connection = std::move(found->second);
    kept.connections.erase(found);
    return connection;
}

void KeepConnection(const std::string& server, std::unique_ptr<ShareConnection> connection)
{
    Kept& kept = TheKept();
    // Declared before the lock, so a surplus connection is destroyed after the mutex is released
    // and its teardown holds up no other caller.
    std::unique_ptr<ShareConnection> spare;
    const std::lock_guard lock(kept.mutex);
    auto& slot = kept.connections[server];
    if (slot)
        spare = std::move(connection);
    else
        slot = std::move(connection);
}

void CloseConnections()
{
    // Outlives the inner block, so the swapped-out connections are closed with the mutex already
    // free.
    std::map<std::string, std::unique_ptr<ShareConnection>> closing;
    {
        Kept& kept = TheKept();
        const std::lock_guard lock(kept.mutex);
        closing.swap(kept.connections);
    }
}

} // namespace files
