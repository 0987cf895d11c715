// A console reporter that also remembers the wall time of each benchmark, so
// a program can print ratios of runs measured side by side. Wall time, not
// processor time: several threads work at once, and the user waits for the
// wall clock.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class FastestRunReporter : public benchmark::ConsoleReporter {
public:
    // Milliseconds per iteration, by benchmark name.
    std::map<std::string, double> milliseconds;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                // With --benchmark_repetitions the fastest repetition counts:
                // on a shared machine the others mostly measure the neighbours.
                const double ms = run.GetAdjustedRealTime() * 1e3 /
                                  benchmark::GetTimeUnitMultiplier(run.time_unit);
                const auto it = milliseconds.find(run.benchmark_name());
                if (it == milliseconds.end() || ms < it->second)
                    milliseconds[run.benchmark_name()] = ms;
            }
        ConsoleReporter::ReportRuns(runs);
    }

    // The time of a benchmark by name; 0 when it did not run.
    double Find(const std::string& name) const
    {
        const auto it = milliseconds.find(name);
        return it == milliseconds.end() ? 0.0 : it->second;
    }
};
