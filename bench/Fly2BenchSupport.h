#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/model/Ion.h"

// What the benchmarks of Fly2 imports share: pandas reading the same recording,
// and the bytes of the ion columns an import produces.
namespace benchsupport {

struct PandasRead {
    double seconds = 0;
    long rows = 0;
};

// Debian's pandas (/usr/bin/python3) reading a Fly2 recording with read_csv (C
// engine), timed inside Python around the read_csv call alone; nothing when
// pandas does not run.
inline std::optional<PandasRead> pandasReadCsv(const std::string& path) {
    const std::string command =
        "/usr/bin/python3 -c \"import sys, time, pandas as pd; t = time.perf_counter(); "
        "frame = pd.read_csv(sys.argv[1], skiprows=2, header=0, engine='c'); "
        "print(time.perf_counter() - t, len(frame))\" '" +
        path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    PandasRead read;
    const bool ok = std::fscanf(pipe, "%lf %ld", &read.seconds, &read.rows) == 2;
    ::pclose(pipe);
    if (!ok) return std::nullopt;
    return read;
}

// The body of a benchmark of pandas reading the recording: each iteration's
// time is pandas' own; `best` takes the shortest.
inline void timePandasReadCsv(benchmark::State& state, const std::string& path, double& best) {
    for (auto _ : state) {
        const auto read = pandasReadCsv(path);
        if (!read) {
            state.SkipWithError("pandas did not run");
            return;
        }
        state.SetIterationTime(read->seconds);
        best = best == 0 ? read->seconds : std::min(best, read->seconds);
        state.counters["rows"] = static_cast<double>(read->rows);
    }
}

template <typename T>
double bytesOf(const std::vector<T>& v) {
    return static_cast<double>(v.size() * sizeof(T));
}
inline double bytesOf(const corvelian::OptionalFloatColumn& c) {
    return bytesOf(c.value) + bytesOf(c.present);
}
template <std::size_t N>
double bytesOf(const corvelian::VecColumn<N>& c) {
    double sum = bytesOf(c.size);
    for (const auto& component : c.component)
        sum += bytesOf(component);
    return sum;
}

// The bytes of the ions' columns: the plain columns and the seven result columns.
inline double ionColumnBytes(const corvelian::IonArray& ions) {
    const corvelian::IonColumns& c = ions.columns();
    double sum = 0;
    corvelian::forEachPlainIonField([&](auto field) { sum += bytesOf(c.*decltype(field)::column); });
    sum += static_cast<double>(ions.size()) *
           (corvelian::IonResults::floatColumnCount * sizeof(float) + 1);
    return sum;
}

}  // namespace benchsupport
