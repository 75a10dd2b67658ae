// Engine objects handed to scripts as host references ("handles").
//
// Scripts pass handles back as plain values, and a value can be forged (TObject makes a
// host reference from any integer) or outlive its object (a handle used after _n_free).
// So a handle is only ever dereferenced after it was found among the live handles, and
// only as the kind of object the native expects.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "storage/buffered_stream.h"
#include "vm/value.h"

namespace belno::storage {

// Every handle, whatever it owns; open file streams among them are closed when a run ends.
class THandleBase : public THostObject {
 public:
  THandleBase();
  ~THandleBase() override;
  // The file stream this handle owns, or nullptr.
  virtual TBufferedStream* Stream() = 0;
};

// The host object that owns one engine object of type T.
template <class T>
class THandle final : public THandleBase {
 public:
  THandle(std::unique_ptr<T> object, const char* className)
      : object_(std::move(object)), className_(className) {}
  TBufferedStream* Stream() override {
    if constexpr (std::is_base_of_v<TBufferedStream, T>)
      return object_.get();
    else
      return nullptr;
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;

  std::string HostClassName() const override { return className_; }
  T& Object() { return *object_; }
  std::unique_ptr<T> Release() { return std::move(object_); }

 private:
  std::unique_ptr<T> object_;
  const char* className_;
};

// The live handle of kind T that `v` names, or nullptr.
template <class T>
THandle<T>* FindHandle(const TValue* v) {
  if (v->tag != vkHost) return nullptr;
  return dynamic_cast<THandle<T>*>(HostOf(*v));
}

// Number of live handles (tests: nothing may be left behind).
size_t LiveHandleCount();

// Flushes and closes every open file stream and frees its handle: called when a run ends,
// however it ends, and when the player closes, so a writer never loses what it was given.
// A stream that cannot be written out is reported on the console.
void CloseOpenStreams();

}  // namespace belno::storage
