// TWavLoader: reads a RIFF WAVE file and converts it at once to the synthesizer's
// sample format (one channel, 8-bit unsigned, 44100 samples per second).
//
// Conversion keeps only the first channel and repeats each frame 44100 div rate
// times; rates above 44100 Hz give no samples. The chunk sizes of the file are not
// trusted: the format is the 20 bytes after "WAVEfmt ", the samples run from 8 bytes
// after "data" to the end of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace belno::sound {

// The longest converted sound: 2^25 samples, about 12.7 minutes at 44100 Hz. A file
// that would convert to more (a rate of a few hertz repeats each frame thousands of
// times) is refused as having no usable format.
inline constexpr size_t kMaxWavSamples = size_t{1} << 25;

class TWavLoader {
 public:
  // Loads and converts `path`; the loader exists even when loading failed.
  explicit TWavLoader(const std::string& path);
  // Converts the bytes of a whole file (as if read from disk).
  static std::unique_ptr<TWavLoader> FromBytes(std::vector<uint8_t> bytes);
  // A copy whose length is the smallest power of two not below the source's (at least
  // 1), the source's samples except its last, then silence.
  static std::unique_ptr<TWavLoader> CreatePadded(const TWavLoader& source);

  bool Failed() const { return OpenFailed || NoFormat || NoData; }
  const uint8_t* Data() const { return Buffer.data(); }

  // The format fields, as the file gives them.
  int32_t FormatSize = 0;
  int16_t FormatTag = 0;
  int16_t Channels = 0;
  int32_t SampleRate = 0;
  int32_t BytesPerSecond = 0;
  int16_t BlockAlign = 0;
  int16_t BitsPerSample = 0;

  std::vector<uint8_t> Buffer;  // the converted samples
  int32_t Length = 0;           // samples
  int32_t Bits = 0;             // padded copies: Length = 2^Bits
  bool OpenFailed = false;
  bool NoFormat = false;
  bool NoData = false;

 private:
  TWavLoader() = default;
  void Convert(std::vector<uint8_t> file);
};

}  // namespace belno::sound
