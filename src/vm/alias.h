// Class aliases: short class names ("Page", "Window", "Boot") to class records.
//
// Kernel and module classes register their names while they are created; page
// classes, made while registration is switched off, cannot be found by short name.
// Names compare ignoring letter case, like every resource name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace belno {

class TRTTI;

class TAlias {
 public:
  // Adds the entry, or replaces the class when the name is present.
  void Add(std::string_view name, TRTTI* cls);
  TRTTI* Get(std::string_view name) const;  // nullptr when absent
  // Removes every entry that names `cls` (the class is going away).
  void Delete(const TRTTI* cls);
  size_t Count() const { return entries_.size(); }

 private:
  struct Entry {
    std::string name;
    TRTTI* cls;
  };
  std::vector<Entry> entries_;
};

// The one program-wide alias table.
TAlias& Aliases();

// Whether class records register their names when they are created: on at start-up,
// off while a page's own resources load.
extern bool AliasRegistration;

}  // namespace belno
