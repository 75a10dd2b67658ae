/*
 * Cuts sprite sheets into patterns and numbers the patterns across a list of sheets. On a sheet,
 * each pattern is outlined by a rectangular frame of pixels that differ from the top-left
 * (background) pixel; the frame's corner colour becomes that pattern's transparent key. TPatCache
 * owns one cut sheet per case-folded path, reloads it when the file's age changes, and updates
 * entries in place. TPatternList keeps raw pointers to cached sheets in order, and maps a global
 * pattern number to a sheet and an index within it. PatternHooks supplies the optional console,
 * keep-alive and message-box callbacks.
 */
#include "graphics/patterns.h"

#include <chrono>
#include <cstdlib>

#include "graphics/image_loader.h"
#include "platform/file_age.h"
#include "platform/sjis.h"

namespace belno::graphics {

int32_t PatternBase = 0;

TPatternHooks& PatternHooks() {
  static TPatternHooks hooks;
  return hooks;
}

namespace {

// Two colours differ when their red, green and blue bytes differ by more than 32 in sum.
bool Differs(uint32_t a, uint32_t b) {
  // For example, 0x102030 and 0x203040 differ by 16 + 16 + 16 = 48, so they differ; a total of
  // exactly 32 counts as the same colour.
  const int dr = std::abs(int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF));
  const int dg = std::abs(int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF));
  const int db = std::abs(int(a & 0xFF) - int(b & 0xFF));
  return dr + dg + db > 32;
}

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

class TCutter {
 public:
  // The cutter holds references to the sheet and the console callback, so it must not outlive
  // them; CutPatterns uses it only as a local.
  TCutter(const TSurface& sheet, const std::function<void(const std::string&)>& console)
      : sheet_(sheet), console_(console), w_(sheet.Width()), h_(sheet.Height()),
        bg_(sheet.Pixel(0, 0)) {}

  // The first found pattern whose region (frame, one column right, one row below) holds
  // (x, y); nullptr when none does.
  const TPatElem* RegionAt(int32_t x, int32_t y) const {
    // A linear search over every pattern found so far, run for each non-background pixel outside
    // known regions.
    for (const TPatElem& e : found_)
      if (e.Left - 1 <= x && x <= e.Right + 1 && e.Top - 1 <= y && y <= e.Bottom + 1) return &e;
    return nullptr;
  }

  // Tries a frame whose top-left corner is (x, y); false when it cannot be closed.
  bool TryFrame(int32_t x0, int32_t y0) {
    int32_t x = x0;
    while (Differs(At(x, y0), bg_) && x < w_ - 1) ++x;
    if (x == w_ - 1) return false;
    const int32_t xr = x - 1;
    int32_t y = y0;
    // This follows the right edge down. A non-background pixel just right of it means the edge
    // goes on, so this is not a frame corner.
    while (Differs(At(xr, y), bg_) && y < h_ - 1) {
      if (Differs(At(xr + 1, y), bg_)) return false;
      ++y;
    }
    const int32_t yb = y - 1;
    // Interior size, with the frame lines excluded. Example: a top edge from x0 = 10 to 20 gives
    // xr = 20 and w = 9, stored as Left 11 and Right 20. Right and Bottom thus sit on the frame
    // line and are exclusive.
    const int32_t w = xr - x0 - 1, h = yb - y0 - 1;
    if (w < 1 || h < 1) {
      Print("(" + std::to_string(x0) + "," + std::to_string(y0) + ")-(" + std::to_string(w) +
            "," + std::to_string(h) + ")");
      return false;
    }
    // The pattern's transparent key is the colour of the frame's top-left corner.
    found_.push_back(TPatElem{x0 + 1, y0 + 1, xr, yb, sheet_.Pixel(x0, y0)});
    return true;
  }

  std::vector<TPatElem> Run(const std::function<void()>& keepAlive) {
    double rowStart = NowMs();
    for (int32_t y = 0; y < h_; ++y) {
      const double now = NowMs();
      // rowStart is reset on every row, so this measures one row alone; keepAlive runs only after
      // a single row that took more than 100 ms.
      if (now - rowStart > 100) {
        if (keepAlive) keepAlive();
      }
      rowStart = now;
      for (int32_t x = 0; x < w_; ++x) {
        if (!Differs(At(x, y), bg_)) continue;
        if (const TPatElem* e = RegionAt(x, y)) {
          // Continue after the region. In the row just below the frame the column
          // right of it lies in the region too, so the scan must go past it.
          x = std::max(x, e->Right + 1);
          continue;
        }
        if (!TryFrame(x, y)) {
          // One unclosable frame throws away every pattern found so far. The whole sheet becomes a
          // single pattern of (w_ - 1) x (h_ - 1).
          Print("fail to q");
          return {TPatElem{1, 1, w_, h_, sheet_.Pixel(0, 0)}};
        }
      }
    }
    return std::move(found_);
  }

 private:
  uint32_t At(int32_t x, int32_t y) const { return sheet_.Row(y)[x]; }
  void Print(const std::string& line) const {
    if (console_) console_(line);
  }

  const TSurface& sheet_;
  const std::function<void(const std::string&)>& console_;
  const int32_t w_, h_;
  const uint32_t bg_;
  std::vector<TPatElem> found_;
};

std::string CacheKey(const std::string& path) {
  // Paths that differ only in letter case share one cache entry.
  return platform::SjisLower(path);
}

}  // namespace

std::vector<TPatElem> CutPatterns(const TSurface& sheet,
                                  const std::function<void(const std::string&)>& console,
                                  const std::function<void()>& keepAlive) {
  // An empty sheet yields no patterns, and the cutter is never built.
  if (sheet.Empty()) return {};
  TCutter cutter(sheet, console);
  return cutter.Run(keepAlive);
}

void TPatCache::Expire(const std::string& path) {
  auto it = sheets_.find(CacheKey(path));
  // The next MakeAllSpPats for this path will no longer match the stored age, so it loads and cuts
  // the sheet again.
  if (it != sheets_.end()) it->second->FileAge = -2;  // no file has this age
}

TPatRects* TPatCache::MakeAllSpPats(const std::string& path) {
  const std::string key = CacheKey(path);
  const int32_t age = platform::FileAge(path);
  auto it = sheets_.find(key);
  if (it != sheets_.end()) {
    // The same age means the file is unchanged, so the cut sheet is reused without reading it.
    if (it->second->FileAge == age) return it->second.get();
    // The sheet stays referenced by the pattern list until the list is rebuilt, so the
    // object is kept and cut again in place.
  }
  auto sheet = std::make_unique<TPatRects>();
  LoadImageFile(path, sheet->Surface);  // raises before anything is cached
  sheet->FileAge = age;
  sheet->Elems = CutPatterns(sheet->Surface, PatternHooks().console, PatternHooks().keepAlive);
  ++cuts_;
  if (it != sheets_.end()) {
    *it->second = std::move(*sheet);
    return it->second.get();
  }
  TPatRects* made = sheet.get();
  sheets_.emplace(key, std::move(sheet));
  return made;
}

bool TPatternList::Locate(int32_t n, int32_t& s, int32_t& i) const {
  s = -1;
  i = -1;
  if (n < 0) return false;
  int32_t base = 0;
  for (size_t k = 0; k < sheets_.size(); ++k) {
    const int32_t size = static_cast<int32_t>(sheets_[k]->Elems.size());
    // Patterns are numbered across sheets in list order. With sheets of 10 and 5 patterns, n = 12
    // gives s = 1 and i = 2, and n = 15 returns false.
    if (n < base + size) {
      s = static_cast<int32_t>(k);
      i = n - base;
      if (s > 200 && PatternHooks().messageBox) PatternHooks().messageBox(std::to_string(s) + "??");
      return true;
    }
    base += size;
  }
  return false;
}

int32_t TPatternList::TotalCount() const {
  int64_t total = 0;
  for (const TPatRects* sheet : sheets_) total += static_cast<int64_t>(sheet->Elems.size());
  // The total is summed in 64 bits and capped at INT32_MAX.
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

void TPatternList::PatternSize(int32_t n, int32_t& w, int32_t& h) const {
  int32_t s, i;
  w = h = 0;
  if (!Locate(n, s, i)) return;
  const TPatElem& e = sheets_[s]->Elems[i];
  // Right and Bottom are exclusive, so the difference is the interior size.
  w = e.Right - e.Left;
  h = e.Bottom - e.Top;
}

void TPatternList::TruncateFrom(int32_t n) {
  int32_t s, i;
  if (!Locate(n, s, i)) return;
  // Whole sheets are dropped, starting with the one that holds n. With sheets of 10 and 5
  // patterns, TruncateFrom(12) leaves 10 patterns, not 12. generation_ changes only when something
  // was dropped.
  sheets_.resize(static_cast<size_t>(s));
  ++generation_;
}

void TPatternList::AddPatternSet(const std::string& path) {
  // The cache owns the sheet; the list keeps only its pointer. A failed load raises before
  // anything is added.
  AddSheet(PatCache().MakeAllSpPats(path));
}

void TPatternList::AddSheet(TPatRects* sheet) {
  if (sheet) sheets_.push_back(sheet);
}

void TPatternList::UseKey(TPatRects& sheet, uint32_t key) {
  if (sheet.CurrentKey == key) return;
  // The key is written into the sheet's shared surface, so it holds for every user of that sheet
  // until another pattern with a different key is found. CurrentKey avoids rewriting an unchanged
  // key.
  sheet.Surface.TransparentColor = key;
  sheet.CurrentKey = key;
}

TPatRects* TPatternList::Find(int32_t n, const TPatElem*& elem) const {
  int32_t s, i;
  elem = nullptr;
  if (!Locate(n, s, i)) return nullptr;
  TPatRects* sheet = sheets_[s];
  elem = &sheet->Elems[i];
  // Although Find is const, it changes the sheet's transparent colour to this pattern's key.
  UseKey(*sheet, elem->TransparentKey);
  return sheet;
}

TPatCache& PatCache() {
  // The cache is created with new and never deleted, so sheet pointers stay valid for the rest of
  // the program.
  static auto* cache = new TPatCache();
  return *cache;
}

TPatternList& PatternList() {
  static TPatternList list;
  return list;
}

}  // namespace belno::graphics
