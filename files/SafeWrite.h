#pragma once
#include <string>
#include <string_view>

namespace files {

// Replaces the file `name` (relative to the current directory, or absolute) with `bytes`; whatever fails
// and whenever the process dies, the file is the old bytes or the new ones.
// The file is held under an exclusive open file description lock while it is written; a file another
// program holds locked is refused. Links are followed as the system follows them, except that a link in a
// sticky folder others may write is refused unless it belongs to the user or to the folder's owner.
// Where it can, the bytes go to a new file in the same folder that has no name until it is whole on disk
// (a temporary name of our own pattern where the filesystem cannot do that), with the old file's owner,
// group, permissions, access control list and extended attributes, and it is renamed over the old file.
// Where no file can be made beside it (a folder the user may not write, a sticky folder, no room for a
// second copy) or where a rename would cut a hard link, change the owner or drop a right, the file is
// rewritten in place: a copy of the old bytes is kept first (beside the file, else in
// $XDG_STATE_HOME/trasobot), any failure puts them back before the error is raised, and a copy that a
// killed process left is put back by the next save, which names it on standard error.
// A file without any write permission is refused.
// Throws CreateError(name) when the file cannot be created, WriteError when writing fails.
void ReplaceFile(const std::string& name, std::string_view bytes);

} // namespace files
