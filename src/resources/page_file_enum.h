// The collector of the files a subtree of resources names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/resource.h"

namespace belno {

// Visits resources and keeps every distinct Src (compared ignoring letter case), in
// visiting order. After Accept on a subtree, Files holds every file the subtree names.
class TPageFileEnum : public TResourceIterator {
 public:
  void Visit(TResource* resource) override;
  // The sum of FileHash over the files, wrapping at 32 bits.
  int32_t SumHashes() const;

  std::vector<std::string> Files;
};

// Collects the files of `resource` and everything below it (nothing for nullptr).
TPageFileEnum CollectFiles(TResource* resource);

}  // namespace belno
