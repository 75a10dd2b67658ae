#include "storage/host_handles.h"

#include <unordered_set>
#include <vector>

#include "base/console.h"

namespace belno::storage {
namespace {

std::unordered_set<THandleBase*>& LiveHandles() {
  static std::unordered_set<THandleBase*> live;
  return live;
}

}  // namespace

THandleBase::THandleBase() {
  LiveHandles().insert(this);
}

THandleBase::~THandleBase() {
  LiveHandles().erase(this);
}

size_t LiveHandleCount() {
  return LiveHandles().size();
}

void CloseOpenStreams() {
  std::vector<THandleBase*> streams;
  for (THandleBase* h : LiveHandles())
    if (h->Stream()) streams.push_back(h);
  for (THandleBase* h : streams) {
    try {
      h->Stream()->Close();
    } catch (const std::exception& e) {
      ConsolePrint(e.what());
    }
    delete h;
  }
}

}  // namespace belno::storage
