#pragma once

// Timing of benchmark cases, shared by every benchmark: CPU time of the calling thread and wall
// time; the median of five runs after a warm-up for cases compared side by side, the median of
// any number of runs of one case, the best of a few runs; and the command line of the table
// benchmarks. On a machine shared with other work, CPU time of the thread measures our own work
// where wall time would mostly measure the neighbours.

#include <QStringList>

#include <algorithm>
#include <ctime>
#include <functional>
#include <vector>

inline double threadMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

inline double wallMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Runs `work` once to warm up, then `runs` times; the median, in CPU time of this thread or in
// wall time.
inline double medianOfRunsMs(int runs, const std::function<void()> &work, bool cpu)
{
    std::vector<double> times;
    work();
    for (int i = 0; i < runs; ++i) {
        const double startCpu = threadMs(), startWall = wallMs();
        work();
        times.push_back(cpu ? threadMs() - startCpu : wallMs() - startWall);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs `run` once to warm up, then three times; the fastest wall time, or -1 as soon as a run
// reports failure.
inline double bestOfThreeMs(const std::function<bool()> &run)
{
    if (!run())
        return -1;
    double fastest = 1e300;
    for (int i = 0; i < 3; ++i) {
        const double start = wallMs();
        if (!run())
            return -1;
        fastest = std::min(fastest, wallMs() - start);
    }
    return fastest;
}

struct Timing
{
    double cpu;
    double wall;
};

struct Case
{
    std::function<void()> setup; // untimed
    std::function<void()> work;  // timed
};

// One warm-up and five measured runs of every case, the cases taking turns within each run so
// that the allocator's state and the neighbours' load weigh on all of them alike.
inline std::vector<Timing> medianMs(const std::vector<Case> &cases)
{
    std::vector<std::vector<double>> cpu(cases.size()), wall(cases.size());
    for (int run = 0; run < 6; ++run) {
        for (std::size_t c = 0; c < cases.size(); ++c) {
            cases[c].setup();
            const double startCpu = threadMs(), startWall = wallMs();
            cases[c].work();
            if (run > 0) {
                cpu[c].push_back(threadMs() - startCpu);
                wall[c].push_back(wallMs() - startWall);
            }
        }
    }
    std::vector<Timing> medians;
    for (std::size_t c = 0; c < cases.size(); ++c) {
        std::sort(cpu[c].begin(), cpu[c].end());
        std::sort(wall[c].begin(), wall[c].end());
        medians.push_back({cpu[c][cpu[c].size() / 2], wall[c][wall[c].size() / 2]});
    }
    return medians;
}

// "[rows] [--png FILE]": the rows of the generated result, and where to save a picture.
struct BenchOptions
{
    int rows = 100000;
    QString png;
};

inline BenchOptions benchOptions(const QStringList &args)
{
    BenchOptions options;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--png") && i + 1 < args.size())
            options.png = args[++i];
        else
            options.rows = args[i].toInt();
    }
    return options;
}
