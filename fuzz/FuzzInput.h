#pragma once
// What the fuzz targets share: taking typed values off the fuzzer's bytes, and a check that stops the
// run with a message, so that libFuzzer keeps the input and the replay test names the broken property.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "map/MapChars.h"

namespace fuzzing {

[[noreturn]] inline void Fail(const char* file, int line, const char* what)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::fuzzing::Fail(__FILE__, __LINE__, #condition);                                                           \
    } while (false)

// For the plain model a target keeps beside the code under test: its branches say nothing about that
// code, so they are left out of the coverage the fuzzer steers by, which also keeps them fast.
#if defined(__clang__)
#define FUZZ_MODEL __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_MODEL
#endif

// A model keeps the vehicle's classes of characters as its own plain statement, so that it can catch the
// engine's table; a character the table gains or moves must reach the model too, or every run stops here.
template <class Model>
bool ModelAgreesWithMapChars()
{
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        if (Model::Goal(c) != map::IsGoal(c) || Model::Blocked(c) != map::IsBlocked(c) ||
            Model::Free(c) != map::IsFree(c))
            return false;
    }
    return true;
}

// Takes values off the front of the input. Once the bytes run out every value is its lowest choice,
// so that a short input still means something.
class InputBytes {
public:
    InputBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Remaining() const { return size_ - offset_; }

    std::uint8_t Byte() { return offset_ < size_ ? data_[offset_++] : 0; }

    // low <= result <= high; high - low < 2^32.
    std::int64_t InRange(std::int64_t low, std::int64_t high)
    {
        const std::uint64_t span = static_cast<std::uint64_t>(high - low) + 1;
        std::uint64_t value = 0;
        for (std::uint64_t reach = 1; reach < span && reach != 0; reach <<= 8)
            value = (value << 8) | Byte();
        return low + static_cast<std::int64_t>(value % span);
    }

    std::int32_t Int32()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | Byte();
        return static_cast<std::int32_t>(value);
    }

    // The bytes not taken yet; taking them all.
    std::string_view Rest()
    {
        const std::string_view rest(reinterpret_cast<const char*>(data_) + offset_, size_ - offset_);
        offset_ = size_;
        return rest;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

} // namespace fuzzing
