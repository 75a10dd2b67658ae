// Natives of the kernel classes SoundEffect, BGM and MediaPlayer: thin layers over the
// sound manager. Effect handles are small integers naming loaded effects; a handle the
// loader did not give (or one already freed) is ignored.
#pragma once

#include <cstdint>

#include "vm/value.h"

namespace belno::sound {

void SoundEffectLoad(TValue* receiver, int32_t argCount, int32_t);  // _n_loadSE(file) -> handle
void SoundEffectPlay(TValue* receiver, int32_t argCount, int32_t);  // _n_play(h, a2, volume)
void SoundEffectFree(TValue* receiver, int32_t argCount, int32_t);  // _n_freeSE(h)
void BgmPlay(TValue* receiver, int32_t argCount, int32_t);          // _n_play(file, loop)
void MediaPlayerStop(TValue* receiver, int32_t argCount, int32_t);  // _n_stop()
void MediaPlayerSetEnable(TValue* receiver, int32_t argCount, int32_t);  // _n_setEnable(flag)

// Binds the natives; raises "?" when the kernel lacks one of the three classes.
void RegisterSoundNatives();

}  // namespace belno::sound
