/*
 * Implements the ring-buffer synthesizer. TSoundGenerator opens the device over its Samples ring
 * and sets up the default square waves. TEnveloper's Fill reads the device's play position and
 * regenerates the ring from the previous fill's end up to that position, one sample at a time. For
 * each sample, every playing channel is mixed and then runs the commands that have come due on the
 * music clock; after the channels, the clock advances by Tempo/120 and the effect voices are
 * added. Channel state changes through RunCommand, SetTrack, StopChannel and WaitChannel, as well
 * as per-sample updates in MixChannel, and all timing compares wrapping 32-bit clock values.
 */
#include "sound/synthesizer.h"

#include <algorithm>
#include <cstring>

#include "platform/fs.h"

namespace belno::sound {
namespace {

// 32-bit wrapping arithmetic of the music clock.
int32_t Add32(int32_t a, int64_t b) {
  // The addition is done in unsigned arithmetic, so overflow wraps instead of being undefined.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
// NextEvent <= Clock, also across the clock's wrap-around.
bool Due(int32_t nextEvent, int32_t clock) {
  // Example: clock 0x7FFFFFFE and event 0x80000001 differ by 3 across the wrap, so the event is
  // not yet due, although a plain signed comparison would call it due.
  return static_cast<int32_t>(static_cast<uint32_t>(nextEvent) - static_cast<uint32_t>(clock)) <= 0;
}

}  // namespace

std::string WaveOutErrorText(int32_t code) {
  switch (code) {
    case 0: return "MMSYSERR_NOERROR";
    case 2: return "MMSYSERR_BADDEVICEID";
    case 4: return "MMSYSERR_ALLOCATED";
    case 5: return "MMSYSERR_INVALHANDLE";
    case 6: return "MMSYSERR_NODRIVER";
    case 7: return "MMSYSERR_NOMEM";
    case 8: return "MMSYSERR_NOTSUPPORTED";
    case 32: return "WAVERR_BADFORMAT";
    case 34: return "WAVERR_UNPREPARED";
    case 35: return "WAVERR_SYNC";
    // Unknown codes keep their number, so 13 gives "MMSYSTEM13".
    default: return "MMSYSTEM" + std::to_string(code);
  }
}

// --- TSoundGenerator ---------------------------------------------------------------

TSoundGenerator::TSoundGenerator(std::unique_ptr<TSoundDevice> device)
    : device_(std::move(device)) {
  // Until a wave table is loaded every waveform is a square.
  for (auto& w : WaveTable) {
    // Each default waveform is a square: 16 samples at 103, then 16 at 153, around the unsigned
    // silence level of 128.
    std::fill(w, w + 16, 103);
    std::fill(w + 16, w + 32, 153);
  }
  Samples.fill(128);
}

TSoundGenerator::~TSoundGenerator() {
  Close();
}

void TSoundGenerator::Open() {
  if (Opened) return;
  // The size chosen by SetBufferSize is applied only here. The ring is cleared to silence before
  // the device starts playing it.
  BufferLen = BufferSize;
  std::fill(Samples.begin(), Samples.begin() + BufferLen, 128);
  int32_t result = 0;
  if (!device_->Open(Samples.data(), BufferLen, result)) {
    // On failure Opened stays false, so a later Open tries again.
    LastResult = result;
    LastError = WaveOutErrorText(result);
    DeviceError = true;
    return;
  }
  LastResult = 0;
  // FillEnd restarts at 0. The first Fill after opening does not use it, because TEnveloper::Open
  // sets JustOpened.
  FillEnd = 0;
  Opened = true;
  DeviceError = false;
}

void TSoundGenerator::Close() {
  if (!Opened) return;
  device_->Close();
  std::fill(Samples.begin(), Samples.begin() + BufferLen, 128);
  Opened = false;
}

void TSoundGenerator::SetBufferSize(int32_t v) {
  if (v >= 256 && v < 60000) BufferSize = v;
}

// --- TEnveloper --------------------------------------------------------------------

TEnveloper::TEnveloper(std::unique_ptr<TSoundDevice> device)
    : TSoundGenerator(std::move(device)) {
  for (auto& e : EnvelopeTable)
    for (int j = 0; j < kEnvelopeSteps; ++j) e[j] = static_cast<uint8_t>((31 - j) / 2);
  for (auto& c : Channels) c.Wave = WaveTable[0];
}

void TEnveloper::Open() {
  if (Opened) return;
  TSoundGenerator::Open();
  // JustOpened is set only on a successful open, so the next Fill regenerates almost the whole
  // ring.
  if (Opened) JustOpened = true;
}

void TEnveloper::SetTrack(int ch, TTrackData stream) {
  if (ch < 0 || ch >= kChannels) return;
  TChannel& c = Channels[ch];
  c.Track = std::move(stream);
  c.Pos = 0;
  c.State = 0;
  // The stream restarts at its first command, and its first commands run at the present clock in
  // the next Fill.
  c.NextEvent = Clock;
}

void TEnveloper::StopChannel(int ch) {
  // Waiting first lets this channel's stop release the channels waiting on it. The channel is then
  // marked stopped, so it does not rejoin them.
  WaitChannel(ch);
  Channels[ch].State = 1;
  Channels[ch].NextEvent = Add32(Clock, 1);
}

void TEnveloper::WaitChannel(int ch) {
  Channels[ch].State = 2;
  Channels[ch].NextEvent = Add32(Clock, 1);
  for (const TChannel& c : Channels)
    if (c.State == 0) return;
  for (TChannel& c : Channels) {
    if (c.State == 2) {
      c.State = 0;
      c.NextEvent = Add32(Clock, 1);
    }
  }
}

void TEnveloper::SetInstrument(TChannel& c, int n) {
  c.Instrument = n;
  // For a WAV instrument number whose slot is empty, only Instrument changes; Wave, WaveBits and
  // OneShot keep the previous instrument's values.
  if (n >= kWavInstrumentBase) {
    if (const TWavLoader* w = WavInstruments[n - kWavInstrumentBase].get()) {
      c.Wave = w->Data();
      c.WaveBits = w->Bits;
      c.OneShot = true;
    }
  } else {
    c.Wave = WaveTable[n];
    c.WaveBits = 5;
    c.OneShot = false;
  }
}

void TEnveloper::NoteOn(TChannel& c, int n) {
  const auto& inc = NoteIncrement();
  c.Rest = false;
  if (!c.Tie) {
    c.EnvelopePos = 0;
    if (c.OneShot) c.Phase = 0;
    if (c.LfoSync != 0) c.LfoPhase = 0;
  }
  if (c.Instrument < kWavInstrumentBase) {
    // Detune shifts the step by Detune/2048 of itself: with a step of 2048000 and Detune 1, the
    // step becomes 2049000.
    c.Increment = Add32(inc[n], int64_t{c.Detune} * (inc[n] / 2048));
  } else if (c.WaveBits >= 2) {
    // Note 36 plays the sample at its own rate: one sample per output sample.
    const int64_t unit = (int64_t{1} << 30) >> (c.WaveBits - 2);
    c.Increment = Add32(0, unit / (inc[36] / 65536) * (inc[n] / 65536));
  }
  // Setting -1 switches off any slide left over from a 'j' command.
  c.PortaDuration = -1;
}

void TEnveloper::Slide(TChannel& c, int from, int to) {
  const auto& inc = NoteIncrement();
  c.Rest = false;
  c.PortaStart = Add32(inc[from], int64_t{c.Detune} * inc[from] / 2048);
  c.PortaEnd = Add32(inc[to], int64_t{c.Detune} * inc[to] / 2048);
  if (!c.Tie) c.EnvelopePos = 0;
}

void TEnveloper::RunCommands(int ch) {
  TChannel& c = Channels[ch];
  int jumps = 0;
  while (Due(c.NextEvent, Clock))
    if (!RunCommand(ch, jumps)) break;
}

bool TEnveloper::RunCommand(int ch, int& jumps) {
  TChannel& c = Channels[ch];
  const std::vector<uint8_t>& t = *c.Track;
  const int64_t size = static_cast<int64_t>(t.size());
  const int64_t at = c.Pos;
  // Every read is guarded by has, so a stream that ends inside a command stops the channel instead
  // of reading past the end.
  auto has = [&](int64_t n) { return at >= 0 && at + n <= size; };
  auto u8 = [&](int off) { return t[static_cast<size_t>(at + off)]; };
  // Operands are little-endian: bytes 0x34 0x12 give 0x1234.
  auto u16 = [&](int off) { return static_cast<int32_t>(u8(off) | u8(off + 1) << 8); };
  auto stop = [&] {
    StopChannel(ch);
    return false;
  };
  // Durations count double on the clock: d = 1 lasts two clock units, which at Tempo 120 is two
  // samples.
  auto duration = [&](int32_t d) { c.NextEvent = Add32(Clock, 2 * int64_t{d}); };
  // The zero that ends a text starting at `from`; -1 when the stream ends first.
  auto textEnd = [&](int64_t from) -> int64_t {
    for (int64_t i = from; i < size; ++i)
      if (t[static_cast<size_t>(i)] == 0) return i;
    return -1;
  };
  if (!has(1)) return stop();
  const uint8_t op = u8(0);
  // Bytes 0..95 are notes, each followed by a 16-bit duration.
  if (op < kNotes) {
    if (!has(3)) return stop();
    NoteOn(c, op);
    c.Tie = false;
    duration(u16(1));
    c.Pos += 3;
    return true;
  }
  switch (op) {
    case 'c':
      if (!has(3)) return stop();
      c.Rest = true;
      c.Tie = false;
      duration(u16(1));
      c.Pos += 3;
      return true;
    case 'd':
    case 'e':
    case 'n':
    case 't':
      if (!has(2)) return stop();
      if (op == 'd') c.Volume = u8(1);
      if (op == 'e') c.EnvelopeSpeed = u8(1);
      if (op == 'n') c.Detune = static_cast<int8_t>(u8(1));
      if (op == 't') c.OneShot = u8(1) == 1;
      c.Pos += 2;
      return true;
    case 'f':
      // Instrument numbers 0..111 are accepted. Numbers below 96 select a wave-table waveform, and
      // 96 onward select a WAV instrument slot.
      if (!has(2) || u8(1) >= kWavInstrumentBase + kWavInstruments) return stop();
      SetInstrument(c, u8(1));
      c.Pos += 2;
      return true;
    case 'g':
      if (!has(3)) return stop();
      Tempo = u16(1);
      c.Pos += 3;
      return true;
    case 'h': {
      // A second jump in one run means a loop without any timed command.
      if (!has(5) || ++jumps >= 2) return stop();
      const int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(u16(1)) |
                                                  static_cast<uint32_t>(u16(3)) << 16);
      // The 32-bit offset is relative to the start of this command: a jump at 10 with offset -10
      // goes back to 0.
      const int64_t target = at + offset;
      if (target < 0 || target >= size) return stop();
      c.Pos = static_cast<int32_t>(target);
      return true;
    }
    case 'i':
      c.Tie = true;
      c.Pos += 1;
      return true;
    case 'j':
      if (!has(5) || u8(1) >= kNotes || u8(2) >= kNotes) return stop();
      Slide(c, u8(1), u8(2));
      c.Tie = false;
      duration(u16(3));
      c.PortaDuration = 2 * u16(3);
      c.Pos += 5;
      return true;
    case 'k':
      if (!has(2) || u8(1) >= kEnvelopes) return stop();
      c.Envelope = u8(1);
      c.Pos += 2;
      return true;
    case 'l':
      c.Pos += 1;
      // Pos is advanced before waiting, so when released the channel resumes after this command.
      WaitChannel(ch);
      return true;
    case 'm':
    case 'o': {
      const int64_t end = textEnd(at + 1);
      if (end < 0) return stop();
      // Text commands are skipped up to and including their terminating zero.
      c.Pos = static_cast<int32_t>(end + 1);
      return true;
    }
    case 'p':
      c.Pos += 1;
      return true;
    case 'q':
      if (!has(34) || u8(1) >= kWaveforms) return stop();
      // Channels point into WaveTable instead of copying it, so the new wave takes effect at once
      // for every channel using that waveform.
      std::memcpy(WaveTable[u8(1)], t.data() + at + 2, kWaveLength);
      c.Pos += 34;
      return true;
    case 'r':
      if (!has(34) || u8(1) >= kEnvelopes) return stop();
      for (int j = 0; j < kEnvelopeSteps; ++j)
        EnvelopeTable[u8(1)][j] = std::min<uint8_t>(u8(2 + j), 15);
      c.Pos += 34;
      return true;
    case 's':
      if (!has(4)) return stop();
      c.LfoSync = static_cast<int8_t>(u8(1));
      // The speed byte is signed and shifted into the upper 16 bits of the LFO phase step.
      c.LfoSpeed = static_cast<int8_t>(u8(2)) * 65536;
      c.LfoDepth = static_cast<int8_t>(u8(3));
      c.Pos += 4;
      return true;
    case 'u': {
      const int64_t end = textEnd(at + 1);
      if (end < 0 || end + 2 > size) return stop();
      const int n = t[static_cast<size_t>(end + 1)];
      if (n < kWavInstrumentBase || n >= kWavInstrumentBase + kWavInstruments) return stop();
      const std::string file(reinterpret_cast<const char*>(t.data() + at + 1),
                             static_cast<size_t>(end - at - 1));
      // Pos moves past the name's zero and the instrument byte before loading, so the stream goes
      // on even when the load fails.
      c.Pos = static_cast<int32_t>(end + 2);
      LoadWavInstrument(file, n);
      return true;
    }
    default:  // 255, the end of the track, and every unknown command
      return stop();
  }
}

int32_t TEnveloper::MixChannel(TChannel& c, bool counted) {
  // EnvelopePos >> 11 maps the 16-bit position onto the 32 envelope steps.
  const int32_t amp = c.Rest ? 0 : EnvelopeTable[c.Envelope][c.EnvelopePos >> 11] * c.Volume;
  int32_t out = 0;
  if (amp > 0) {
    const uint32_t index = c.WaveBits > 0 ? c.Phase >> (32 - c.WaveBits) : 0;
    const int32_t s = c.Wave[index];
    // This centres the unsigned sample around 0. With amp 1500, s = 153 gives 112 - 93 = 19 and s
    // = 103 gives 75 - 93 = -18.
    out = s * amp / 2048 - amp / 16;
    if (!c.OneShot) {
      c.Phase += static_cast<uint32_t>(c.Increment);
    } else {
      // A one-shot wave stops on its last step.
      const int64_t p = static_cast<int32_t>(c.Phase);
      // The phase is held when it lies within two steps below its wrap to zero, so the index stays
      // at the end of the sample instead of starting over.
      if (!(-2 * int64_t{c.Increment} <= p && p < 0)) c.Phase += static_cast<uint32_t>(c.Increment);
    }
    if (c.LfoSpeed != 0) {
      const int64_t wobble =
          int64_t{c.Increment / 512} * SineTable()[c.LfoPhase >> 21] * c.LfoDepth / 256;
      c.Phase += static_cast<uint32_t>(wobble);
      if (counted) c.LfoPhase += static_cast<uint32_t>(c.LfoSpeed);
    }
  }
  // The position stops short of 65536, so the envelope holds its last step.
  if (counted && c.EnvelopePos + c.EnvelopeSpeed < 65536)
    c.EnvelopePos = static_cast<uint16_t>(c.EnvelopePos + c.EnvelopeSpeed);
  if (c.PortaDuration > 0) {
    // r is the clock left until NextEvent. Because a 'j' command makes PortaDuration equal to the
    // note's whole duration, the step moves linearly from PortaStart at r = PortaDuration to
    // PortaEnd at r = 0.
    const int64_t r = static_cast<int32_t>(static_cast<uint32_t>(c.NextEvent) - static_cast<uint32_t>(Clock));
    c.Increment = Add32(0, int64_t{c.PortaEnd / c.PortaDuration} * (c.PortaDuration - r) +
                               int64_t{c.PortaStart / c.PortaDuration} * r);
  }
  return out;
}

uint8_t TEnveloper::NextNoise() {
  // xorshift32: cheap, and the same on every machine.
  noiseState_ ^= noiseState_ << 13;
  noiseState_ ^= noiseState_ >> 17;
  noiseState_ ^= noiseState_ << 5;
  // Noise bytes lie in 90..167, around the silence level.
  return static_cast<uint8_t>(90 + noiseState_ % 78);
}

void TEnveloper::MixEffectsInto(int32_t& mix) {
  for (TEffect& e : Effects) {
    if (e.Remaining <= 0) continue;
    // Volume 128 adds the sample at full size, while 64 halves its distance from 128.
    mix += (e.Data[0] - 128) * e.Volume / 128;
    --e.Remaining;
    ++e.Data;
  }
}

void TEnveloper::Fill() {
  if (!Opened) return;
  const int64_t position = device_->Position();
  // The device position counts samples played; taken modulo the ring, it marks where playback is
  // now.
  PlayPos = static_cast<int32_t>(position % BufferLen);
  if (JustOpened) {
    // Right after opening, writing starts one sample behind the play position, so every sample of
    // the ring but one is generated.
    WritePos = (PlayPos + BufferLen - 1) % BufferLen;
    JustOpened = false;
  } else {
    WritePos = FillEnd;
  }
  device_->Lock();
  int n = 0;
  while (WritePos != PlayPos) {
    const bool counted = (++n & 1) == 0;  // the envelope and vibrato move every second sample
    int32_t mix = 128;
    for (int ch = 0; ch < kChannels; ++ch) {
      TChannel& c = Channels[ch];
      // A channel without a stream is forced to stopped before mixing.
      if (!c.Track) StopChannel(ch);
      if (c.State != 0) continue;
      mix += MixChannel(c, counted);
      RunCommands(ch);
    }
    // The clock rises by Tempo/120 per sample, with the remainder carried in ClockFraction. Tempo
    // 60 advances it by 1 every second sample, and Tempo 240 by 2 each sample.
    Clock = Add32(Clock, (ClockFraction + Tempo) / 120 - ClockFraction / 120);
    ClockFraction += Tempo;
    MixEffectsInto(mix);
    Samples[WritePos] = static_cast<uint8_t>(std::clamp(mix, 0, 255));
    // The noise waveform gets one new byte per sample, cycling through its 32 entries.
    WaveTable[kNoiseWaveform][noiseIndex_] = NextNoise();
    noiseIndex_ = (noiseIndex_ + 1) % kWaveLength;
    WritePos = (WritePos + 1) % BufferLen;
  }
  // Dropping whole multiples of 120 keeps the fraction small without changing later clock steps.
  ClockFraction %= 120;
  // The next Fill starts where this one stopped.
  FillEnd = PlayPos;
  device_->Unlock();
}

void TEnveloper::PlayEffect(const uint8_t* data, int32_t length, int32_t volume) {
  // Slots 1 onward are searched for a free one. When all are busy, the last slot is taken over and
  // its effect is cut off.
  int slot = kEffectSlots - 1;
  for (int i = 1; i < kEffectSlots; ++i) {
    if (Effects[i].Remaining == 0) {
      slot = i;
      break;
    }
  }
  TEffect& e = Effects[slot];
  e.Data = data;
  e.Remaining = std::max(length, 0);
  // Beyond this a single sample is clipped anyway; the limit keeps the product in range.
  e.Volume = std::clamp(volume, -65536, 65536);
  // Without an open device, the effect waits in its slot and is mixed in by fills after opening.
  if (!Opened) return;
  // The effect is written straight into the part of the ring already generated, starting Delay
  // samples after the play position. Whatever does not fit before FillEnd is mixed in by later
  // fills through MixEffectsInto.
  int32_t pos = static_cast<int32_t>((device_->Position() + Delay) % BufferLen);
  const int32_t end = FillEnd % BufferLen;
  device_->Lock();
  while (e.Remaining > 0 && pos != end) {
    const int32_t v = Samples[pos] + (e.Data[0] - 128) * e.Volume / 128;
    Samples[pos] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    --e.Remaining;
    ++e.Data;
    pos = (pos + 1) % BufferLen;
  }
  device_->Unlock();
}

void TEnveloper::ForgetEffects(const uint8_t* begin, const uint8_t* end) {
  for (TEffect& e : Effects)
    if (e.Remaining > 0 && e.Data >= begin && e.Data < end) e.Remaining = 0;
}

void TEnveloper::LoadWavInstrument(const std::string& file, int n) {
  if (n < kWavInstrumentBase || n >= kWavInstrumentBase + kWavInstruments) return;
  std::string path = file;
  // A name that is not found as given is tried inside the program directory.
  if (!platform::FileExists(path)) {
    path = programDir_ + "\\" + file;
    if (!platform::FileExists(path)) return;
  }
  // Channels on instrument n go back to waveform 0 before loading, even if the load then fails.
  for (TChannel& c : Channels)
    if (c.Instrument == n) SetInstrument(c, 0);
  TWavLoader loaded(platform::ToPosixPath(path));
  if (loaded.Failed()) return;
  std::unique_ptr<TWavLoader>& slot = WavInstruments[n - kWavInstrumentBase];
  if (slot) {
    // A channel may still play the old samples under another instrument number.
    const uint8_t* begin = slot->Data();
    const uint8_t* end = begin + slot->Length;
    for (TChannel& c : Channels)
      if (c.Wave >= begin && c.Wave < end) SetInstrument(c, 0);
  }
  // The slot is replaced, which frees the old samples, only after every channel reading them has
  // been moved to waveform 0.
  slot = TWavLoader::CreatePadded(loaded);
}

}  // namespace belno::sound
