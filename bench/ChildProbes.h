#pragma once
// Figures that need a fresh process: each is measured in a child that the benchmark starts and reads.
#include <string>

namespace bench {

// From just before the process is started to the line "painted" its first-paint probe writes on
// standard output once its first frame is done. `argument` is passed on when not empty.
double TimeToFirstPaint(const std::string& program, const std::string& argument = {});

// What loading a map adds to a process, as bench_window_memory measures it.
struct MemoryUse {
    double heap = 0;     // bytes in use on the heap (arena and mmapped blocks)
    double resident = 0; // bytes of the resident set
};

// Runs `program what path` and reads the two figures it prints.
MemoryUse MemoryAddedInChild(const std::string& program, const std::string& what, const std::string& path);

} // namespace bench
