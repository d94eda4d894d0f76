// A console reporter that also keeps each benchmark's fastest time per iteration (in microseconds, by
// "function/args" name), for the tables of ratios a benchmark program prints after its runs.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class FastestTimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string& args = run.run_name.args;
      const std::string name = run.run_name.function_name + (args.empty() ? "" : "/" + args);
      const bool fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
      if (fastest || (run.run_type == Run::RT_Iteration && !mMicroseconds.count(name)))
        mMicroseconds[name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // 0 for a benchmark that did not run.
  double Microseconds(const std::string& name) const {
    const auto found = mMicroseconds.find(name);
    return found == mMicroseconds.end() ? 0.0 : found->second;
  }

 private:
  std::map<std::string, double> mMicroseconds;
};
