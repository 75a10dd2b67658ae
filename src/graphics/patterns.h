// Character patterns: sheets cut into framed pieces, numbered across all sheets.
//
// An artist draws each pattern on a sheet inside a one-pixel frame. Cutting finds
// the frames (only their top and right edges are walked), and every pattern of
// every sheet in the pattern list gets a number: sheet s's patterns follow those of
// sheets 0 .. s-1. Cut sheets are cached by path and file age for the life of the
// process, so rebuilding the list cuts only files that changed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/surface.h"

namespace belno::graphics {

struct TPatElem {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // right and bottom exclusive
  uint32_t TransparentKey = 0;  // the raw pixel of the frame's top-left corner
};

// One cut sheet.
struct TPatRects {
  std::vector<TPatElem> Elems;
  int64_t CurrentKey = -2;  // the transparent value last given to Surface
  TSurface Surface;
  int32_t FileAge = -1;
};

// Cuts `sheet` into patterns. `console` receives the lines cutting prints (degenerate
// frames, "fail to q"); `keepAlive` runs before a row when more than 100 ms passed
// since the previous row began.
std::vector<TPatElem> CutPatterns(const TSurface& sheet,
                                  const std::function<void(const std::string&)>& console,
                                  const std::function<void()>& keepAlive = nullptr);

// The sheets cut so far, by path (letter case ignored).
class TPatCache {
 public:
  // The sheet for `path`, cut when the cache has none of the file's present age.
  // Raises EImageError when the file cannot be loaded (nothing is cached then).
  TPatRects* MakeAllSpPats(const std::string& path);
  // The next MakeAllSpPats of `path` cuts the sheet again even when its file age (of
  // two-second resolution) looks the same: a watched sheet saved twice in a row.
  void Expire(const std::string& path);
  size_t Size() const { return sheets_.size(); }
  int CutCount() const { return cuts_; }  // sheets cut so far (tests)

 private:
  std::map<std::string, std::unique_ptr<TPatRects>> sheets_;
  int cuts_ = 0;
};

// The numbering of all patterns: references to cached sheets, in order.
class TPatternList {
 public:
  // Sheet and index of pattern n; false (s = i = -1) when n is out of range.
  bool Locate(int32_t n, int32_t& s, int32_t& i) const;
  int32_t TotalCount() const;
  // Width and height of pattern n; (0, 0) when it does not exist.
  void PatternSize(int32_t n, int32_t& w, int32_t& h) const;
  // Drops the sheet holding pattern n and every sheet after it.
  void TruncateFrom(int32_t n);
  void AddPatternSet(const std::string& path);
  void AddSheet(TPatRects* sheet);  // tests, and sheets made without a file
  static void UseKey(TPatRects& sheet, uint32_t key);

  // The pattern's sheet and element, or nullptr; sets the sheet's transparent key.
  TPatRects* Find(int32_t n, const TPatElem*& elem) const;

  size_t SheetCount() const { return sheets_.size(); }
  TPatRects* Sheet(size_t s) const { return sheets_[s]; }
  // Changes whenever sheets are dropped: a cpattern resource knows by it whether the
  // sheet it added is still in place.
  uint32_t Generation() const { return generation_; }

 private:
  std::vector<TPatRects*> sheets_;
  uint32_t generation_ = 0;
};

TPatCache& PatCache();
TPatternList& PatternList();

// TotalCount right after start-up added the kernel's sheets; the project's follow.
extern int32_t PatternBase;

// Where pattern cutting prints its console lines and the sheet box of Locate shows its
// message; set by the host (defaults print nothing).
struct TPatternHooks {
  std::function<void(const std::string&)> console;
  std::function<void(const std::string&)> messageBox;
  std::function<void()> keepAlive;  // the synthesizer's buffers while a large sheet is cut
};
TPatternHooks& PatternHooks();

}  // namespace belno::graphics
