// Generated Intel HEX inputs for the image benchmarks and for compare.sh.
#pragma once

#include <string>
#include <vector>

struct _BENCHINPUT {
    const char* name; // also the file name stem
    std::string text;
};

// full-512k: 512 KiB at 0x1D000000, 16-byte records in ascending order;
// descending-512k: the same records last to first; scattered-10k: 10,000
// 16-byte blocks 48 bytes apart, in shuffled order; full-16m: 16 MiB at
// 0x1D000000. Bytes are pseudo-random and the same on every run.
const std::vector<_BENCHINPUT>& BenchInputs();
