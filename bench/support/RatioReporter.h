// RatioReporter: the usual console table, plus what the benchmark programs need
// to compare two benchmarks of the same run and print the ratio.
//
//     RatioReporter reporter;
//     benchmark::RunSpecifiedBenchmarks(&reporter);
//     reporter.printRatio("product", "product/ours", "product/glm");
//     // product: ratio ours/peer = 0.98 real, 0.99 cpu (product/ours / product/glm)
//     reporter.printRatio("product", "product/ours", "product/glm", "goal <= 0.9");
//     // ... (product/ours / product/glm); goal <= 0.9
//
// For each benchmark it keeps the fastest of its repetitions (the one least
// disturbed by other processes on a shared machine), or the median when only
// aggregates are reported. A ratio whose two sides were not both measured is
// left out rather than printed wrong. Nothing here can fail a run.
#ifndef BENCH_RATIO_REPORTER_H
#define BENCH_RATIO_REPORTER_H

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    struct Times
    {
        double real = 0, cpu = 0;     // seconds per iteration
        double bytesPerSecond = 0;    // when the benchmark set bytes processed
        bool fromRepetitions = false; // false: a median
    };

    // Plain text: the output usually goes to a log, not a terminal.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            const bool repetition = run.run_type == Run::RT_Iteration;
            if (run.error_occurred || (!repetition && run.aggregate_name != "median"))
                continue;
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            Times measured;
            measured.real = run.GetAdjustedRealTime() / unit;
            measured.cpu = run.GetAdjustedCPUTime() / unit;
            const auto bytes = run.counters.find("bytes_per_second");
            if (bytes != run.counters.end())
                measured.bytesPerSecond = bytes->second;
            measured.fromRepetitions = repetition;

            const auto found = times.find(run.run_name.str());
            if (found == times.end() || (repetition && !found->second.fromRepetitions))
            {
                times[run.run_name.str()] = measured;
            }
            else if (repetition)
            {
                Times& kept = found->second;
                kept.real = std::min(kept.real, measured.real);
                kept.cpu = std::min(kept.cpu, measured.cpu);
                kept.bytesPerSecond = std::max(kept.bytesPerSecond, measured.bytesPerSecond);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The kept times of one benchmark, or null when it did not run.
    const Times* find(const std::string& name) const
    {
        const auto it = times.find(name);
        return it == times.end() ? nullptr : &it->second;
    }

    // `goal`, when given, is printed after the ratio, e.g. "goal <= 3".
    void printRatio(const char* what, const std::string& ours, const std::string& peer,
                    const char* goal = nullptr) const
    {
        const Times* a = find(ours);
        const Times* b = find(peer);
        if (!a || !b || b->real <= 0 || b->cpu <= 0)
            return;
        std::printf("%s: ratio ours/peer = %.3f real, %.3f cpu (%s / %s)%s%s\n", what,
                    a->real / b->real, a->cpu / b->cpu, ours.c_str(), peer.c_str(),
                    goal ? "; " : "", goal ? goal : "");
        std::fflush(stdout);
    }

private:
    std::map<std::string, Times> times;
};

#endif // BENCH_RATIO_REPORTER_H
