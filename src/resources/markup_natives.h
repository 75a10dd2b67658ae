// The natives of the kernel class "classes.lang.CMML": a markup element seen from
// scripts.
//
// The first argument of each is the host reference to the element that the CMML
// object holds; names and values are taken as display texts. Beside the six natives
// the start-up binds, _n_parse, _n_toText and _n_free let a script read a markup text
// into a tree of its own, write it out, and free it.
#pragma once

#include <span>

#include "natives/native_binding.h"
#include "vm/value.h"

namespace belno {

class TSGML;

// A new CMML object around `element` ("$_tmp_cmml=new CMML($_tmp_cmml2);"), assigned
// to `dst`.
void WrapElement(TValue* dst, TSGML* element);

std::span<const natives::TNativeBinding> MarkupNatives();
void RegisterMarkupNatives();

}  // namespace belno
