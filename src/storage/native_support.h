// What the storage natives share: handle lookup that raises a clear run-time error, and
// turning engine errors into run-time errors. They bind through natives/native_binding.h.
#pragma once

#include <stdexcept>
#include <string_view>

#include "storage/host_handles.h"
#include "storage/stream_error.h"
#include "vm/native.h"
#include "vm/runtime_error.h"

namespace belno::storage {

// Raises "<what>:無効なハンドルです" (invalid handle).
[[noreturn]] void RaiseInvalidHandle(const char* what);

// The engine object of the live handle in `v`; raises the invalid-handle error when `v`
// names no live handle of that kind (a failed open's 0, a freed or forged handle).
template <class T>
T& NeedHandle(const TValue* v, const char* what) {
  THandle<T>* h = FindHandle<T>(v);
  if (!h) RaiseInvalidHandle(what);
  return h->Object();
}

// Runs `f`; a file-system or size error of the engines becomes a run-time error of the
// calling process.
template <class F>
auto AsRuntimeError(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const EStreamError& e) {
    throw ERuntimeError(e.what());
  } catch (const std::length_error& e) {
    throw ERuntimeError(e.what());
  }
}

}  // namespace belno::storage
