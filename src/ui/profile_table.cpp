#include "ui/profile_table.h"

#include <cstdio>
#include <numeric>
#include <utility>

namespace belno::ui {
namespace {

using OrderArray = std::array<int, TTimeAnalyzer::kCheckpoints>;
using ValueArray = std::array<double, TTimeAnalyzer::kCheckpoints>;

// The larger of the first two unequal neighbouring values in [i, j]; false when all
// are equal.
bool FindPivot(const OrderArray& order, const ValueArray& v, int i, int j, double& pivot) {
  for (int k = i; k < j; ++k) {
    const double a = v[order[k]], b = v[order[k + 1]];
    if (a != b) {
      pivot = a > b ? a : b;
      return true;
    }
  }
  return false;
}

// Moves the elements not smaller than the pivot to the front of [i, j]; returns where
// the rest begins.
int Partition(OrderArray& order, const ValueArray& v, int i, int j, double pivot) {
  int l = i, r = j;
  do {
    std::swap(order[l], order[r]);
    while (v[order[l]] >= pivot) ++l;
    while (v[order[r]] < pivot) --r;
  } while (l <= r);
  return l;
}

void SortRange(OrderArray& order, const ValueArray& v, int i, int j) {
  double pivot;
  if (i >= j || !FindPivot(order, v, i, j, pivot)) return;
  // The range holds the pivot and a smaller value, so neither part is empty and each
  // call works on a smaller range.
  const int k = Partition(order, v, i, j, pivot);
  SortRange(order, v, i, k - 1);
  SortRange(order, v, k, j);
}

std::string Number(double x) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", x);
  return buf;
}

}  // namespace

TProfileTable::TProfileTable() {
  std::iota(order_.begin(), order_.end(), 0);
}

void TProfileTable::QuickSort(OrderArray& order, const ValueArray& values) {
  SortRange(order, values, 0, TTimeAnalyzer::kCheckpoints - 1);
}

void TProfileTable::Sort(const TTimeAnalyzer& analyzer, TProfileSort key) {
  std::iota(order_.begin(), order_.end(), 0);
  if (key == TProfileSort::Number) return;
  ValueArray values{};
  for (int n = 0; n < TTimeAnalyzer::kCheckpoints; ++n) {
    const double passes = static_cast<double>(analyzer.Passes(n));
    switch (key) {
      case TProfileSort::Total:
        values[n] = analyzer.TotalMs(n);
        break;
      case TProfileSort::Average:
        values[n] = passes > 0 ? analyzer.TotalMs(n) / passes : 0;
        break;
      default:
        values[n] = passes;
        break;
    }
  }
  QuickSort(order_, values);
}

std::vector<TTimeAnalyzer::Row> TProfileTable::Rows(const TTimeAnalyzer& analyzer) const {
  std::array<const TTimeAnalyzer::Row*, TTimeAnalyzer::kCheckpoints> byNumber{};
  const std::vector<TTimeAnalyzer::Row> all = analyzer.Rows();
  for (const TTimeAnalyzer::Row& r : all) byNumber[r.number] = &r;
  std::vector<TTimeAnalyzer::Row> rows;
  for (int n : order_)
    if (byNumber[n]) rows.push_back(*byNumber[n]);
  return rows;
}

std::array<std::string, TProfileTable::kColumns> TProfileTable::Cells(
    const TTimeAnalyzer::Row& row) {
  return {Number(row.number), Number(static_cast<double>(row.passes)), Number(row.totalMs),
          Number(row.percent), Number(row.averageMs)};
}

std::string TProfileTable::Text(const TTimeAnalyzer& analyzer) const {
  std::string text;
  auto line = [&text](const auto& cells) {
    for (int c = 0; c < kColumns; ++c) {
      if (c) text += '\t';
      text += cells[c];
    }
    text += '\n';
  };
  line(kHeader);
  for (const TTimeAnalyzer::Row& r : Rows(analyzer)) line(Cells(r));
  return text;
}

}  // namespace belno::ui
