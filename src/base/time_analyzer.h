// Profiler checkpoints.
//
// Code marks the entry and exit of numbered checkpoints (0..255); the analyzer
// sums the milliseconds spent inside each and counts the completed passes. A
// measurement runs from Reset (which enters checkpoint 0, the measurement as a
// whole) to Finish (which leaves it); the result window lists Rows().
//
// Enter and Leave sit on hot paths (every virtual-machine step, every draw), so
// they are inline: an index check, a counter and, at the outermost level, one
// clock read.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace belno {

class TTimeAnalyzer {
 public:
  static constexpr int kCheckpoints = 256;
  using Clock = double (*)();

  // Milliseconds come from `clock`; the default is the wall clock.
  explicit TTimeAnalyzer(Clock clock = nullptr);

  // Nested entries of one checkpoint (a recursive path) are timed once, from the
  // outermost Enter to its matching Leave. Numbers outside 0..255 are ignored.
  void Enter(int n) {
    if (static_cast<unsigned>(n) >= kCheckpoints) return;
    if (depth_[n]++ == 0) start_[n] = clock_();
  }
  // A Leave without a matching Enter is ignored, so one stray call cannot stop a
  // checkpoint from ever counting again.
  void Leave(int n) {
    if (static_cast<unsigned>(n) >= kCheckpoints || depth_[n] == 0) return;
    if (--depth_[n] == 0) {
      const double ms = clock_() - start_[n];
      total_[n] += ms;
      if (ms > longest_[n]) longest_[n] = ms;
      ++passes_[n];
    }
  }

  // Clears every checkpoint and starts a measurement (enters checkpoint 0).
  void Reset();
  // Ends the measurement started by Reset (leaves checkpoint 0).
  void Finish();

  int64_t Passes(int n) const { return InRange(n) ? passes_[n] : 0; }
  double TotalMs(int n) const { return InRange(n) ? total_[n] : 0; }
  // The longest single pass (collector pauses are judged by their longest).
  double LongestMs(int n) const { return InRange(n) ? longest_[n] : 0; }
  int Depth(int n) const { return InRange(n) ? depth_[n] : 0; }

  // One line of the result: every checkpoint with at least one completed pass.
  struct Row {
    int number;
    int64_t passes;
    double totalMs;
    double percent;  // of checkpoint 0's total; 0 while that total is below 1 ms
    double averageMs;
  };
  // The rows in checkpoint-number order.
  std::vector<Row> Rows() const;

 private:
  static bool InRange(int n) { return static_cast<unsigned>(n) < kCheckpoints; }

  Clock clock_;
  std::array<double, kCheckpoints> start_{};
  std::array<double, kCheckpoints> total_{};
  std::array<double, kCheckpoints> longest_{};
  std::array<int64_t, kCheckpoints> passes_{};
  std::array<int32_t, kCheckpoints> depth_{};
};

// The program's one analyzer (the splash window's component).
TTimeAnalyzer& Profiler();

// Enters a checkpoint for the lifetime of the object, so that an exception on the
// way out still leaves it.
class ProfileScope {
 public:
  ProfileScope(TTimeAnalyzer& analyzer, int n) : analyzer_(analyzer), n_(n) { analyzer_.Enter(n_); }
  ~ProfileScope() { analyzer_.Leave(n_); }
  ProfileScope(const ProfileScope&) = delete;
  ProfileScope& operator=(const ProfileScope&) = delete;

 private:
  TTimeAnalyzer& analyzer_;
  int n_;
};

}  // namespace belno
