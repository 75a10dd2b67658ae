// Engine objects handed to scripts as host references ("handles").
//
// Scripts pass handles back as plain values, and a value can be forged (TObject makes a
// host reference from any integer) or outlive its object (a handle used after _n_free).
// So a handle is only ever dereferenced after it was found among the live handles, and
// only as the kind of object the native expects.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "vm/value.h"

namespace belno::storage {

namespace detail {
void AddLiveHandle(const THostObject* handle);
void RemoveLiveHandle(const THostObject* handle);
bool IsLiveHandle(const THostObject* handle);
}  // namespace detail

// The host object that owns one engine object of type T.
template <class T>
class THandle final : public THostObject {
 public:
  THandle(std::unique_ptr<T> object, const char* className)
      : object_(std::move(object)), className_(className) {
    detail::AddLiveHandle(this);
  }
  ~THandle() override { detail::RemoveLiveHandle(this); }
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
  THostObject* host = HostOf(*v);
  if (!detail::IsLiveHandle(host)) return nullptr;
  return dynamic_cast<THandle<T>*>(host);
}

// Number of live handles (tests: nothing may be left behind).
size_t LiveHandleCount();

}  // namespace belno::storage
