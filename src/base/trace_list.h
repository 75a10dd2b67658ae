// A call trace, innermost call first: the source file of a class and a byte offset in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace belno {

class TTraceList {
 public:
  struct Entry {
    std::string file;
    int32_t position;
  };
  void Add(std::string file, int32_t position) { entries_.push_back({std::move(file), position}); }
  const std::vector<Entry>& Entries() const { return entries_; }
  bool Empty() const { return entries_.empty(); }
  void Clear() { entries_.clear(); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace belno
