// The natives of the kernel classes InputBox, SelectBox and Ranking: thin layers over
// the boxes' state machines and the ranking state.
#pragma once

#include <span>

#include "natives/native_binding.h"

namespace belno::ui {

std::span<const natives::TNativeBinding> InputBoxNatives();
std::span<const natives::TNativeBinding> SelectBoxNatives();
std::span<const natives::TNativeBinding> RankingNatives();
void RegisterInputBoxNatives();
void RegisterSelectBoxNatives();
void RegisterRankingNatives();

}  // namespace belno::ui
