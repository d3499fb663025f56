// veldrift-tracerate: rows a second of a per-step trace (tracesteps), binary and
// text, every step of Langton's ant, written to a file. Goals: 50 million rows a
// second binary, 10 million as text.
//
//   build/veldrift-tracerate [Google Benchmark flags]
//
// The file is a temporary that is written over from its start every 256 MB, so a
// long measurement takes no more of the disk than that; what is timed is the step,
// the row and the write into the page cache (no wait for the disk itself, which a
// renderer's trace waits for once, at its end). The ant runs on from where the last
// round left it, so the rows come from its chaotic phase and its highway alike.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/trace.h"

namespace {

struct rewound {
    int fd = -1;
    off_t at = 0;
};

bool writeover(const void* data, size_t n, void* arg)
{
    auto& f = *static_cast<rewound*>(arg);
    constexpr off_t most = off_t(256) << 20;
    if (f.at + off_t(n) > most)
        f.at = 0;
    for (size_t done = 0; done < n;) {
        ssize_t k = pwrite(f.fd, static_cast<const char*>(data) + done, n - done, f.at);
        if (k <= 0)
            return false;
        done += size_t(k);
        f.at += k;
    }
    return true;
}

void langton(machine& m)
{
    m.output[0][0] = 1;
    m.turn[0][0] = 1;
    m.output[0][1] = 0;
    m.turn[0][1] = 3;
}

void rows(benchmark::State& st, traceformat format)
{
    char name[] = "/tmp/veldrift-tracerate-XXXXXX";
    rewound f;
    f.fd = mkstemp(name);
    if (f.fd < 0) {
        st.SkipWithError("cannot make a temporary file");
        return;
    }
    unlink(name);
    machine m;
    screen s;
    startup(m);
    clearscreen(s);
    langton(m);
    auto t = std::make_unique<tracer>();
    tracestart(*t, m, s, format, 1, {writeover, &f});
    constexpr uint64_t run = 1 << 20;
    for (auto _ : st)
        if (!tracesteps(*t, m, s, run))
            st.SkipWithError("the write failed");
    traceflush(*t);
    close(f.fd);
    st.counters["rows/s"] = benchmark::Counter(double(run) * double(st.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(rows, binary, traceformat::binary)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK_CAPTURE(rows, text, traceformat::text)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK_MAIN();
