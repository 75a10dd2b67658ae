// The natives of classes.scr.Sprite, and the screen natives of classes.lang.Object
// (setAdjust, pset): thin layers that convert values and make sprites.
#pragma once

#include <span>

#include "natives/native_binding.h"

namespace belno::graphics {

// The Sprite natives in the kernel's declaration order.
std::span<const natives::TNativeBinding> SpriteNatives();
// setAdjust and pset of classes.lang.Object.
std::span<const natives::TNativeBinding> ScreenObjectNatives();

void RegisterSpriteNatives();  // binds SpriteNatives() to classes.scr.Sprite

}  // namespace belno::graphics
