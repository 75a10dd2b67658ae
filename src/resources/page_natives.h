// The natives of the project, page and generator side.
#pragma once

#include <cstdint>
#include <span>

#include "natives/native_binding.h"
#include "vm/native.h"

namespace belno {

// Object natives that the start-up binds among the others of the root class.
extern "C" {
// getPageHashCode(): the hash of the current page file; 0 when it does not exist.
void GetPageHashCodeNative(TValue* receiver, int32_t argCount, int32_t reserved);
// _n_setGenAttr(generator, name, value): the generator's field setting becomes the
// value's source text; a first argument that is no generator is ignored.
void SetGenAttrNative(TValue* receiver, int32_t argCount, int32_t reserved);
}

// Page: _n_open. ProjectManager: _n_currentPageName; _n_onSet, _n_onGet.
void RegisterPageOpenNative();
void RegisterCurrentPageNative();
void RegisterProjectParamNatives();
// classes.game.Char: _changeAttr.
void RegisterCharNatives();

}  // namespace belno
