// Records the game picture as an animated GIF.
//
// The game thread hands over a copy of the picture each frame it keeps (every
// second 17 ms frame: a clip at 29.4 frames a second, which every viewer plays at its
// real speed, where delays of one centisecond are slowed down to ten by many). A
// thread of the recorder's own compares each frame with the previous one and keeps
// only the rectangle that changed; a frame that changed nothing lengthens the one
// before. When the clip ends the same thread picks one palette of at most 256 colours
// for the whole clip (the exact colours when there are that few, else a median cut),
// and writes the file with giflib. The game never waits for any of it.
//
// Each frame's delay is the difference of its start and the next frame's start, both
// rounded to centiseconds, so the clip's total delay is its real length within one
// centisecond however the frames fall.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "graphics/surface.h"

namespace belno::graphics {

class TGifRecorder {
 public:
  // Frames closer than this to the last kept one are skipped.
  static constexpr double kMinFrameMs = 33.0;
  // The clip stops taking frames when its stored pixels would pass this.
  static constexpr size_t kMaxStoredPixels = size_t{128} * 1024 * 1024;
  // Frames waiting for the recorder's thread; a frame offered while this many wait is
  // skipped (the one before shows longer, so the clip still keeps real time).
  static constexpr size_t kMaxQueuedFrames = 32;

  TGifRecorder(std::string posixPath, int32_t width, int32_t height);
  ~TGifRecorder();  // finishes and waits for the file
  TGifRecorder(const TGifRecorder&) = delete;
  TGifRecorder& operator=(const TGifRecorder&) = delete;

  // Offers the picture shown from `timeMs` on; copies `client` of it when the frame is
  // kept (the top-left of `client` lands at (0, 0), the clip's size is fixed).
  void Offer(const TSurface& picture, TRect client, double timeMs);
  // Ends the clip at `endMs` (when the last frame stops showing); the file is written
  // in the background. Later offers are ignored.
  void Finish(double endMs);
  // True once the file is written or failed (after Finish).
  bool Done() const;
  // Waits for the file; false with `error` when it could not be written.
  bool Wait(std::string& error);

  const std::string& Path() const { return path_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

 private:
  struct Frame {
    std::vector<uint32_t> pixels;  // the whole picture, width_ x height_
    double timeMs = 0;
  };
  struct Stored {
    TRect rect;                   // the changed rectangle
    std::vector<uint32_t> pixels; // its pixels, row by row
    double timeMs = 0;
  };

  void Work();
  void Keep(Frame frame);
  bool Encode(std::string& error);

  const std::string path_;
  const int32_t width_, height_;
  double lastKeptMs_ = -1e18;
  bool finishing_ = false;  // game thread's view

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Frame> queue_;
  bool finished_ = false;  // Finish was called
  bool done_ = false;      // the file is written or failed
  double endMs_ = 0;
  std::string error_;

  // Worker-only state.
  std::vector<uint32_t> previous_;
  std::vector<Stored> stored_;
  size_t storedPixels_ = 0;
  bool full_ = false;

  std::thread worker_;
};

// The palette of a clip: at most 256 raw 0x00RRGGBB colours chosen for `colours`
// (each with how many pixels have it), and the nearest entry for any colour.
class TGifPalette {
 public:
  // `histogram` pairs a colour with its pixel count.
  explicit TGifPalette(const std::vector<std::pair<uint32_t, uint64_t>>& histogram);
  const std::vector<uint32_t>& Colours() const { return colours_; }
  uint8_t Index(uint32_t raw);

 private:
  std::vector<uint32_t> colours_;
  std::unordered_map<uint32_t, uint8_t> nearest_;
};

}  // namespace belno::graphics
