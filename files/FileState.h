#pragma once
// How a read tells that someone wrote the file while it was being read.
#include <sys/stat.h>

namespace files {

// True when nothing wrote the file between the two looks at it: its size, its modification and its
// change time move whenever anyone writes it.
inline bool UnchangedSince(const struct stat& before, const struct stat& now)
{
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return before.st_size == now.st_size && same(before.st_mtim, now.st_mtim) && same(before.st_ctim, now.st_ctim);
}

} // namespace files
