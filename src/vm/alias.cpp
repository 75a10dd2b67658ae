#include "vm/alias.h"

#include <algorithm>

#include "platform/text_case.h"

namespace belno {

bool AliasRegistration = true;

TAlias& Aliases() {
  static TAlias aliases;
  return aliases;
}

void TAlias::Add(std::string_view name, TRTTI* cls) {
  for (Entry& e : entries_) {
    if (platform::SameTextAscii(e.name, name)) {
      e.cls = cls;
      return;
    }
  }
  entries_.push_back({std::string(name), cls});
}

TRTTI* TAlias::Get(std::string_view name) const {
  for (const Entry& e : entries_)
    if (platform::SameTextAscii(e.name, name)) return e.cls;
  return nullptr;
}

void TAlias::Delete(const TRTTI* cls) {
  // By class rather than by name: the record may have been renamed since it registered,
  // and an entry another class took over must stay.
  std::erase_if(entries_, [cls](const Entry& e) { return e.cls == cls; });
}

}  // namespace belno
