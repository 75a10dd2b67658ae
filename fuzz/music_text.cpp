// Music texts, as `belno-cvn` reads them: any text is compiled; an error must name a line
// and a column, and a text that compiles must give a ".cvn" file that the synthesizer
// driver loads and plays (the compiler never writes what the player refuses).
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "sound/music_text.h"
#include "virtual_corvane.h"

using namespace belno;
using namespace belno::sound;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::VirtualCorvane& v = fuzz::TheVirtualCorvane();
  TCorvane* cv = v.cv;
  const TMusicTextResult r = CompileMusicText(std::string(reinterpret_cast<const char*>(data), size));
  if (!r.ok) {
    if (r.error.rfind("line ", 0) != 0 || r.error.find(", column ") == std::string::npos)
      std::abort();  // an error that does not say where
    return 0;
  }
  const std::string& path = fuzz::ScratchFile(
      std::string_view(reinterpret_cast<const char*>(r.cvn.data()), r.cvn.size()), ".cvn");
  int32_t status = -1;
  try {
    status = cv->LoadMusic(path);
  } catch (const std::exception&) {
  }
  if (status != kStatusOk) std::abort();  // the compiler wrote a file the player refuses
  cv->Start();
  v.Play(30);
  cv->StopMusic();
  cv->FreeMusic();
  return 0;
}
