#include "sound/wav_loader.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace belno::sound {
namespace {

// First position of `marker` that leaves room for the whole marker; -1 when absent.
int64_t FindMarker(const std::vector<uint8_t>& bytes, const char* marker) {
  const size_t n = std::strlen(marker);
  if (bytes.size() < n) return -1;
  for (size_t i = 0; i + n <= bytes.size(); ++i)
    if (std::memcmp(bytes.data() + i, marker, n) == 0) return static_cast<int64_t>(i);
  return -1;
}

int32_t Le32(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}
int16_t Le16(const uint8_t* p) {
  return static_cast<int16_t>(p[0] | p[1] << 8);
}

}  // namespace

TWavLoader::TWavLoader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    OpenFailed = true;
    return;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    OpenFailed = true;
    return;
  }
  Convert(std::move(bytes));
}

std::unique_ptr<TWavLoader> TWavLoader::FromBytes(std::vector<uint8_t> bytes) {
  std::unique_ptr<TWavLoader> w(new TWavLoader());
  w->Convert(std::move(bytes));
  return w;
}

void TWavLoader::Convert(std::vector<uint8_t> file) {
  const int64_t fmt = FindMarker(file, "WAVEfmt ");
  // The format is 20 bytes; a file too short to hold them has none.
  if (fmt < 0 || static_cast<size_t>(fmt) + 8 + 20 > file.size()) {
    NoFormat = true;
    Buffer = std::move(file);
    return;
  }
  const uint8_t* f = file.data() + fmt + 8;
  FormatSize = Le32(f);
  FormatTag = Le16(f + 4);
  Channels = Le16(f + 6);
  SampleRate = Le32(f + 8);
  BytesPerSecond = Le32(f + 12);
  BlockAlign = Le16(f + 16);
  BitsPerSample = Le16(f + 18);
  // Neither a zero frame size nor a zero (or negative) rate can be converted.
  if (BlockAlign <= 0 || SampleRate <= 0) {
    NoFormat = true;
    Buffer = std::move(file);
    return;
  }
  const int64_t data = FindMarker(file, "data");
  if (data < 0) {
    NoData = true;
    Buffer = std::move(file);
    return;
  }
  const size_t start = static_cast<size_t>(data) + 8;
  const size_t sampleBytes = start < file.size() ? file.size() - start : 0;
  const bool sixteen = BitsPerSample != 8;
  const size_t frameNeed = sixteen ? 2 : 1;  // bytes the first channel's value needs
  size_t frames = sampleBytes / static_cast<size_t>(BlockAlign);
  // A frame too short to hold its first value (a lying block align) cannot be read.
  if (static_cast<size_t>(BlockAlign) < frameNeed) frames = 0;
  if (frames == 0) {  // less than one whole frame of samples
    NoData = true;
    Buffer = std::move(file);
    return;
  }
  const int32_t k = 44100 / SampleRate;
  // A very low rate repeats every frame tens of thousands of times: a small file would
  // ask for gigabytes. A sound longer than the converted limit has no usable format.
  if (frames * static_cast<size_t>(k) > kMaxWavSamples) {
    NoFormat = true;
    Buffer = std::move(file);
    return;
  }
  std::vector<uint8_t> out(frames * static_cast<size_t>(k));
  for (size_t j = 0; j < frames; ++j) {
    const uint8_t* p = file.data() + start + j * static_cast<size_t>(BlockAlign);
    const int32_t v = sixteen ? Le16(p) : (p[0] - 128) * 256;
    const uint8_t b = static_cast<uint8_t>(v / 256 + 128);
    for (int32_t r = 0; r < k; ++r) out[j * k + r] = b;
  }
  Buffer = std::move(out);
  Length = static_cast<int32_t>(Buffer.size());
}

std::unique_ptr<TWavLoader> TWavLoader::CreatePadded(const TWavLoader& source) {
  std::unique_ptr<TWavLoader> w(new TWavLoader());
  w->FormatSize = source.FormatSize;
  w->FormatTag = source.FormatTag;
  w->Channels = source.Channels;
  w->SampleRate = source.SampleRate;
  w->BytesPerSecond = source.BytesPerSecond;
  w->BlockAlign = source.BlockAlign;
  w->BitsPerSample = source.BitsPerSample;
  int32_t bits = 0;
  while ((int64_t{1} << bits) < source.Length) ++bits;
  w->Bits = bits;
  w->Length = 1 << bits;
  w->Buffer.assign(static_cast<size_t>(w->Length), 128);
  // The source's last sample is dropped: the copy ends in silence.
  for (int32_t i = 0; i + 1 < source.Length; ++i) w->Buffer[i] = source.Buffer[i];
  return w;
}

}  // namespace belno::sound
