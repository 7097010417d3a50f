// The reference for loads from a share: libsmbclient called directly, as plainly as a program can, on
// one context that keeps its connection. COUNT loads of the file at URL, each an open, reads of 1 MiB
// until the server says the end, and a close; each load's seconds on a line of its own.
//   bare_share_load URL COUNT
#include <fcntl.h>
#include <libsmbclient.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void NoPassword(const char*, const char*, char*, int, char*, int, char* password, int passwordSize)
{
    if (passwordSize > 0)
        password[0] = '\0';
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const char* const url = argv[1];
    const int count = std::atoi(argv[2]);
    SMBCCTX* const context = smbc_new_context();
    smbc_setFunctionAuthData(context, NoPassword);
    if (smbc_init_context(context) == nullptr)
        return 2;
    std::vector<char> buffer(1u << 20);
    for (int load = 0; load < count; ++load) {
        const auto start = std::chrono::steady_clock::now();
        SMBCFILE* const file = smbc_getFunctionOpen(context)(context, url, O_RDONLY, 0);
        if (file == nullptr)
            return 2;
        ssize_t got = 0;
        while ((got = smbc_getFunctionRead(context)(context, file, buffer.data(), buffer.size())) > 0) {}
        if (got < 0 || smbc_getFunctionClose(context)(context, file) != 0)
            return 2;
        std::printf("%.9f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return 0;
}
