// ".cvn" music files: any bytes are loaded as the music of the synthesizer driver (a bad
// file gives a status or EStreamError) and what loads is played for a second of virtual
// time on a virtual device, so that every track's command stream is interpreted.
#include <cstdint>
#include <exception>
#include <string_view>

#include "fuzz_support.h"
#include "virtual_corvane.h"

using namespace belno;
using namespace belno::sound;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::VirtualCorvane& v = fuzz::TheVirtualCorvane();
  TCorvane* cv = v.cv;
  const std::string& path =
      fuzz::ScratchFile(std::string_view(reinterpret_cast<const char*>(data), size), ".cvn");
  try {
    const int32_t status = cv->LoadMusic(path);
    if (status == kStatusOk || status == kStatusNewVersion) {
      cv->Start();
      v.Play(60);
      cv->StopMusic();
    }
  } catch (const std::exception&) {
  }
  cv->FreeMusic();
  return 0;
}
