// WAV files, as sound effects are loaded: any bytes are converted (or marked failed)
// without reading outside them, and the padded copy of a converted sound has a power of
// two length.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sound/wav_loader.h"

using namespace belno::sound;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto wav = TWavLoader::FromBytes(std::vector<uint8_t>(data, data + size));
  if (wav->Failed()) return 0;
  if (wav->Length < 0 || static_cast<size_t>(wav->Length) > wav->Buffer.size()) std::abort();
  if (wav->Length > (1 << 22)) return 0;  // padding a long sound only costs time
  auto padded = TWavLoader::CreatePadded(*wav);
  if (padded->Length <= 0 || (padded->Length & (padded->Length - 1)) != 0) std::abort();
  return 0;
}
