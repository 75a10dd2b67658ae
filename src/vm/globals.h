// Global variables of scripts.
//
// A global's name begins with "$"; it is stored as a global-value resource in the
// kernel list "usrglobal", created there by the root's path lookup on first use.
#pragma once

#include <string>
#include <string_view>

#include "vm/value.h"

namespace belno {

// The value slot of the global, created on first use; nullptr unless `name` begins
// with "$" (or when there is no tree or no "usrglobal" list).
TValue* FindGlobal(std::string_view name);

// AssignValue into the global when FindGlobal finds it; returns whether it did.
bool SetGlobal(std::string_view name, const TValue* v);

// True when `name` is "$" followed by letters, digits, underscores and double-byte
// characters: the pattern /^\$([\_A-Za-z0-9]|([\x80-\x9f\xa0-\xff].))*$/ with its
// exact semantics (the trail byte is any byte but a line feed, and "$" also matches
// before a final line feed).
bool IsGlobalName(std::string_view name);

}  // namespace belno
