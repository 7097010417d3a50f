/*
 * Keeps lines as joined bytes and 16-bit lengths, plus saved offsets so that a lookup sums at most
 * 63 lengths.
 */
#include "map/TextLines.h"

#include <cassert>

namespace map {

std::string_view TextLines::Line(std::size_t i) const
{
    assert(i < Count());
    std::size_t offset = checkpoints_[i / CheckpointEvery];
    for (std::size_t k = i - i % CheckpointEvery; k < i; ++k)
        offset += lengths_[k];
    return std::string_view(text_).substr(offset, lengths_[i]);
}

void TextLines::Add(std::string_view line)
{
    assert(line.size() <= MaxLineLength);
    // Saved before the append, so the offset is where this line begins.
    if (lengths_.size() % CheckpointEvery == 0)
        checkpoints_.push_back(text_.size());
    text_.append(line);
    lengths_.push_back(static_cast<std::uint16_t>(line.size()));
}

void TextLines::AppendToLast(std::string_view part)
{
    if (lengths_.empty()) {
        Add(part);
        return;
    }
    assert(lengths_.back() + part.size() <= MaxLineLength);
    // Growing only the last line moves no checkpoint.
    text_.append(part);
    lengths_.back() = static_cast<std::uint16_t>(lengths_.back() + part.size());
}

void TextLines::Clear()
{
    text_.clear();
    lengths_.clear();
    checkpoints_.clear();
}

} // namespace map
