// The natives of Panel: an off-screen surface a script draws on at once and shows as
// a map sprite. The surface is a handle the script object keeps; every native takes it
// as its first argument and does nothing when it names no live panel surface.
#pragma once

#include <span>

#include "graphics/surface.h"
#include "natives/native_binding.h"

namespace belno::graphics {

std::span<const natives::TNativeBinding> PanelNatives();
void RegisterPanelNatives();  // binds PanelNatives() to Panel

// The size _n_resize gives a surface of w0 x h0 asked for w x h.
void ResizedPanelSize(int32_t w0, int32_t h0, int32_t w, int32_t h, int32_t& outW, int32_t& outH);

}  // namespace belno::graphics
