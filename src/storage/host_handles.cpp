/*
 * Counts live handles through the base constructor and destructor, and at run end closes and frees
 * every handle that owns a stream.
 */
#include "storage/host_handles.h"

#include <vector>

#include "base/console.h"
#include "vm/host_registry.h"

namespace belno::storage {
namespace {

size_t liveHandles = 0;

}  // namespace

THandleBase::THandleBase() {
  ++liveHandles;
}

THandleBase::~THandleBase() {
  --liveHandles;
}

size_t LiveHandleCount() {
  return liveHandles;
}

void CloseOpenStreams() {
  // Collected first and deleted afterwards, so no host is destroyed during ForEachLiveHost's walk.
  std::vector<THandleBase*> streams;
  ForEachLiveHost([&](THostObject* host) {
    auto* h = dynamic_cast<THandleBase*>(host);
    if (h && h->Stream()) streams.push_back(h);
  });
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
