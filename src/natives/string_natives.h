// The natives of the kernel class String (classes.lang.String).
//
// A String is an instance whose "_body" field holds its text as a host TfString. The
// plain natives count bytes, the "w" natives two-byte characters (natives/text_cut.h).
#pragma once

#include <span>

#include "natives/native_binding.h"

namespace belno::natives {

// The natives in registration order: _free_body, native_init, native_strcat,
// native_substring, _n_wsubstring, native_length, _n_wlength, native_charAt, _n_split.
std::span<const TNativeBinding> StringNatives();

// Binds them to StringClass.
void RegisterStringNatives();

}  // namespace belno::natives
