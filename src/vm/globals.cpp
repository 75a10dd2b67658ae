#include "vm/globals.h"

#include "vm/resource.h"
#include "vm/value_ops.h"

namespace belno {

TValue* FindGlobal(std::string_view name) {
  if (name.empty() || name[0] != '$' || !ResourceRoot) return nullptr;
  TResource* r = ResourceRoot->FindPath(name);
  return r ? r->ValueRef() : nullptr;
}

bool SetGlobal(std::string_view name, const TValue* v) {
  TValue* slot = FindGlobal(name);
  if (!slot) return false;
  AssignValue(slot, v);
  return true;
}

bool IsGlobalName(std::string_view name) {
  if (name.empty() || name[0] != '$') return false;
  size_t i = 1;
  const size_t n = name.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      ++i;
    } else if (c >= 0x80 && i + 1 < n && name[i + 1] != '\n') {
      i += 2;  // a byte of 0x80-0xFF and the byte after it
    } else {
      break;
    }
  }
  // "$" at the end of a pattern also matches just before a final line feed.
  return i == n || (i + 1 == n && name[i] == '\n');
}

}  // namespace belno
