// Any bytes through the map reader and the load. Every outcome must be one of four: the map loaded,
// the file refused silently, "Cannot open file ..." or "Text exceeds memo capacity"; and the lines, the
// grid's size and its cells must be exactly what a plain reading of the map file rules gives.
//
// The input: a read size, the previous map's size, a mode (a read failure after some bytes; seldom, the
// file stretched by one repeated character to just below or just above the capacity), then the file.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "files/Errors.h"
#include "map/Grid.h"
#include "map/MapLoad.h"
#include "map/MapReader.h"

namespace {

constexpr std::size_t MaxLine = 4096;
constexpr std::size_t MaxRows = 255;
constexpr std::size_t Capacity = 16u * 1024u * 1024u;
constexpr std::array<std::size_t, 8> ReadSizes = {1, 2, 3, 5, 7, 64, 4096, std::size_t{1} << 20};
// What a stretched file is padded with: never a line end or a NUL, so the padding lengthens one line.
constexpr std::array<char, 4> Fillers = {'.', 'X', ' ', '\xFF'};

// The file as the reader sees it: `body`, then `filler` up to `length` bytes, served in reads of at
// most `readSize` bytes, failing when asked for more once `failAt` bytes were served.
class FuzzFile : public files::ByteSource {
public:
    FuzzFile(std::string_view body, std::size_t length, char filler, std::size_t readSize,
             std::optional<std::size_t> failAt)
        : body_(body), length_(std::max(length, body.size())), filler_(filler), readSize_(readSize), failAt_(failAt)
    {
    }

    FUZZ_MODEL char At(std::size_t i) const { return i < body_.size() ? body_[i] : filler_; }
    std::size_t Length() const { return length_; }
    std::size_t BodyLength() const { return body_.size(); }
    char Filler() const { return filler_; }
    std::size_t Served() const { return served_; }

    FUZZ_MODEL std::size_t Read(char* buffer, std::size_t size) override
    {
        if (failAt_ && served_ == *failAt_ && served_ < length_)
            throw files::OpenError("fuzz.txt");
        std::size_t n = std::min({size, readSize_, length_ - served_});
        if (failAt_ && *failAt_ > served_)
            n = std::min(n, *failAt_ - served_);
        const std::size_t fromBody = served_ < body_.size() ? std::min(n, body_.size() - served_) : 0;
        if (fromBody > 0)
            std::memcpy(buffer, body_.data() + served_, fromBody);
        std::memset(buffer + fromBody, filler_, n - fromBody);
        served_ += n;
        return n;
    }

private:
    std::string_view body_;
    std::size_t length_;
    char filler_;
    std::size_t readSize_;
    std::optional<std::size_t> failAt_;
    std::size_t served_ = 0;
};

enum class Outcome { Lines, OpenFailed, TooLarge };

// The lines of a text, read one character at a time: CR, LF and CR LF end a line, nothing after the
// last line end makes no line, a line keeps its first 4096 characters.
struct ExpectedLines {
    std::string joined; // every line followed by a NUL, which no line can hold
    std::vector<std::string> firstRows;
    std::size_t count = 0;
    std::size_t firstLength = 0;
    bool sameLengths = true;

    FUZZ_MODEL void Add(const std::string& line)
    {
        joined += line;
        joined += '\0';
        if (count == 0)
            firstLength = line.size();
        else if (line.size() != firstLength)
            sameLengths = false;
        if (firstRows.size() <= MaxRows)
            firstRows.push_back(line);
        ++count;
    }
};

FUZZ_MODEL ExpectedLines SplitNaively(const FuzzFile& file, std::size_t textLength)
{
    ExpectedLines lines;
    std::string current;
    for (std::size_t i = 0; i < textLength; ++i) {
        if (i >= file.BodyLength()) {
            // Only padding is left: it lengthens the open line up to the cut, and ends nothing.
            current.append(std::min(textLength - i, MaxLine - std::min(MaxLine, current.size())), file.Filler());
            break;
        }
        const char c = file.At(i);
        if (c == '\r' || c == '\n') {
            lines.Add(current);
            current.clear();
            if (c == '\r' && i + 1 < textLength && file.At(i + 1) == '\n')
                ++i;
        } else if (current.size() < MaxLine) {
            current += c;
        }
    }
    if (!current.empty())
        lines.Add(current);
    return lines;
}

// The text ends at the first NUL byte or at the end of the file; the padding holds none.
FUZZ_MODEL std::size_t TextLength(const FuzzFile& file)
{
    for (std::size_t i = 0; i < file.BodyLength(); ++i)
        if (file.At(i) == '\0')
            return i;
    return file.Length();
}

char PreviousCell(int col, int row)
{
    return static_cast<char>('a' + (col + 2 * row) % 26);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::InputBytes input(data, size);
    std::size_t readSize = ReadSizes[input.Byte() % ReadSizes.size()];
    const int previousCols = static_cast<int>(input.InRange(1, 9));
    const int previousRows = static_cast<int>(input.InRange(1, 9));
    const std::uint8_t mode = input.Byte();
    const bool failing = (mode & 1) != 0;
    // Rare, and read in large pieces: a stretched file costs 16 MiB of reading.
    const bool stretched = (mode & 0xF2) == 0xA2;
    if (stretched)
        readSize *= std::size_t{1} << 16;
    const char filler = Fillers[(mode >> 2) % Fillers.size()];
    const std::size_t offset = static_cast<std::size_t>(input.InRange(0, 0xFFFF));
    const std::size_t stretchedLength = Capacity - 8 + static_cast<std::size_t>(input.InRange(0, 16));
    const std::string_view body = input.Rest();

    std::optional<std::size_t> failAt;
    if (failing)
        failAt = stretched ? Capacity - 0x8000 + offset : offset;
    FuzzFile file(body, stretched ? stretchedLength : body.size(), filler, readSize, failAt);

    // What must happen, worked out from the bytes alone.
    const std::size_t textLength = TextLength(file);
    const std::size_t bytesNeeded = textLength < file.Length() ? textLength + 1 : file.Length();
    const bool readFails = failAt && *failAt < bytesNeeded;
    Outcome expected = Outcome::Lines;
    if (textLength > Capacity && (!readFails || Capacity < *failAt))
        expected = Outcome::TooLarge;
    else if (readFails)
        expected = Outcome::OpenFailed;

    map::Grid grid;
    grid.SetRowCount(previousRows);
    grid.SetColCount(previousCols);
    for (int row = 0; row < previousRows; ++row)
        for (int col = 0; col < previousCols; ++col)
            grid.SetCell(col, row, PreviousCell(col, row));

    Outcome outcome = Outcome::Lines;
    map::TextLines lines;
    try {
        lines = map::ReadLines(file);
    } catch (const map::CapacityError& error) {
        FUZZ_CHECK(std::strcmp(error.what(), "Text exceeds memo capacity") == 0);
        outcome = Outcome::TooLarge;
    } catch (const files::OpenError& error) {
        FUZZ_CHECK(std::strcmp(error.what(), "Cannot open file fuzz.txt") == 0);
        outcome = Outcome::OpenFailed;
    }
    FUZZ_CHECK(outcome == expected);
    if (outcome == Outcome::TooLarge) {
        // The reader gives up within one read of passing the capacity.
        FUZZ_CHECK(file.Served() <= Capacity + (std::size_t{1} << 20));
    }
    if (outcome != Outcome::Lines)
        return 0; // nothing was loaded, so the grid is as it was by construction

    const ExpectedLines model = SplitNaively(file, textLength);
    FUZZ_CHECK(lines.Count() == model.count);
    std::string joined;
    joined.reserve(model.joined.size());
    lines.ForEachLine([&joined](std::string_view line) {
        joined += line;
        joined += '\0';
    });
    FUZZ_CHECK(joined == model.joined);
    FUZZ_CHECK(lines.TextSize() + lines.Count() == model.joined.size());
    // Lines by index agree with the lines in order (all of them in a file of ordinary size).
    std::size_t index = 0;
    lines.ForEachLine([&](std::string_view line) {
        if (index < 2 * MaxRows || index % 997 == 0 || index + 1 == lines.Count()) {
            FUZZ_CHECK(lines.Line(index) == line);
            FUZZ_CHECK(lines.LineLength(index) == line.size());
        }
        ++index;
    });

    const bool passes = model.count <= MaxRows && model.sameLengths;
    FUZZ_CHECK(map::LoadMapIntoGrid(lines, grid) == passes);

    const int height = static_cast<int>(model.count);
    const int width = static_cast<int>(model.firstLength);
    FUZZ_CHECK(grid.ColCount() == (passes ? std::max(width, 1) : previousCols));
    FUZZ_CHECK(grid.RowCount() == (passes ? std::max(height, 1) : previousRows));
    // Every cell of the new map holds its character; every other cell keeps what it held.
    const int cols = std::max(passes ? width : 0, previousCols) + 2;
    const int rows = std::max(passes ? height : 0, previousRows) + 2;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            char want = '\0';
            if (passes && row < height && col < width)
                want = model.firstRows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
            else if (row < previousRows && col < previousCols)
                want = PreviousCell(col, row);
            FUZZ_CHECK(grid.CharAt(col, row) == want);
        }
    }
    return 0;
}
