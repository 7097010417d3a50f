#pragma once
#include <string>
#include <string_view>

namespace files {

// Replaces the file `name` (relative to the current directory, or absolute) with `bytes`, all or nothing:
// the bytes go to a temporary file in the same folder, are flushed to disk and renamed over the old
// file, so a failure leaves the previous file whole and no temporary file behind.
// An existing read-only file is refused, an existing file keeps its permissions, a symlink is written
// through to its target.
// Throws CreateError(name) when the file cannot be created, WriteError when writing fails.
void ReplaceFile(const std::string& name, std::string_view bytes);

} // namespace files
