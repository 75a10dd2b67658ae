#include "compiler/class_file_cache.h"

namespace belno {

bool LoadCachedClass(TRTTI*) {
  return false;
}

void SaveCachedClass(TRTTI*) {}

}  // namespace belno
