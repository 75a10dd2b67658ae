/*
 * Binds the script-visible natives of SoundEffect, BGM and MediaPlayer to the sound manager.
 * Effects loaded through the driver are kept in a handle map, so scripts hold only integers. Each
 * use checks the handle against both the map and the driver, so a freed, forged or stale handle
 * does nothing. Engine stream errors raised during BGM playback are rethrown as run-time errors of
 * the calling script.
 */
#include "sound/sound_natives.h"

#include <map>
#include <stdexcept>

#include "natives/native_binding.h"
#include "platform/fs.h"
#include "sound/sound_manager.h"
#include "storage/stream_error.h"
#include "vm/native.h"
#include "vm/runtime_error.h"
#include "vm/value_ops.h"

namespace belno::sound {
namespace {

// Loaded effects by handle; handles are never reused within a run.
struct TEffectHandles {
  // Maps each handle to the driver's loaded effect. next starts at 1 and only grows, so 0 is left
  // to mean no effect.
  std::map<int32_t, TWavLoader*> byHandle;
  int32_t next = 1;
};

TEffectHandles& Handles() {
  static TEffectHandles h;
  return h;
}

// The live effect of a handle, or null (0, forged, freed, or a driver that is gone).
TWavLoader* FindEffect(int32_t handle) {
  auto it = Handles().byHandle.find(handle);
  if (it == Handles().byHandle.end()) return nullptr;
  TCorvane* cv = CV();
  // An entry the driver no longer knows is dropped from the map, so later lookups of that handle
  // fail at the map.
  if (!cv || !cv->HasWav(it->second)) {
    Handles().byHandle.erase(it);
    return nullptr;
  }
  return it->second;
}

// Engine input/output failures become run-time errors of the calling process.
template <class F>
void AsRuntimeError(F&& f) {
  try {
    f();
  } catch (const storage::EStreamError& e) {
    // Only stream errors are converted; any other exception passes through unchanged.
    throw ERuntimeError(e.what());
  }
}

}  // namespace

void SoundEffectLoad(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  const std::string file = ValueToText(NativeArg(receiver, 1));
  TCorvane* cv = CV();
  int32_t handle = 0;
  if (cv && platform::FileExists(file)) {
    if (TWavLoader* wav = cv->LoadWav(file)) {
      // A missing driver, a missing file or a failed load leaves handle 0 as the script's result.
      handle = Handles().next++;
      Handles().byHandle[handle] = wav;
    }
  }
  StoreInt(receiver, handle);
}

void SoundEffectPlay(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  const int32_t handle = ValueToInt(NativeArg(receiver, 1));
  // A volume not given (or given as null) is the default 128.
  const TValue* v = argCount >= 3 ? NativeArg(receiver, 3) : nullptr;
  // Example: _n_play(h) and _n_play(h, x, null) both play at volume 128, while _n_play(h, x, 64)
  // plays at 64.
  const int32_t volume = v && v->tag != vkNull && v->tag != vkUnset ? ValueToInt(v) : 128;
  if (handle == 0 || !SoundEnabled()) return;
  if (TWavLoader* wav = FindEffect(handle)) CV()->PlayWav(wav, volume);
}

void SoundEffectFree(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  const int32_t handle = ValueToInt(NativeArg(receiver, 1));
  if (handle == 0) return;
  if (TWavLoader* wav = FindEffect(handle)) CV()->FreeWav(wav);
  // The entry is erased even when FindEffect found nothing, so a freed handle stays invalid.
  Handles().byHandle.erase(handle);
}

void BgmPlay(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  const std::string file = ValueToText(NativeArg(receiver, 1));
  // A missing loop argument becomes -1, which PlayBgm treats as keeping the previous flag.
  const int loop = argCount >= 2 ? (ValueIsTrue(NativeArg(receiver, 2)) ? 1 : 0) : -1;
  AsRuntimeError([&] { PlayBgm(file, loop); });
}

void MediaPlayerStop(TValue*, int32_t, int32_t) {
  StopBgm();
}

void MediaPlayerSetEnable(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  // Passes the flag to the driver's OpenDevice; before sound is started, nothing happens.
  if (TCorvane* cv = CV()) cv->OpenDevice(ValueIsTrue(NativeArg(receiver, 1)));
}

void RegisterSoundNatives() {
  using natives::TNativeBinding;
  static const TNativeBinding kSoundEffect[] = {
      {"_n_loadSE", &SoundEffectLoad}, {"_n_play", &SoundEffectPlay}, {"_n_freeSE", &SoundEffectFree}};
  static const TNativeBinding kBgm[] = {{"_n_play", &BgmPlay}};
  static const TNativeBinding kMediaPlayer[] = {{"_n_stop", &MediaPlayerStop},
                                                {"_n_setEnable", &MediaPlayerSetEnable}};
  struct {
    const char* name;
    std::span<const TNativeBinding> table;
  } classes[] = {{"SoundEffect", kSoundEffect}, {"BGM", kBgm}, {"MediaPlayer", kMediaPlayer}};
  for (const auto& c : classes) {
    TRTTI* cls = natives::KernelClass(c.name);
    // A missing kernel class aborts registration, and any classes earlier in the list stay bound.
    if (!cls) throw std::runtime_error("?");
    natives::BindNatives(cls, c.name, c.table);
  }
}

}  // namespace belno::sound
