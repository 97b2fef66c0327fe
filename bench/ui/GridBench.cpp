// Opening the full 512 KiB image in the desktop application's grid: reading
// and preparing the file, rebuilding the grid and painting it once; and the
// memory the grid takes for it.
#include "bench/image/BenchInputs.h"
#include "document/QuorvelDoc.h"
#include "ui/app/QuorvelView.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <unistd.h>

namespace {

std::string g_strFullImage; // the 512 KiB HEX file

// Resident memory of the process in bytes.
double ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long nPages = 0, nResident = 0;
    statm >> nPages >> nResident;
    return static_cast<double>(nResident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

_SETTINGS Version0() {
    _SETTINGS settings;
    settings.m_Version = 0; // prepares without inserting words
    return settings;
}

// Load, prepare, rebuild the grid, paint its window once.
void BM_OpenFullImageUntilPainted(benchmark::State& state) {
    CQuorvelDoc doc(Version0(), nullptr);
    CQuorvelView view;
    view.resize(800, 600);
    for (auto _ : state) {
        view.OnUpdate(nullptr);
        doc.Load(g_strFullImage);
        view.OnUpdate(&doc.m_hexLoaded);
        benchmark::DoNotOptimize(view.grab());
    }
    state.counters["rows"] = view.Model().GridRows();
}
BENCHMARK(BM_OpenFullImageUntilPainted)->Unit(benchmark::kMillisecond);

// The grid's own share: rebuild and paint for an image already read.
void BM_GridUpdateAndPaint(benchmark::State& state) {
    CQuorvelDoc doc(Version0(), nullptr);
    doc.Load(g_strFullImage);
    CQuorvelView view;
    view.resize(800, 600);
    for (auto _ : state) {
        view.OnUpdate(&doc.m_hexLoaded);
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(BM_GridUpdateAndPaint)->Unit(benchmark::kMillisecond);

// Memory: the resident growth when a painted, empty grid takes the image
// (index, header sections, painted cells), and the index alone.
void BM_GridMemory(benchmark::State& state) {
    CQuorvelDoc doc(Version0(), nullptr);
    doc.Load(g_strFullImage);
    double dGrowth = 0;
    size_t nIndex = 0;
    for (auto _ : state) {
        CQuorvelView view;
        view.resize(800, 600);
        view.OnUpdate(nullptr);
        benchmark::DoNotOptimize(view.grab());
        const double dBefore = ResidentBytes();
        view.OnUpdate(&doc.m_hexLoaded);
        benchmark::DoNotOptimize(view.grab());
        dGrowth = ResidentBytes() - dBefore;
        nIndex = view.Model().IndexBytes();
    }
    state.counters["grid_rss_KiB"] = dGrowth / 1024.0;
    state.counters["index_bytes"] = static_cast<double>(nIndex);
}
BENCHMARK(BM_GridMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_strFullImage = dir.filePath(QStringLiteral("full-512k.hex")).toStdString();
    for (const _BENCHINPUT& input : BenchInputs())
        if (std::string(input.name) == "full-512k")
            std::ofstream(g_strFullImage, std::ios::binary) << input.text;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
