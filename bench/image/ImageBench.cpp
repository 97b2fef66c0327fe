// Image layer speed: reading HEX text (bytes/s of text), the image CRC over
// 448 KiB, page alignment. `image_bench --write-inputs DIR` writes the
// generated inputs as .hex files (for compare.sh) and exits.
#include "BenchInputs.h"

#include "image/HexFile.h"
#include "image/HexFileRead.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

namespace {

// Finds the input by name in BenchInputs(), then times repeated reads of its text into a fresh
// CHexFile; throughput counts bytes of HEX text, not image bytes.
void BM_Read(benchmark::State& state, const char* name) {
    const std::string* text = nullptr;
    for (const _BENCHINPUT& in : BenchInputs())
        if (std::strcmp(in.name, name) == 0)
            text = &in.text;
    for (auto _ : state) {
        // A new object on each iteration means every read starts from an empty image.
        CHexFile hex;
        if (!hex.Read(*text))
            state.SkipWithError("read failed");
        // DoNotOptimize keeps the compiler from discarding the parse as unused.
        benchmark::DoNotOptimize(hex.m_blocks.data());
    }
    // For example, 1000 iterations over a 1.2 MB text report 1.2 GB processed.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text->size()));
    state.counters["text_MB"] = double(text->size()) / 1e6;
}
BENCHMARK_CAPTURE(BM_Read, full_512k, "full-512k")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Read, descending_512k, "descending-512k")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Read, scattered_10k, "scattered-10k")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Read, full_16m, "full-16m")->Unit(benchmark::kMillisecond);

std::vector<BYTE> Random(size_t n) {
    // Fixed seed 5 makes the image bytes identical on every run.
    std::mt19937 rng(5);
    std::vector<BYTE> b(n);
    for (BYTE& x : b)
        x = static_cast<BYTE>(rng());
    return b;
}

void BM_Crc16_448K(benchmark::State& state) {
    const std::vector<BYTE> bytes = Random(512 * 1024);
    CHexFile hex;
    hex.AddBlock(0x1D000000, bytes.data(), DWORD(bytes.size()), true);
    // g_dwStartFlash is a global, so this value stays set for any benchmark that runs after this
    // one.
    g_dwStartFlash = 0x1D010000;
    CHexFileRead walker(&hex);
    for (auto _ : state)
        benchmark::DoNotOptimize(walker.Crc16(0x1D080000));
    // The count is the span from 0x1D010000 to 0x1D080000, which is 0x70000 bytes = 448 KiB of the
    // 512 KiB block.
    state.SetBytesProcessed(int64_t(state.iterations()) * (0x1D080000 - 0x1D010000));
}
BENCHMARK(BM_Crc16_448K)->Unit(benchmark::kMicrosecond);

// Copy of the image plus AlignPages over program flash (the document's
// preparation of its padded copy).
void BM_CopyAlignPages(benchmark::State& state, const char* name) {
    // The input is read once, outside the timing loop, so only Copy and AlignPages are timed.
    CHexFile loaded;
    for (const _BENCHINPUT& in : BenchInputs())
        if (std::strcmp(in.name, name) == 0)
            loaded.Read(in.text);
    for (auto _ : state) {
        CHexFile prepared;
        // Copy gives each iteration its own image, so whatever AlignPages does to it never reaches
        // loaded.
        prepared.Copy(loaded);
        prepared.AlignPages(0x1D010000, 0x1D080000);
        benchmark::DoNotOptimize(prepared.m_blocks.data());
    }
    state.counters["blocks"] = double(loaded.m_blocks.size());
}
BENCHMARK_CAPTURE(BM_CopyAlignPages, full_512k, "full-512k")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CopyAlignPages, scattered_10k, "scattered-10k")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // "--write-inputs DIR" is handled before benchmark::Initialize, so the library never sees it.
    // Each input is written to DIR/<name>.hex.
    if (argc == 3 && std::strcmp(argv[1], "--write-inputs") == 0) {
        for (const _BENCHINPUT& in : BenchInputs()) {
            const std::string path = std::string(argv[2]) + "/" + in.name + ".hex";
            std::ofstream out(path, std::ios::binary);
            out << in.text;
            // The stream state is checked after writing, which catches both a failed open and a
            // failed write; the first failure ends the program with exit code 1.
            if (!out) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    // Unrecognized flags end the program with exit code 1 instead of running any benchmark.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
