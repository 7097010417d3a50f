#pragma once
// A list of text lines kept compactly: the bytes of all lines back to back plus two bytes a line,
// so that even millions of empty lines take little memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace map {

class TextLines {
public:
    static constexpr std::size_t MaxLineLength = 65535;

    std::size_t Count() const { return lengths_.size(); }
    bool Empty() const { return lengths_.empty(); }
    // i < Count(). The view lives until the next change of the list.
    std::string_view Line(std::size_t i) const;
    std::size_t LineLength(std::size_t i) const { return lengths_[i]; }
    // Calls visit(std::string_view) for every line in order, in one pass.
    template <class Visit>
    void ForEachLine(Visit&& visit) const
    {
        std::size_t offset = 0;
        for (const std::uint16_t length : lengths_) {
            visit(std::string_view(text_).substr(offset, length));
            offset += length;
        }
    }
    // line.size() <= MaxLineLength
    void Add(std::string_view line);
    // Extends the last line (or starts the first) by `part`; its length stays <= MaxLineLength.
    void AppendToLast(std::string_view part);
    void Clear();
    // Makes room for `textBytes` bytes of lines, so that adding them allocates no more.
    void Reserve(std::size_t textBytes) { text_.reserve(textBytes); }
    // Total bytes of all lines, line ends not counted.
    std::size_t TextSize() const { return text_.size(); }

    friend bool operator==(const TextLines&, const TextLines&) = default;

private:
    static constexpr std::size_t CheckpointEvery = 64;
    std::string text_;
    std::vector<std::uint16_t> lengths_;
    // Offset in text_ of line k * CheckpointEvery.
    std::vector<std::size_t> checkpoints_;
};

} // namespace map
