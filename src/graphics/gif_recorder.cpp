/*
 * Records a clip of frames into an animated GIF on a worker thread. Offer copies the client part
 * of a picture into a frame of the clip's fixed size and queues it. Work takes queued frames and
 * keeps only the rectangle that differs from the frame kept before, within a pixel budget. After
 * Finish, the worker drains the queue and encodes: it builds a palette of up to 256 colours from
 * the kept pixels and writes each kept rectangle as an image over the previous one. The queue, the
 * finish flag, the end time, the error and the done flag are shared under mutex_.
 */
#include "graphics/gif_recorder.h"

#include <gif_lib.h>


#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/atomic_file.h"

namespace belno::graphics {
namespace {

int Red(uint32_t c) { return (c >> 16) & 0xFF; }
int Green(uint32_t c) { return (c >> 8) & 0xFF; }
int Blue(uint32_t c) { return c & 0xFF; }
// Index 0, 1 or 2 selects red, green or blue; Measure and the median cut pick channels by this
// number.
int Channel(uint32_t c, int ch) { return ch == 0 ? Red(c) : ch == 1 ? Green(c) : Blue(c); }

using Entry = std::pair<uint32_t, uint64_t>;

// One box of the median cut: a range of the entries.
struct Box {
  // The box covers the entries from begin to end; boxes are disjoint ranges that together cover
  // the whole entry vector.
  size_t begin, end;
  int widest = 0;  // the channel with the largest spread
  int spread = 0;
};

Box Measure(const std::vector<Entry>& e, size_t begin, size_t end) {
  // Starting lo at 255 and hi at 0 means an empty range leaves every difference negative, so its
  // spread stays 0.
  int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
  for (size_t i = begin; i < end; ++i)
    for (int ch = 0; ch < 3; ++ch) {
      lo[ch] = std::min(lo[ch], Channel(e[i].first, ch));
      hi[ch] = std::max(hi[ch], Channel(e[i].first, ch));
    }
  Box b{begin, end};
  for (int ch = 0; ch < 3; ++ch)
    if (hi[ch] - lo[ch] > b.spread) {
      b.spread = hi[ch] - lo[ch];
      b.widest = ch;
    }
  return b;
}

// giflib's writer: the bytes go to the recorder's file; a short count is a failed write.
int PutBytes(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* file = static_cast<platform::TAtomicFile*>(gif->UserData);
  // giflib takes a count smaller than n as a failed write.
  return file->Write(bytes, static_cast<size_t>(n)) ? n : 0;
}

// Rounds a time to whole centiseconds.
int64_t Centis(double ms) { return static_cast<int64_t>(std::llround(ms / 10.0)); }

}  // namespace

// Entries are a colour and its pixel count. With 256 or fewer distinct colours they become the
// palette as they are, so every pixel maps to itself exactly.
TGifPalette::TGifPalette(const std::vector<Entry>& histogram) {
  if (histogram.size() <= 256) {
    for (const Entry& e : histogram) colours_.push_back(e.first);
  } else {
    // Median cut: split the box with the widest spread at its weighted median until
    // there are 256 boxes; each box's colour is the weighted mean of its colours.
    std::vector<Entry> e = histogram;
    std::vector<Box> boxes{Measure(e, 0, e.size())};
    while (boxes.size() < 256) {
      auto it = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
        return a.spread < b.spread;
      });
      // A largest spread of 0 means every box holds a single colour, so no split can help; the
      // palette then has fewer than 256 entries.
      if (it->spread == 0) break;
      const Box box = *it;
      std::sort(e.begin() + box.begin, e.begin() + box.end, [&](const Entry& a, const Entry& b) {
        return Channel(a.first, box.widest) < Channel(b.first, box.widest);
      });
      uint64_t total = 0, seen = 0;
      for (size_t i = box.begin; i < box.end; ++i) total += e[i].second;
      // The cut goes after the first entry at which the weight seen so far reaches half the box's
      // total. It never goes past end-1, so both halves keep an entry. With weights 1, 1, 5, 1
      // (total 8), the third entry makes seen 7, and 14 >= 8, so cut is begin+3.
      size_t cut = box.begin + 1;
      for (size_t i = box.begin; i + 1 < box.end; ++i) {
        seen += e[i].second;
        cut = i + 1;
        if (seen * 2 >= total) break;
      }
      *it = Measure(e, box.begin, cut);
      boxes.push_back(Measure(e, cut, box.end));
    }
    for (const Box& b : boxes) {
      double r = 0, g = 0, bl = 0, n = 0;
      for (size_t i = b.begin; i < b.end; ++i) {
        const double w = static_cast<double>(e[i].second) + 1e-9;
        r += Red(e[i].first) * w;
        g += Green(e[i].first) * w;
        bl += Blue(e[i].first) * w;
        n += w;
      }
      colours_.push_back((static_cast<uint32_t>(std::lround(r / n)) << 16) |
                         (static_cast<uint32_t>(std::lround(g / n)) << 8) |
                         static_cast<uint32_t>(std::lround(bl / n)));
    }
  }
  // An empty histogram still leaves one colour (black), so Index always has an entry to return.
  if (colours_.empty()) colours_.push_back(0);
}

uint8_t TGifPalette::Index(uint32_t raw) {
  raw &= 0xFFFFFF;
  // Each distinct colour is searched once and later lookups come from nearest_; Encode calls this
  // for every kept pixel.
  auto found = nearest_.find(raw);
  if (found != nearest_.end()) return found->second;
  int best = 0;
  // 1 << 30 exceeds the largest possible squared distance, 3 * 255 * 255 = 195075, so the first
  // colour always replaces it. Ties keep the earlier colour.
  int bestDistance = 1 << 30;
  for (size_t i = 0; i < colours_.size(); ++i) {
    const int dr = Red(raw) - Red(colours_[i]), dg = Green(raw) - Green(colours_[i]),
              db = Blue(raw) - Blue(colours_[i]);
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  nearest_.emplace(raw, static_cast<uint8_t>(best));
  return static_cast<uint8_t>(best);
}

// Sizes are clamped to 1..65535 because GIF sizes are 16-bit fields. The worker starts here and
// waits for a frame or for Finish.
TGifRecorder::TGifRecorder(std::string posixPath, int32_t width, int32_t height)
    : path_(std::move(posixPath)),
      width_(std::clamp(width, 1, 65535)),
      height_(std::clamp(height, 1, 65535)),
      worker_([this] { Work(); }) {}

TGifRecorder::~TGifRecorder() {
  std::string ignored;
  // This finishes with the last kept frame's time, which ends the last frame's delay there. It
  // does nothing if Finish was already called. The join then waits for the encoding, and its error
  // is dropped.
  Finish(lastKeptMs_);
  Wait(ignored);
}

void TGifRecorder::Offer(const TSurface& picture, TRect client, double timeMs) {
  // Frames are taken at most once per kMinFrameMs after the last kept one, and none are taken
  // after Finish.
  if (finishing_ || timeMs - lastKeptMs_ < kMinFrameMs) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.size() >= kMaxQueuedFrames) return;
  }
  // A full queue returns above before lastKeptMs_ moves, so the next offer is measured against the
  // older time.
  lastKeptMs_ = timeMs;
  Frame frame;
  frame.timeMs = timeMs;
  // Every frame is width_ by height_; pixels the client rectangle does not cover stay 0.
  frame.pixels.assign(static_cast<size_t>(width_) * height_, 0);
  // The client rectangle, clipped to the picture and to the clip's size.
  const int32_t left = std::max(client.Left, 0), top = std::max(client.Top, 0);
  // For example, client 0,0 to 800,600 on an 800x600 picture with a 640x480 clip copies 640 by
  // 480. A negative w or h copies nothing.
  const int32_t w = static_cast<int32_t>(
      std::min<int64_t>({client.Right - int64_t{left}, picture.Width() - int64_t{left}, width_}));
  const int32_t h = static_cast<int32_t>(
      std::min<int64_t>({client.Bottom - int64_t{top}, picture.Height() - int64_t{top}, height_}));
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* src = picture.Row(top + y) + left;
    std::transform(src, src + std::max(w, 0), frame.pixels.begin() + size_t(y) * width_,
                   [](uint32_t p) { return p & 0xFFFFFF; });
  }
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(frame));
  wake_.notify_one();
}

void TGifRecorder::Finish(double endMs) {
  if (finishing_) return;
  // finishing_ makes a second Finish, including the destructor's, a no-op and stops Offer at once.
  // finished_ is set together with endMs_ under the lock, so by the time the worker sees it,
  // Encode can read the end time.
  finishing_ = true;
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = true;
  endMs_ = endMs;
  wake_.notify_one();
}

bool TGifRecorder::Done() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // done_ becomes true only after encoding, so polling Done tells whether Wait would still block.
  return done_;
}

bool TGifRecorder::Wait(std::string& error) {
  // Joining makes error_ readable here without the lock. A later Wait finds the thread no longer
  // joinable and returns the same error.
  if (worker_.joinable()) worker_.join();
  error = error_;
  return error_.empty();
}

void TGifRecorder::Work() {
  for (;;) {
    Frame frame;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The loop breaks only on an empty queue, so frames still queued at Finish are all kept
      // before encoding.
      wake_.wait(lock, [this] { return !queue_.empty() || finished_; });
      if (queue_.empty()) break;  // finished and drained
      frame = std::move(queue_.front());
      queue_.pop_front();
    }
    // Keep runs outside the lock, so Offer can queue frames while one is being compared.
    Keep(std::move(frame));
  }
  std::string error;
  Encode(error);
  std::lock_guard<std::mutex> lock(mutex_);
  error_ = error;
  done_ = true;
}

// Stores the rectangle of `frame` that differs from the frame before.
void TGifRecorder::Keep(Frame frame) {
  // Once the budget has been exceeded, every later frame is dropped, so the clip ends at the last
  // frame that fit.
  if (full_) return;
  // Starting inverted (Left at the width, Right at 0) lets the min and max below grow the
  // rectangle from the first differing row.
  TRect changed{width_, height_, 0, 0};
  if (previous_.empty()) {
    changed = TRect{0, 0, width_, height_};
  } else {
    for (int32_t y = 0; y < height_; ++y) {
      const uint32_t* a = frame.pixels.data() + size_t(y) * width_;
      const uint32_t* b = previous_.data() + size_t(y) * width_;
      // A row that differs has a pixel where each scan stops, so neither loop below runs past the
      // row.
      if (std::equal(a, a + width_, b)) continue;
      int32_t l = 0, r = width_;
      while (a[l] == b[l]) ++l;
      while (a[r - 1] == b[r - 1]) --r;
      changed.Left = std::min(changed.Left, l);
      changed.Right = std::max(changed.Right, r);
      changed.Top = std::min(changed.Top, y);
      // Rows come in order, so the last differing row sets Bottom.
      changed.Bottom = y + 1;
    }
    // An unchanged frame is not stored; the frame before stays on screen longer, because delays
    // run to the next stored frame's time.
    if (changed.Right <= changed.Left) return;  // the previous frame shows on
  }
  const size_t area = static_cast<size_t>(changed.Width() * changed.Height());
  if (storedPixels_ + area > kMaxStoredPixels) {
    full_ = true;  // the clip ends here; what was kept is still written
    return;
  }
  Stored s;
  s.rect = changed;
  s.timeMs = frame.timeMs;
  s.pixels.reserve(area);
  for (int32_t y = changed.Top; y < changed.Bottom; ++y) {
    // Stored pixels are packed rows of the rectangle's width, the layout Encode reads back.
    const uint32_t* row = frame.pixels.data() + size_t(y) * width_;
    s.pixels.insert(s.pixels.end(), row + changed.Left, row + changed.Right);
  }
  storedPixels_ += area;
  stored_.push_back(std::move(s));
  // previous_ changes only when a frame is stored, so comparisons are always against what the GIF
  // shows at that point.
  previous_ = std::move(frame.pixels);
}

bool TGifRecorder::Encode(std::string& error) {
  if (stored_.empty()) {
    error = path_ + ": no frame was recorded";
    return false;
  }
  // Every kept pixel is counted, so colours covering more of the clip weigh more in the median
  // cut. The map is cleared once the palette exists.
  std::unordered_map<uint32_t, uint64_t> counts;
  for (const Stored& s : stored_)
    for (uint32_t p : s.pixels) ++counts[p];
  TGifPalette palette(std::vector<Entry>(counts.begin(), counts.end()));
  counts.clear();

  int code = 0;
  // Written beside the target and renamed over it when complete: a failed write (a full
  // disk) leaves the file that was there.
  platform::TAtomicFile file;
  if (!file.Open(path_, error)) return false;
  // PutBytes receives &file as its user data.
  GifFileType* gif = EGifOpen(&file, &PutBytes, &code);
  if (!gif) {
    error = path_ + ": " + GifErrorString(code);
    return false;
  }
  // A failed write says what the system said; giflib's own text says only that it failed.
  auto fail = [&](const char* what) {
    // The error code is read before EGifCloseFile frees gif.
    const int gifError = gif->Error;
    EGifCloseFile(gif, &code);
    if (file.Error() != 0) return file.Commit(error);  // false: the system's reason
    file.Abandon();
    error = path_ + ": " + what + ": " + GifErrorString(gifError);
    return false;
  };
  // Unused palette slots stay black; the map always has 256 entries, which matches the 8 bits
  // given to the screen descriptor.
  GifColorType colours[256] = {};
  const std::vector<uint32_t>& used = palette.Colours();
  for (size_t i = 0; i < used.size(); ++i)
    colours[i] = GifColorType{static_cast<GifByteType>(Red(used[i])),
                              static_cast<GifByteType>(Green(used[i])),
                              static_cast<GifByteType>(Blue(used[i]))};
  ColorMapObject* map = GifMakeMapObject(256, colours);
  if (!map) return fail("out of memory");
  // The graphics control and application extensions written below need the GIF89a version.
  EGifSetGifVersion(gif, true);
  const int put = EGifPutScreenDesc(gif, width_, height_, 8, 0, map);
  GifFreeMapObject(map);
  if (put != GIF_OK) return fail("writing failed");
  // Loop for ever.
  static const GifByteType kNetscape[] = "NETSCAPE2.0";
  static const GifByteType kLoop[] = {1, 0, 0};
  // Only 11 bytes of kNetscape are written, which leaves out the array's terminating zero.
  if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      EGifPutExtensionBlock(gif, 11, kNetscape) != GIF_OK ||
      EGifPutExtensionBlock(gif, 3, kLoop) != GIF_OK || EGifPutExtensionTrailer(gif) != GIF_OK)
    return fail("writing failed");

  const double startMs = stored_.front().timeMs;
  std::vector<GifPixelType> line;
  for (size_t i = 0; i < stored_.size(); ++i) {
    const Stored& s = stored_[i];
    const double nextMs = i + 1 < stored_.size() ? stored_[i + 1].timeMs : endMs_;
    // Delays are differences of rounded times from the first frame, so rounding errors never add
    // up. Frames at 0, 15 and 30 ms with the end at 30 round to 0, 2 and 3, giving delays of 2, 1
    // and 0 centiseconds. The max stops an end time earlier than the frame from giving a negative
    // delay.
    const int64_t delay = Centis(std::max(nextMs, s.timeMs) - startMs) - Centis(s.timeMs - startMs);
    GraphicsControlBlock gcb{};
    // DISPOSE_DO_NOT leaves each image on screen, so a rectangle drawn at its position over the
    // earlier ones rebuilds the whole frame.
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = static_cast<int>(std::clamp<int64_t>(delay, 0, 65535));
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    const size_t len = EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext) != GIF_OK)
      return fail("writing failed");
    const int w = static_cast<int>(s.rect.Width()), h = static_cast<int>(s.rect.Height());
    // No local colour map and no interlacing are given, so every image uses the global palette.
    if (EGifPutImageDesc(gif, s.rect.Left, s.rect.Top, w, h, false, nullptr) != GIF_OK)
      return fail("writing failed");
    line.resize(w);
    for (int y = 0; y < h; ++y) {
      const uint32_t* row = s.pixels.data() + size_t(y) * w;
      for (int x = 0; x < w; ++x) line[x] = palette.Index(row[x]);
      if (EGifPutLine(gif, line.data(), w) != GIF_OK) return fail("writing failed");
    }
  }
  // The kept pixels are released before the close, which may still write.
  stored_.clear();
  if (EGifCloseFile(gif, &code) != GIF_OK && file.Error() == 0) {
    file.Abandon();  // only giflib saw a failure: the bytes written are not the whole clip
    error = path_ + ": " + GifErrorString(code);
    return false;
  }
  return file.Commit(error);  // false with the system's reason when a write failed
}

}  // namespace belno::graphics
