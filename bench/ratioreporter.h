// SPDX-License-Identifier: GPL-3.0-or-later
// Console reporter that, after the usual table, prints how many times faster
// "<op>/ours/<arg>" ran than "<op>/<peer>/<arg>", and how the parts of a call
// ("<group>/part:<name>") divide its whole ("<group>/whole"), so a run states
// the figures the speed goals are phrased in. With repetitions (best
// interleaved: --benchmark_repetitions=5 --benchmark_enable_random_interleaving)
// the medians are compared.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // With --benchmark_repetitions the median of the repetitions stands
        // for the benchmark, not its last repetition.
        for (const Run &run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_times[name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
                m_fromMedian.insert(name);
            } else if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !m_fromMedian.count(name)) {
                m_times[name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // CPU time counts the kernel's work for the thread (the random device)
        // but not the waits a busy shared machine adds to wall-clock time.
        bool header = false;
        for (const auto &[name, ours] : m_times) {
            const std::size_t a = name.find("/ours/");
            if (a == std::string::npos)
                continue;
            for (const auto &[peerName, peer] : m_times) {
                if (peerName == name || peerName.compare(0, a + 1, name, 0, a + 1) != 0)
                    continue;
                const std::size_t b = peerName.find('/', a + 1);
                if (b == std::string::npos || peerName.substr(b) != name.substr(a + 5))
                    continue;
                if (!header)
                    std::printf("\nSpeed-up of ours over the peer (peer time / our time), wall clock and CPU:\n");
                header = true;
                std::printf("  %-28s vs %-28s %7.2fx wall %7.2fx CPU\n", name.c_str(), peerName.c_str(),
                            peer.first / ours.first, peer.second / ours.second);
            }
        }
        printParts();
        std::fflush(stdout);
    }

private:
    // "<group>/part:<name>" runs are shown as a share of "<group>/whole".
    void printParts() const
    {
        bool header = false;
        for (const auto &[name, whole] : m_times) {
            const std::size_t slash = name.rfind("/whole");
            if (slash == std::string::npos || slash + 6 != name.size())
                continue;
            const std::string prefix = name.substr(0, slash) + "/part:";
            for (const auto &[partName, part] : m_times) {
                if (partName.compare(0, prefix.size(), prefix) != 0)
                    continue;
                if (!header)
                    std::printf("\nTime split (share of the whole call), wall clock and CPU:\n");
                header = true;
                std::printf("  %-40s %6.1f%% wall %6.1f%% CPU\n", partName.c_str(), 100.0 * part.first / whole.first,
                            100.0 * part.second / whole.second);
            }
        }
    }

    std::map<std::string, std::pair<double, double>> m_times; // name -> {real, CPU}
    std::set<std::string> m_fromMedian;
};

inline int runWithRatios(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
