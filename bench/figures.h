// Timing helpers for benchmarks that report a ratio against a baseline
// measured in the same run, one line per figure:
//   NAME: VALUE UNIT (baseline VALUE UNIT, ratio R.RRx, goal <= G.Gx)
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace lumeno::bench {

struct Timings {
  double subject;   // median seconds per run
  double baseline;  // median seconds per run
};

// Runs `subject` and `baseline` alternately `runs` times each (after one
// warm-up run of each) and gives the median of the seconds each run reports,
// so that drift in the machine's speed affects both alike. For runs that
// time only a part of themselves (a process start without its teardown).
inline Timings median_against(int runs, const std::function<double()>& subject,
                              const std::function<double()>& baseline) {
  subject();
  baseline();
  std::vector<double> subject_times, baseline_times;
  for (int i = 0; i < runs; ++i) {
    subject_times.push_back(subject());
    baseline_times.push_back(baseline());
  }
  auto median = [](std::vector<double>& times) {
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
  };
  return {median(subject_times), median(baseline_times)};
}

// As median_against, each run timed whole.
inline Timings time_against(int runs, const std::function<void()>& subject,
                            const std::function<void()>& baseline) {
  using Clock = std::chrono::steady_clock;
  auto timed = [](const std::function<void()>& run) {
    return [timed_run = &run] {
      const auto start = Clock::now();
      (*timed_run)();
      return std::chrono::duration<double>(Clock::now() - start).count();
    };
  };
  return median_against(runs, timed(subject), timed(baseline));
}

enum class Unit { kMicroseconds, kMilliseconds };

// Prints one figure; a lower ratio is better.
inline void print_figure(const std::string& name, const Timings& t, Unit unit, double goal) {
  const double scale = unit == Unit::kMicroseconds ? 1e6 : 1e3;
  const char* label = unit == Unit::kMicroseconds ? "us" : "ms";
  std::printf("%s: %.1f %s (baseline %.1f %s, ratio %.2fx, goal <= %.1fx)\n", name.c_str(),
              t.subject * scale, label, t.baseline * scale, label, t.subject / t.baseline, goal);
  std::fflush(stdout);
}

}  // namespace lumeno::bench
