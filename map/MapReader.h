#pragma once
// Reads a map file into lines: the whole text up to the first NUL byte; CR LF, a lone LF and a lone CR
// each end a line (LF CR is two line ends); a line end at the very end starts no line; every line is cut
// to its first MaxLineChars bytes; bytes are kept unchanged.
#include <cstddef>
#include <stdexcept>
#include <string>

#include "files/ByteSource.h"
#include "map/TextLines.h"

namespace map {

inline constexpr std::size_t MaxLineChars = 4096;
// The most text (bytes before the first NUL) that a text holder takes.
inline constexpr std::size_t TextCapacity = 16u * 1024u * 1024u;

// Raised as soon as the text is known to exceed TextCapacity; the rest is not read.
class CapacityError : public std::runtime_error {
public:
    CapacityError() : std::runtime_error("Text exceeds memo capacity") {}
};

TextLines ReadLines(files::ByteSource& source);
// Opens `path` (files::OpenForReading) and reads it. Throws files::OpenError or CapacityError.
TextLines ReadMapFile(const std::string& path);

} // namespace map
