#include "map/MapReader.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace map {
namespace {

constexpr std::size_t ChunkSize = 64u * 1024u;

// Splits a text arriving in chunks into lines. Keeps only what a line end needs from one chunk to the
// next: whether a line is open and whether the last byte was a CR (whose LF then completes a CR LF).
class LineSplitter {
public:
    explicit LineSplitter(TextLines& lines) : lines_(lines) {}

    void Feed(const char* p, const char* end)
    {
        const char* nextCr = Find(p, end, '\r');
        const char* nextLf = Find(p, end, '\n');
        while (p < end) {
            if (nextCr < p)
                nextCr = Find(p, end, '\r');
            if (nextLf < p)
                nextLf = Find(p, end, '\n');
            const char* lineEnd = std::min(nextCr, nextLf);
            if (lineEnd > p) {
                AddToLine(p, lineEnd);
                crPending_ = false;
            }
            if (lineEnd == end)
                return;
            if (*lineEnd == '\n' && crPending_) {
                crPending_ = false; // the LF of a CR LF
            } else {
                EndLine();
                crPending_ = *lineEnd == '\r';
            }
            p = lineEnd + 1;
        }
    }

private:
    static const char* Find(const char* p, const char* end, char c)
    {
        const void* hit = std::memchr(p, c, static_cast<std::size_t>(end - p));
        return hit ? static_cast<const char*>(hit) : end;
    }

    void AddToLine(const char* begin, const char* end)
    {
        const std::size_t room = MaxLineChars - kept_;
        const std::size_t take = std::min(room, static_cast<std::size_t>(end - begin));
        if (!lineOpen_) {
            lines_.Add(std::string_view(begin, take));
            lineOpen_ = true;
        } else if (take > 0) {
            lines_.AppendToLast(std::string_view(begin, take));
        }
        kept_ += take;
    }

    void EndLine()
    {
        if (!lineOpen_)
            lines_.Add({});
        lineOpen_ = false;
        kept_ = 0;
    }

    TextLines& lines_;
    bool lineOpen_ = false;
    bool crPending_ = false;
    std::size_t kept_ = 0; // bytes kept of the open line
};

} // namespace

TextLines ReadLines(files::ByteSource& source)
{
    TextLines lines;
    // The lines take about as many bytes as the file: one allocation instead of a dozen growing copies,
    // each of which would touch fresh pages.
    lines.Reserve(std::min(source.SizeHint(), TextCapacity));
    LineSplitter splitter(lines);
    const auto buffer = std::make_unique_for_overwrite<char[]>(ChunkSize);
    std::size_t textSize = 0;
    for (;;) {
        const std::size_t got = source.Read(buffer.get(), ChunkSize);
        if (got == 0)
            break;
        const char* nul = static_cast<const char*>(std::memchr(buffer.get(), '\0', got));
        const std::size_t textBytes = nul ? static_cast<std::size_t>(nul - buffer.get()) : got;
        textSize += textBytes;
        if (textSize > TextCapacity)
            throw CapacityError();
        splitter.Feed(buffer.get(), buffer.get() + textBytes);
        if (nul)
            break;
    }
    source.Finish();
    return lines;
}

TextLines ReadMapFile(const std::string& path)
{
    const auto source = files::OpenForReading(path);
    return ReadLines(*source);
}

} // namespace map
