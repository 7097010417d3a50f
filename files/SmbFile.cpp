#include "files/SmbFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "files/Errors.h"
#include "files/FileState.h"
#include "files/ShareConnections.h"
#include "files/SharePath.h"
#include "files/ShareWatchdog.h"
#include "files/SmbClient.h"

namespace files {
namespace {

// What one request to the server asks for at most: few round trips for a large map, and the library
// splits it into what the server takes.
constexpr std::size_t BlockSize = 1u << 20;

// The library's own timeout for one request. Where the watchdog can cut connections it keeps the bounds,
// and the library must not cut a slow request that is still being answered; where it cannot, the
// library's timeout is all there is.
int RequestTimeoutMs()
{
    return ShareSockets::Available() ? ShareLoadLimitMs : ShareSilenceMs;
}

// The errors that say the file cannot be had, as opposed to a connection that broke under the request.
bool IsAnswer(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case EACCES:
    case EPERM:
    case EBUSY:
    case EINVAL:
    case ENODEV:
        return true;
    default:
        return false;
    }
}

// A write sets the file's times when it starts, not when it ends: a rewrite still going on when the file
// was opened leaves no trace in them, and the bytes served may be of two versions all the same. A file
// written this recently (or, by the server's clock, later than now) may be being written still, and is
// read again once closed, to see that it gives the same bytes.
constexpr auto RecentlyWritten = std::chrono::seconds(2);

bool WrittenRecently(const struct stat& opened)
{
    const std::chrono::system_clock::time_point written(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(opened.st_mtim.tv_sec) + std::chrono::nanoseconds(opened.st_mtim.tv_nsec)));
    return written > std::chrono::system_clock::now() - RecentlyWritten;
}

// What the bytes served add up to, so that a second read can be held against them without keeping them.
std::uint64_t HashOn(std::uint64_t hash, const char* bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ULL;
    return hash;
}
constexpr std::uint64_t HashStart = 0xcbf29ce484222325ULL;

// One block kept on each thread between loads, so that a load neither allocates it nor has its pages
// faulted in anew; a second source open at the same time on the thread makes its own.
thread_local std::unique_ptr<char[]> SpareBlock;

std::unique_ptr<char[]> TakeBlock()
{
    return SpareBlock ? std::move(SpareBlock) : std::make_unique_for_overwrite<char[]>(BlockSize);
}

void GiveBackBlock(std::unique_ptr<char[]> block)
{
    if (block && !SpareBlock)
        SpareBlock = std::move(block);
}

std::unique_ptr<ShareConnection> NewConnection(const ShareFile& share)
{
    ContextPtr context = NewContext(RequestTimeoutMs(), !share.user.empty());
    if (!context)
        return nullptr;
    return std::make_unique<ShareConnection>(std::move(context), share.port);
}

class SmbFile final : public ByteSource {
public:
    // `opened`: the file as it was when opened; `url` names it for the library.
    SmbFile(std::unique_ptr<ShareWatchdog> watch, std::unique_ptr<ShareConnection> connection, SMBCFILE* file,
            const ShareFile& share, std::string path, const struct stat& opened)
        : watch_(std::move(watch)), connection_(std::move(connection)), file_(file), server_(share.server),
          url_(share.url), path_(std::move(path)), opened_(opened),
          size_(opened.st_size > 0 ? static_cast<std::size_t>(opened.st_size) : 0), readAgain_(WrittenRecently(opened))
    {
    }
    ~SmbFile() override
    {
        GiveBackBlock(std::move(block_));
        const bool closed = file_ == nullptr || CloseFile();
        const bool gaveUp = watch_->GaveUp();
        watch_.reset();
        if (closed && !failed_ && !gaveUp)
            KeepConnection(server_, std::move(connection_));
    }
    SmbFile(const SmbFile&) = delete;
    SmbFile& operator=(const SmbFile&) = delete;

    std::size_t Read(char* buffer, std::size_t size) override
    {
        if (pending_.empty()) {
            if (size >= BlockSize)
                return ReadFromServer(buffer, size);
            if (!block_)
                block_ = TakeBlock();
            pending_ = {block_.get(), ReadFromServer(block_.get(), BlockSize)};
        }
        const std::size_t taken = std::min(size, pending_.size());
        std::memcpy(buffer, pending_.data(), taken);
        pending_.remove_prefix(taken);
        return taken;
    }

    std::size_t SizeHint() const override { return size_; }

    // The server reports the times of a file that is open as they were when it was first opened, however
    // a program on the server writes it meanwhile (the share mode keeps out writers on the share only).
    // Once closed, the file shows its present times: a write since the open shows in its size or times,
    // and then the bytes served may be of two versions.
    void Finish() override
    {
        if (file_ != nullptr) {
            const bool unchanged = ClosedUnchanged(std::exchange(file_, nullptr));
            refused_ = !unchanged || (readAgain_ && !ServesTheSameAgain());
        }
        if (refused_)
            throw OpenError(path_);
    }

    bool GaveUp() const { return watch_->GaveUp(); }

private:
    bool CloseFile() { return Close(std::exchange(file_, nullptr)); }

    bool Close(SMBCFILE* file)
    {
        SMBCCTX* const context = connection_->context.get();
        return watch_->Run([&] { return Smb()->getFunctionClose(context)(context, file) == 0; }) && !watch_->GaveUp();
    }

    // Closes `file` and looks at the file once closed: whether it has the size and times it had at the
    // open. A close or a look that fails leaves the connection untrusted.
    bool ClosedUnchanged(SMBCFILE* file)
    {
        SMBCCTX* const context = connection_->context.get();
        const bool closed = Close(file);
        struct stat now {};
        const bool looked = closed && watch_->Run([&] {
            return Smb()->getFunctionStat(context)(context, url_.c_str(), &now) == 0;
        }) && !watch_->GaveUp();
        failed_ = failed_ || !looked;
        return looked && UnchangedSince(opened_, now);
    }

    // The file read once more, whole, on the same connection: the same bytes as were served, and the same
    // size and times once closed again.
    bool ServesTheSameAgain()
    {
        SMBCCTX* const context = connection_->context.get();
        SMBCFILE* const file =
            watch_->Run([&] { return Smb()->getFunctionOpen(context)(context, url_.c_str(), O_RDONLY, 0); });
        if (file == nullptr || watch_->GaveUp()) {
            failed_ = true;
            return false;
        }
        std::unique_ptr<char[]> block = TakeBlock();
        std::uint64_t hash = HashStart;
        std::size_t total = 0;
        bool read = true;
        for (ssize_t got = 1; got > 0 && total <= served_;) {
            got = watch_->Run([&] { return Smb()->getFunctionRead(context)(context, file, block.get(), BlockSize); });
            if (got < 0 || watch_->GaveUp()) {
                read = false;
                break;
            }
            hash = HashOn(hash, block.get(), static_cast<std::size_t>(got));
            total += static_cast<std::size_t>(got);
        }
        GiveBackBlock(std::move(block));
        failed_ = failed_ || !read;
        return ClosedUnchanged(file) && read && total == served_ && hash == servedHash_;
    }

    std::size_t ReadFromServer(char* buffer, std::size_t size)
    {
        // Once the size it had at the open has come, the end is known without asking the server once more;
        // a file that grew since is refused by the look at its end.
        if (file_ != nullptr && (size_ == 0 || served_ < size_)) {
            SMBCCTX* const context = connection_->context.get();
            const ssize_t got =
                watch_->Run([&] { return Smb()->getFunctionRead(context)(context, file_, buffer, size); });
            if (got < 0 || watch_->GaveUp()) {
                failed_ = true;
                throw OpenError(path_);
            }
            served_ += static_cast<std::size_t>(got);
            if (readAgain_)
                servedHash_ = HashOn(servedHash_, buffer, static_cast<std::size_t>(got));
            if (got > 0)
                return static_cast<std::size_t>(got);
        }
        Finish();
        return 0;
    }

    std::unique_ptr<ShareWatchdog> watch_; // first: it watches the close, and it follows the connection's sockets
    std::unique_ptr<ShareConnection> connection_;
    SMBCFILE* file_; // nullptr once closed
    std::string server_;
    std::string url_;
    std::string path_;
    struct stat opened_;
    std::size_t size_;
    std::size_t served_ = 0;               // bytes the server has sent so far
    bool readAgain_;                       // written so recently that the bytes served are checked by a second read
    std::uint64_t servedHash_ = HashStart; // of the bytes served, where they are read again
    std::unique_ptr<char[]> block_;        // for readers that ask for less than a block
    std::string_view pending_;             // of block_, not yet handed out
    bool failed_ = false;                  // the connection is not to be trusted again
    bool refused_ = false;                 // the file changed, or could not be looked at, once it was closed
};

} // namespace

std::unique_ptr<ByteSource> OpenShareFile(const std::string& path)
{
    const std::optional<ShareFile> share = ParseSharePath(path);
    if (!share || Smb() == nullptr)
        throw OpenError(path);
    auto watch =
        std::make_unique<ShareWatchdog>(std::chrono::milliseconds(ShareSilenceMs),
                                        ShareWatchdog::Clock::now() + std::chrono::milliseconds(ShareLoadLimitMs));
    std::unique_ptr<ShareConnection> connection = TakeConnection(share->server);
    if (connection) {
        // A server that was stopped or restarted since the last load has closed the connection.
        connection->sockets.Prune();
        if (!connection->sockets.AllOpen())
            connection.reset();
    }
    for (bool firstTry = true;; firstTry = false) {
        const bool reused = connection != nullptr;
        if (!reused)
            connection = NewConnection(*share);
        if (!connection)
            throw OpenError(path);
        watch->Follow(&connection->sockets);
        SMBCCTX* const context = connection->context.get();
        // A folder is refused here too (EISDIR). The error is taken inside the call: the watchdog's own
        // system calls come after it.
        int error = 0;
        SMBCFILE* const file = watch->Run([&] {
            errno = 0;
            SMBCFILE* const opened = Smb()->getFunctionOpen(context)(context, share->url.c_str(), O_RDONLY, 0);
            error = errno;
            return opened;
        });
        if (file != nullptr) {
            // The file as the reads compare it with, to tell that it changed under them.
            struct stat opened {};
            const bool looked =
                watch->Run([&] { return Smb()->getFunctionFstat(context)(context, file, &opened) == 0; });
            auto source =
                std::make_unique<SmbFile>(std::move(watch), std::move(connection), file, *share, path, opened);
            // The library may have connected again after the watchdog had given the server up.
            if (!looked || source->GaveUp())
                throw OpenError(path);
            return source;
        }
        const bool gaveUp = watch->GaveUp();
        watch->Follow(nullptr);
        // The server answered that the file cannot be had: the connection is as good as before.
        if (!gaveUp && IsAnswer(error))
            KeepConnection(share->server, std::move(connection));
        connection.reset();
        // A kept connection that broke under the open (the server dropped it just now) is made anew once.
        if (!(reused && firstTry && !gaveUp && !IsAnswer(error)))
            throw OpenError(path);
    }
}

void ShareLoadCancel::Cancel()
{
    cancelled_ = true;
    ShareWatchdog::Wake();
}

ShareLoadCancel::OnThisThread::OnThisThread(const ShareLoadCancel& cancel)
{
    ShareWatchdog::CancelOnThisThread(&cancel.cancelled_);
}

ShareLoadCancel::OnThisThread::~OnThisThread()
{
    ShareWatchdog::CancelOnThisThread(nullptr);
}

void CloseShareConnections()
{
    CloseConnections();
}

} // namespace files
