#pragma once
// The check every share suite makes of a path that must not open.
#include <gtest/gtest.h>

#include <string>

#include "files/ByteSource.h"
#include "files/Errors.h"

// Opening `path` fails with "Cannot open file" and the path exactly as typed.
inline void ExpectCannotOpen(const std::string& path)
{
    try {
        files::OpenForReading(path);
        ADD_FAILURE() << "opened " << path;
    } catch (const files::OpenError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open file " + path);
    }
}
