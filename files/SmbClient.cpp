#include "files/SmbClient.h"

#include <dlfcn.h>
#include <malloc.h>

#include <optional>

namespace files {
namespace {

// The library receives every answer of the server into a buffer allocated for it, a megabyte for a read,
// and frees it again. Above the allocator's default thresholds such buffers are mapped and unmapped
// each time, and freed memory at the top of the heap goes back to the system: every load would fault
// all those pages in anew. With these, the memory of one load serves the next.
void KeepMemoryForTheNextLoad()
{
    ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 16 << 20);
}

std::optional<SmbClient> LoadSmbClient()
{
    KeepMemoryForTheNextLoad();
    // The handle stays open for the rest of the process: contexts and their connections live in it.
    void* const library = ::dlopen("libsmbclient.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return std::nullopt;
    SmbClient client{};
    bool complete = true;
    const auto bind = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
        complete = complete && function != nullptr;
    };
    bind(client.setLogCallback, "smbc_setLogCallback");
    bind(client.newContext, "smbc_new_context");
    bind(client.freeContext, "smbc_free_context");
    bind(client.initContext, "smbc_init_context");
    bind(client.setOptionDebugToStderr, "smbc_setOptionDebugToStderr");
    bind(client.setDebug, "smbc_setDebug");
    bind(client.setTimeout, "smbc_setTimeout");
    bind(client.setFunctionAuthData, "smbc_setFunctionAuthData");
    bind(client.setOptionUseKerberos, "smbc_setOptionUseKerberos");
    bind(client.setOptionFallbackAfterKerberos, "smbc_setOptionFallbackAfterKerberos");
    bind(client.setOptionOpenShareMode, "smbc_setOptionOpenShareMode");
    bind(client.setOptionUseCCache, "smbc_setOptionUseCCache");
    bind(client.getFunctionOpen, "smbc_getFunctionOpen");
    bind(client.getFunctionRead, "smbc_getFunctionRead");
    bind(client.getFunctionFstat, "smbc_getFunctionFstat");
    bind(client.getFunctionStat, "smbc_getFunctionStat");
    bind(client.getFunctionClose, "smbc_getFunctionClose");
    if (!complete)
        return std::nullopt;
    return client;
}

// The library's own log goes nowhere: the user sees the one error box and nothing on the terminal.
void DiscardLog(void*, int, const char*) {}

// No password is ever given: libsmbclient tries the user's Kerberos ticket, then the server's guest
// mapping for the user name, then an anonymous logon.
void NoPassword(const char*, const char*, char*, int, char*, int, char* password, int passwordSize)
{
    if (password != nullptr && passwordSize > 0)
        password[0] = '\0';
}

} // namespace

const SmbClient* Smb()
{
    static const std::optional<SmbClient> client = LoadSmbClient();
    return client ? &*client : nullptr;
}

void ContextDeleter::operator()(SMBCCTX* context) const
{
    Smb()->freeContext(context, 1);
}

ContextPtr NewContext(int timeoutMs, bool namedUser)
{
    const SmbClient& smb = *Smb();
    // The log callback is global, not per context, and must be in place before the first context reads
    // the configuration: the library reports on it (unknown parameters, a raised log level) as it goes.
    smb.setLogCallback(nullptr, nullptr, DiscardLog);
    ContextPtr context(smb.newContext());
    if (!context)
        return nullptr;
    SMBCCTX* const raw = context.get();
    smb.setOptionDebugToStderr(raw, 1);
    smb.setDebug(raw, 0);
    smb.setTimeout(raw, timeoutMs);
    smb.setFunctionAuthData(raw, NoPassword);
    smb.setOptionUseKerberos(raw, 1);
    smb.setOptionFallbackAfterKerberos(raw, 1);
    // Without a password the library would otherwise ask winbind's cache for one and, finding none for
    // that name, log on anonymously: the name from the path would never reach the server.
    if (namedUser)
        smb.setOptionUseCCache(raw, 0);
    // Read, and let others read, but keep writers out while the map is read, as a Windows program does.
    smb.setOptionOpenShareMode(raw, SMBC_SHAREMODE_DENY_WRITE);
    if (smb.initContext(raw) == nullptr)
        return nullptr;
    return context;
}

} // namespace files
