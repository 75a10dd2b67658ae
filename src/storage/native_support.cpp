/*
 * Raises the invalid-handle run-time error used by NeedHandle.
 */
#include "storage/native_support.h"

#include <string>

#include "platform/text.h"

namespace belno::storage {

void RaiseInvalidHandle(const char* what) {
  throw ERuntimeError(std::string(what) + SJ(":無効なハンドルです"));
}

}  // namespace belno::storage
