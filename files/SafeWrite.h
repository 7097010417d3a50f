#pragma once
#include <string>
#include <string_view>

namespace files {

// Replaces the file `name` (relative to the current directory, or absolute) with `bytes`.
// Where it can, all or nothing: the bytes go to a temporary file in the same folder, are flushed to disk
// and renamed over the old file, which keeps its owner, group and permissions; a failure leaves the
// previous file whole and no temporary file behind.
// Where no temporary file can be made beside it (a folder the user may not write, a sticky folder, no
// room for a second copy) or where a rename would cut a hard link or change the owner, a writable file is
// rewritten in place instead: the room for the new bytes is reserved first, so that a full disk fails
// before a byte of the old file is lost.
// A file without any write permission is refused, a symlink is written through to its target.
// Throws CreateError(name) when the file cannot be created, WriteError when writing fails.
void ReplaceFile(const std::string& name, std::string_view bytes);

} // namespace files
