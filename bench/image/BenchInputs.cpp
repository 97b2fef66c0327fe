/*
 * Builds the four Intel HEX benchmark inputs on the first call and returns the same vector on
 * every later call. The data bytes come from std::mt19937 with fixed seeds and are placed as
 * blocks in a CHexFile, which FormatHex turns into text. Records adds one 16-byte block per
 * address in the order given, while Contiguous adds a single block covering the whole range.
 */
#include "BenchInputs.h"

#include "image/HexFile.h"
#include "image/HexWriter.h"

#include <algorithm>
#include <random>

namespace {

std::vector<BYTE> RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<BYTE> b(n);
    // Each byte keeps only the low 8 bits of a 32-bit draw, and the same seed yields the same
    // bytes on every run.
    for (BYTE& x : b)
        x = static_cast<BYTE>(rng());
    return b;
}

// HEX text of 16-byte blocks listed in the given order (one record each).
std::string Records(const std::vector<DWORD>& addresses, const std::vector<BYTE>& bytes) {
    CHexFile hex;
    for (size_t k = 0; k < addresses.size(); ++k)
        hex.AddBlock(addresses[k], bytes.data() + 16 * k, 16, false);
    return FormatHex(hex);
}

std::string Contiguous(size_t nSize, unsigned seed) {
    const std::vector<BYTE> bytes = RandomBytes(nSize, seed);
    CHexFile hex;
    hex.AddBlock(0x1D000000, bytes.data(), static_cast<DWORD>(nSize), false);
    return FormatHex(hex);
}

} // namespace

const std::vector<_BENCHINPUT>& BenchInputs() {
    // A function-local static is built once; C++11 makes its initialization thread-safe.
    static const std::vector<_BENCHINPUT> inputs = [] {
        std::vector<_BENCHINPUT> v;
        v.push_back({"full-512k", Contiguous(512 * 1024, 1)});

        const size_t nRecords = 512 * 1024 / 16;
        std::vector<DWORD> descending(nRecords);
        std::vector<BYTE> bytes = RandomBytes(512 * 1024, 1);
        for (size_t k = 0; k < nRecords; ++k)
            descending[k] = 0x1D000000 + DWORD(16 * (nRecords - 1 - k));
        std::vector<BYTE> reversed(bytes.size());
        for (size_t k = 0; k < nRecords; ++k)
            std::copy_n(bytes.begin() + 16 * (nRecords - 1 - k), 16, reversed.begin() + 16 * k);
        v.push_back({"descending-512k", Records(descending, reversed)});

        std::vector<DWORD> scattered(10000);
        for (size_t k = 0; k < scattered.size(); ++k)
            scattered[k] = 0x1D000000 + DWORD(48 * k);
        std::shuffle(scattered.begin(), scattered.end(), std::mt19937(2));
        v.push_back({"scattered-10k", Records(scattered, RandomBytes(16 * scattered.size(), 3))});

        v.push_back({"full-16m", Contiguous(16 * 1024 * 1024, 4)});
        return v;
    }();
    return inputs;
}
