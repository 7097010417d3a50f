#include "files/SmbFile.h"

#include <fcntl.h>

#include <optional>

#include "files/CallWatch.h"
#include "files/Errors.h"
#include "files/SharePath.h"
#include "files/SmbClient.h"

namespace files {
namespace {

class SmbFile final : public ByteSource {
public:
    SmbFile(std::unique_ptr<CallWatch> watch, ContextPtr context, SMBCFILE* file, std::string path)
        : watch_(std::move(watch)), context_(std::move(context)), file_(file), path_(std::move(path))
    {
    }
    ~SmbFile() override
    {
        watch_->Run([this] {
            Smb()->getFunctionClose(context_.get())(context_.get(), file_);
            context_.reset();
        });
    }
    SmbFile(const SmbFile&) = delete;
    SmbFile& operator=(const SmbFile&) = delete;

    std::size_t Read(char* buffer, std::size_t size) override
    {
        const ssize_t got =
            watch_->Run([&] { return Smb()->getFunctionRead(context_.get())(context_.get(), file_, buffer, size); });
        if (got < 0) {
            watch_->ShutDown();
            throw OpenError(path_);
        }
        return static_cast<std::size_t>(got);
    }

private:
    std::unique_ptr<CallWatch> watch_; // first: it watches the context's teardown too
    ContextPtr context_;
    SMBCFILE* file_;
    std::string path_;
};

} // namespace

std::unique_ptr<ByteSource> OpenShareFile(const std::string& path)
{
    const std::optional<ShareFile> share = ParseSharePath(path);
    if (!share || Smb() == nullptr)
        throw OpenError(path);
    const std::string& url = share->url;
    auto watch = std::make_unique<CallWatch>(ShareTimeoutMs);
    ContextPtr context = NewContext(ShareTimeoutMs, !share->user.empty());
    if (!context)
        throw OpenError(path);
    SMBCCTX* const raw = context.get();
    // A folder is refused here too (EISDIR).
    SMBCFILE* const file = watch->Run([&] { return Smb()->getFunctionOpen(raw)(raw, url.c_str(), O_RDONLY, 0); });
    watch->TakeNewSockets();
    if (file == nullptr) {
        watch->ShutDown();
        watch->Run([&] { context.reset(); });
        throw OpenError(path);
    }
    return std::make_unique<SmbFile>(std::move(watch), std::move(context), file, path);
}

} // namespace files
