// The natives of the project and page side: Page's _n_open and ProjectManager's
// _n_currentPageName, _n_onSet and _n_onGet.
#pragma once

#include <span>

#include "natives/native_binding.h"

namespace belno {

std::span<const natives::TNativeBinding> PageNatives();
std::span<const natives::TNativeBinding> CurrentPageNatives();
std::span<const natives::TNativeBinding> ProjectParamNatives();

// Page: _n_open (start-up registration step 7).
void RegisterPageOpenNative();
// ProjectManager: _n_currentPageName (step 8).
void RegisterCurrentPageNative();
// ProjectManager: _n_onSet, _n_onGet (step 21).
void RegisterProjectParamNatives();

}  // namespace belno
