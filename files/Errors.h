#pragma once
// The errors the file layer raises. Each carries the exact text the user sees in the error box.
#include <stdexcept>
#include <string>

namespace files {

// A file that cannot be opened for reading (missing, unreadable, not a regular file, unreachable share).
class OpenError : public std::runtime_error {
public:
    explicit OpenError(const std::string& path) : std::runtime_error("Cannot open file " + path) {}
};

// A file that cannot be created or replaced for writing; `name` exactly as the caller passed it.
class CreateError : public std::runtime_error {
public:
    explicit CreateError(const std::string& name) : std::runtime_error("Cannot create file " + name) {}
};

// A failure while writing bytes to a file that was created.
class WriteError : public std::runtime_error {
public:
    WriteError() : std::runtime_error("Stream write error") {}
};

} // namespace files
