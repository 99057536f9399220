// Cost of the transform encoding, the bulk of every packet and model file.
#include "net/DataStream.h"

#include <benchmark/benchmark.h>

#include <vector>

static void BM_WriteReadTransforms(benchmark::State& state)
{
    const int count = 100000;
    std::vector<Math::Matrix> transforms;
    transforms.reserve(count);
    // The angles repeat with different periods so the matrices vary: i = 400 gives angles 40, 12
    // and 10 at x = 400.
    for (int i = 0; i < count; ++i)
        transforms.push_back(Math::EulerMatrix(float(i % 360), float(i % 97), float(i % 13), float(i), 2, 3,
                                               Math::Degrees));
    Math::Matrix back;
    for (auto _ : state) {
        // A new stream for each pass, so the cost of growing its buffer is part of the figure. It
        // must outlive the reader below.
        Net::WriteDataStream w;
        for (const Math::Matrix& m : transforms)
            w.Write(m);
        Net::ReadDataStream r(w.GetData(), w.GetLength());
        for (int i = 0; i < count; ++i)
            r.Read(back);
        // Keeps the compiler from dropping the reads as unused.
        benchmark::DoNotOptimize(back);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ns_per_transform"] =
        benchmark::Counter(double(state.iterations()) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WriteReadTransforms)->Unit(benchmark::kMillisecond);
