// The profiler's result table "測定結果": one row per checkpoint with completed passes,
// five columns ("No.", "通過回数", "合計ms", "%", "1回平均ms"), in an order that the four
// sort buttons set.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "base/time_analyzer.h"

namespace belno::ui {

enum class TProfileSort { Number, Total, Average, Passes };

class TProfileTable {
 public:
  static constexpr int kColumns = 5;
  static constexpr const char* kHeader[kColumns] = {"No.", "通過回数", "合計ms", "%",
                                                    "1回平均ms"};  // UTF-8

  TProfileTable();

  // Resets the order to 0..255; for any key but Number then sorts it by that column of
  // `analyzer`, largest first.
  void Sort(const TTimeAnalyzer& analyzer, TProfileSort key);
  const std::array<int, TTimeAnalyzer::kCheckpoints>& Order() const { return order_; }

  // The rows of `analyzer` in the current order (checkpoints with passes only).
  std::vector<TTimeAnalyzer::Row> Rows(const TTimeAnalyzer& analyzer) const;
  // The cells of a row, each a floating-point number as text.
  static std::array<std::string, kColumns> Cells(const TTimeAnalyzer::Row& row);
  // The header and the rows as lines of tab-separated cells (UTF-8).
  std::string Text(const TTimeAnalyzer& analyzer) const;

  // The quicksort of the table: `values` indexed by checkpoint, `order` sorted so that
  // the values fall. The pivot of a range is the larger of its first two unequal
  // neighbouring values (a range of equal values stays as it is); elements not smaller
  // than the pivot move to the front.
  static void QuickSort(std::array<int, TTimeAnalyzer::kCheckpoints>& order,
                        const std::array<double, TTimeAnalyzer::kCheckpoints>& values);

 private:
  std::array<int, TTimeAnalyzer::kCheckpoints> order_;
};

}  // namespace belno::ui
