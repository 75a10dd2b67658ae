/*
 * Gathers the distinct source files of a resource subtree through a visitor and sums their hashes.
 */
#include "resources/page_file_enum.h"

#include "platform/text_case.h"
#include "resources/file_hash.h"

namespace belno {

void TPageFileEnum::Visit(TResource* resource) {
  if (!resource || resource->Src.empty()) return;
  for (const std::string& file : Files)
    if (platform::SameTextAscii(file, resource->Src)) return;
  Files.push_back(resource->Src);
}

int32_t TPageFileEnum::SumHashes() const {
  // Unsigned addition, so a sum past 32 bits wraps instead of overflowing a signed int.
  uint32_t sum = 0;
  for (const std::string& file : Files) sum += static_cast<uint32_t>(FileHash(file));
  return static_cast<int32_t>(sum);
}

TPageFileEnum CollectFiles(TResource* resource) {
  TPageFileEnum files;
  if (resource) resource->Accept(files);
  return files;
}

}  // namespace belno
