#pragma once
// libsmbclient, loaded on first use, and the contexts the share files are read through.
// Only the file layer includes this: it needs libsmbclient's header, which the program does not link.
#include <libsmbclient.h>

#include <memory>
#include <type_traits>

namespace files {

// libsmbclient is loaded when the first share path is opened, not when the program starts: it brings
// about a hundred shared libraries with it, whose loading and relocation would otherwise come before
// the window shows, for a feature many runs never use.
struct SmbClient {
    decltype(&smbc_setLogCallback) setLogCallback;
    decltype(&smbc_new_context) newContext;
    decltype(&smbc_free_context) freeContext;
    decltype(&smbc_init_context) initContext;
    decltype(&smbc_setOptionDebugToStderr) setOptionDebugToStderr;
    decltype(&smbc_setDebug) setDebug;
    decltype(&smbc_setTimeout) setTimeout;
    decltype(&smbc_setFunctionAuthData) setFunctionAuthData;
    decltype(&smbc_setOptionUseKerberos) setOptionUseKerberos;
    decltype(&smbc_setOptionFallbackAfterKerberos) setOptionFallbackAfterKerberos;
    decltype(&smbc_setOptionOpenShareMode) setOptionOpenShareMode;
    decltype(&smbc_setOptionUseCCache) setOptionUseCCache;
    decltype(&smbc_getFunctionOpen) getFunctionOpen;
    decltype(&smbc_getFunctionRead) getFunctionRead;
    decltype(&smbc_getFunctionFstat) getFunctionFstat;
    decltype(&smbc_getFunctionStat) getFunctionStat;
    decltype(&smbc_getFunctionClose) getFunctionClose;
};

// nullptr when the library cannot be loaded; then no share can be opened.
const SmbClient* Smb();

struct ContextDeleter {
    // 1: close whatever is still open on it and drop its connections.
    void operator()(SMBCCTX* context) const;
};
using ContextPtr = std::unique_ptr<SMBCCTX, ContextDeleter>;

// A new context, reading the user's client configuration (~/.smb/smb.conf) as it is now. It connects on
// first use and keeps its connections, one for each share, until it is freed. `timeoutMs` bounds each
// request of the library. With `namedUser` (the path gave the user name) the logon sends that name.
// nullptr when it cannot be set up. Smb() != nullptr
ContextPtr NewContext(int timeoutMs, bool namedUser);

} // namespace files
