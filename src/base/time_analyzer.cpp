#include "base/time_analyzer.h"

#include "platform/clock.h"

namespace belno {

// Wall time even in headless runs: a profile of a run measures where real time goes,
// and nothing a script sees depends on it.
TTimeAnalyzer::TTimeAnalyzer(Clock clock) : clock_(clock ? clock : &platform::WallMs) {}

void TTimeAnalyzer::Reset() {
  passes_.fill(0);
  total_.fill(0);
  longest_.fill(0);
  depth_.fill(0);
  Enter(0);
}

void TTimeAnalyzer::Finish() {
  Leave(0);
}

std::vector<TTimeAnalyzer::Row> TTimeAnalyzer::Rows() const {
  std::vector<Row> rows;
  const double whole = total_[0];
  for (int n = 0; n < kCheckpoints; ++n) {
    if (passes_[n] <= 0) continue;
    rows.push_back({n, passes_[n], total_[n], whole < 1 ? 0.0 : total_[n] * 100 / whole,
                    total_[n] / static_cast<double>(passes_[n])});
  }
  return rows;
}

TTimeAnalyzer& Profiler() {
  static TTimeAnalyzer analyzer;
  return analyzer;
}

}  // namespace belno
