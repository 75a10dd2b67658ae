#include "graphics/text.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>
#include <strings.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/text.h"

namespace belno::graphics {
namespace {

constexpr const char* kFallbackFamily = "IPAGothic";
constexpr int kMaxPointSize = 400;  // larger sizes are drawn at this size
constexpr int kDpi = 96;

// The font configuration of the machine, loaded once and released at exit (fontconfig
// keeps part of a configuration where only destroying it gives the memory back).
FcConfig* Fonts() {
  struct Holder {
    FcConfig* config = FcInitLoadConfigAndFonts();
    ~Holder() {
      if (config) FcConfigDestroy(config);
    }
  };
  static Holder holder;
  return holder.config;
}

// The file of an installed font whose family is exactly `family` (ignoring case);
// empty when there is none.
std::string FamilyFile(const std::string& family) {
  if (family.empty() || !Fonts()) return std::string();
  std::string file;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_STYLE, nullptr);
  FcFontSet* set = FcFontList(Fonts(), pat, os);
  if (set) {
    // Prefer the regular style; any face of the family will do.
    for (int pass = 0; pass < 2 && file.empty(); ++pass) {
      for (int i = 0; i < set->nfont && file.empty(); ++i) {
        FcChar8* path = nullptr;
        FcChar8* style = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &path) != FcResultMatch) continue;
        const bool regular =
            FcPatternGetString(set->fonts[i], FC_STYLE, 0, &style) == FcResultMatch && style &&
            (strcasecmp(reinterpret_cast<char*>(style), "Regular") == 0 ||
             strcasecmp(reinterpret_cast<char*>(style), "Book") == 0);
        if (pass == 1 || regular) file = reinterpret_cast<char*>(path);
      }
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  return file;
}

// Any font fontconfig offers for the name (its best match).
std::string BestMatchFile(const std::string& name) {
  if (!Fonts()) return std::string();
  std::string file;
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
  if (!pat) return file;
  FcConfigSubstitute(Fonts(), pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  if (FcPattern* match = FcFontMatch(Fonts(), pat, &result)) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
      file = reinterpret_cast<char*>(path);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  return file;
}

bool TtfReady() {
  // Our own reference on the library: another user quitting it leaves our faces valid.
  static const bool ready = TTF_Init() == 0;
  return ready;
}

struct FontClose {
  void operator()(TTF_Font* f) const {
    if (TTF_WasInit()) TTF_CloseFont(f);
  }
};

struct FaceKey {
  std::string face;
  int size;
  int style;
  bool operator<(const FaceKey& o) const {
    return std::tie(face, size, style) < std::tie(o.face, o.size, o.style);
  }
};

// --- Measuring before drawing
//
// SDL_ttf lays a line out with HarfBuzz and draws it whole into one surface, so a long
// text costs its whole width in time and memory wherever it stands. Text is therefore
// measured first, character by character, from the same glyph metrics and HarfBuzz
// advances, and only the characters whose ink can reach the target are drawn, placed
// where the whole line would have put them.
//
// A character is "plain" in a face when its glyph takes part in none of the face's
// default substitutions and positionings (no ligature, kerning pair or mark
// attachment can involve it), it is no mark, and HarfBuzz gives it alone exactly its
// glyph at its nominal whole-pixel advance: a run of plain characters lays out as the
// sum of its characters wherever it is cut. Other characters (and bytes that are no
// Shift-JIS character) are shaped by HarfBuzz in runs of their own, which the cut
// never splits.

constexpr int kAscii = 256;                  // units 0..255: one byte
constexpr size_t kRunLimit = 256;            // characters shaped together at most
constexpr size_t kCheckpointBytes = 16384;   // distance between remembered positions
constexpr size_t kWindowUnits = 1 << 16;     // characters drawn for one target at most

enum : uint8_t { kUnknown = 0, kPlain = 1, kShaped = 2, kNoUnit = 3 };

// What one Shift-JIS character (or undecodable byte) does in one face.
struct TUnit {
  int64_t Advance = 0;  // 26.6 pixels
  int32_t Left = 0, Right = 0;  // ink columns from the pen
  int32_t Top = 0, Bottom = 0;  // ink rows from the top of the line
  uint8_t Kind = kUnknown;
};

// Ink and advance of a laid-out piece of text, as SDL_ttf computes its surface.
struct TExtent {
  int64_t MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
  int64_t Pen = 0;                            // 26.6
  int64_t InkLeft = 0, InkRight = 0;          // furthest ink from a pen, over all glyphs
  int64_t Width() const { return MaxX - MinX; }
  int64_t Height() const { return MaxY - MinY; }
};

struct TCheckpoint {
  size_t Offset;
  int64_t Pen;  // 26.6, whole pixels
};

struct TMeasure {
  TExtent Extent;
  size_t Length = 0;  // bytes before the first NUL: what the font sees
  std::vector<TCheckpoint> Checkpoints;
};

bool IsLeadByte(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Decodes one well-formed UTF-8 character filling `utf8` exactly; false otherwise.
bool SingleCodePoint(const std::string& utf8, uint32_t& cp) {
  if (utf8.empty()) return false;
  const auto c = static_cast<uint8_t>(utf8[0]);
  const size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || len != utf8.size()) return false;
  cp = len == 1 ? c : c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    const auto t = static_cast<uint8_t>(utf8[k]);
    if ((t & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (t & 0x3F);
  }
  return true;
}

int64_t Floor26(int64_t v) {
  return v >> 6;  // arithmetic shift: floor
}

class TFace {
 public:
  TFace(TTF_Font* font, const std::string& file, int pointSize) : font_(font) {
    if (FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return;
    }
    if (FT_New_Face(library_, file.c_str(), 0, &ftFace_) != 0) {
      ftFace_ = nullptr;
      return;
    }
    // As SDL_ttf sets up its own HarfBuzz font: the same size, hinting and script.
    if (FT_IS_SCALABLE(ftFace_))
      FT_Set_Char_Size(ftFace_, 0, pointSize * 64, kDpi, kDpi);
    else
      allShaped_ = true;  // sizes of a bitmap face are SDL_ttf's choice: measure nothing as plain
    hbFont_ = hb_ft_font_create(ftFace_, nullptr);
    hb_ft_font_set_load_flags(hbFont_, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL);
    hb_ft_font_changed(hbFont_);
    hb_face_t* face = hb_font_get_face(hbFont_);
    hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
    props.direction = HB_DIRECTION_LTR;
    props.script = HB_SCRIPT_UNKNOWN;
    hb_shape_plan_t* plan = hb_shape_plan_create_cached(face, &props, nullptr, 0, nullptr);
    involved_ = hb_set_create();
    for (hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
      hb_set_t* lookups = hb_set_create();
      hb_ot_shape_plan_collect_lookups(plan, table, lookups);
      hb_codepoint_t lookup = HB_SET_VALUE_INVALID;
      while (hb_set_next(lookups, &lookup))
        hb_ot_layout_lookup_collect_glyphs(face, table, lookup, involved_, involved_, involved_,
                                           involved_);
      hb_set_destroy(lookups);
    }
    hb_shape_plan_destroy(plan);
    // Layouts HarfBuzz takes from elsewhere than OpenType lookups: nothing is plain.
    for (hb_tag_t table : {HB_TAG('k', 'e', 'r', 'n'), HB_TAG('k', 'e', 'r', 'x'),
                           HB_TAG('m', 'o', 'r', 'x'), HB_TAG('m', 'o', 'r', 't')}) {
      hb_blob_t* blob = hb_face_reference_table(face, table);
      if (hb_blob_get_length(blob) > 0 && table != HB_TAG('k', 'e', 'r', 'n')) allShaped_ = true;
      // A 'kern' table counts only where GPOS does not take its place.
      if (hb_blob_get_length(blob) > 0 && table == HB_TAG('k', 'e', 'r', 'n') &&
          !hb_ot_layout_has_positioning(face))
        allShaped_ = true;
      hb_blob_destroy(blob);
    }
    buffer_ = hb_buffer_create();
    ascent_ = TTF_FontAscent(font_);
    height_ = TTF_FontHeight(font_);
  }
  ~TFace() = default;  // kept for the life of the process, as the fonts are
  TFace(const TFace&) = delete;
  TFace& operator=(const TFace&) = delete;

  TTF_Font* Font() const { return font_; }
  bool CanMeasure() const { return hbFont_ != nullptr; }

  // The unit starting at text[i] and its length in bytes.
  const TUnit& UnitAt(std::string_view text, size_t i, size_t& len) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (IsLeadByte(b) && i + 1 < text.size()) {
      TUnit& two = Two(b, static_cast<uint8_t>(text[i + 1]));
      if (two.Kind != kNoUnit) {
        len = 2;
        return two;
      }
    }
    len = 1;
    TUnit& one = single_[b];
    if (one.Kind == kUnknown) {
      Fill(one, text.substr(i, 1));
      advance_[b] = static_cast<int32_t>(one.Kind == kPlain ? one.Advance / 64 : 0);
      slow_[b] = IsLeadByte(b) || one.Kind != kPlain;
    }
    return one;
  }

  // Walks text[from, to) starting with the pen at `pen` (26.6): `step(offset, end, pen)`
  // before every plain character and shaped run (the places the text may be cut, with
  // the pen there), `glyph(x, y, left, right, top, bottom)` for every glyph (26.6
  // positions, ink relative to them). A false from `step` stops the walk.
  struct TPlace {
    size_t Offset;
    int64_t Pen;
  };
  template <class Step, class Glyph>
  TPlace Walk(std::string_view text, size_t from, size_t to, int64_t pen, Step&& step,
              Glyph&& glyph) {
    size_t i = from;
    while (i < to) {
      size_t len;
      const TUnit* u = &UnitAt(text, i, len);
      if (!step(i, pen)) return {i, pen};
      if (u->Kind == kPlain) {
        glyph(pen, int64_t{ascent_} * 64, u->Left, u->Right, u->Top, u->Bottom);
        pen += u->Advance;
        i += len;
        continue;
      }
      // A run of characters that are not plain, shaped together.
      const size_t start = i;
      size_t count = 0;
      while (i < to && count < kRunLimit) {
        u = &UnitAt(text, i, len);
        if (u->Kind == kPlain) break;
        i += len;
        ++count;
      }
      pen = ShapeRun(text.substr(start, i - start), pen, glyph);
    }
    step(i, pen);
    return {i, pen};
  }

  // The extent SDL_ttf gives text[from, to) drawn alone. Stretches of plain one-byte
  // characters are summed from tables; where a stretch's glyphs could reach the ends
  // of the line's box it is walked glyph by glyph.
  TExtent Measure(std::string_view text, size_t from, size_t to,
                  std::vector<TCheckpoint>* checkpoints) {
    TExtent e;
    e.MaxY = height_;
    e.InkLeft = INT64_MAX;
    e.InkRight = INT64_MIN;
    size_t next = from + kCheckpointBytes;
    int64_t stepPen = 0;
    auto step = [&](size_t offset, int64_t pen) {
      if (checkpoints && offset >= next && (pen & 63) == 0) {
        checkpoints->push_back({offset, pen});
        next = offset + kCheckpointBytes;
      }
      stepPen = pen;
      return true;
    };
    auto box = [&](int64_t x, int64_t y, int32_t left, int32_t right, int32_t top,
                   int32_t bottom) {
      const int64_t px = Floor26(x), py = Floor26(y) - ascent_;
      e.MinX = std::min(e.MinX, px + left);
      e.MaxX = std::max(e.MaxX, px + right);
      e.MinY = std::min(e.MinY, py + top);
      e.MaxY = std::max(e.MaxY, py + bottom);
      // How far from the pen of its cut place a glyph can have ink.
      e.InkLeft = std::min(e.InkLeft, px + left - Floor26(stepPen) - 1);
      e.InkRight = std::max(e.InkRight, px + right - Floor26(stepPen) + 1);
    };
    struct TStretch {
      size_t From, To;
      int64_t Pen, EndPen;
      int32_t Left, Right;
    };
    std::vector<TStretch> stretches;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    size_t i = from;
    int64_t pen = 0;
    while (i < to) {
      const size_t end = std::min(to, i + kCheckpointBytes);
      // One pass sums the stretch as if it were all plain one-byte characters; a
      // stretch that is not is walked instead.
      std::array<uint8_t, 256> seen{};
      uint32_t slow = 0;
      int64_t pixels = 0;
      for (size_t j = i; j < end; ++j) {
        const uint8_t b = bytes[j];
        pixels += advance_[b];
        slow |= slow_[b];
        seen[b] = 1;
      }
      if (slow) {
        const TPlace at = Walk(text, i, end, pen, step, box);
        i = at.Offset;
        pen = at.Pen;
        continue;
      }
      step(i, pen);
      const int64_t p = pen + pixels * 64;
      TStretch s{i, end, pen, p, INT32_MAX, INT32_MIN};
      for (int b = 0; b < 256; ++b) {
        if (!seen[b]) continue;
        const TUnit& u = single_[b];
        s.Left = std::min(s.Left, u.Left);
        s.Right = std::max(s.Right, u.Right);
        e.MinY = std::min<int64_t>(e.MinY, u.Top);
        e.MaxY = std::max<int64_t>(e.MaxY, u.Bottom);
        e.InkLeft = std::min<int64_t>(e.InkLeft, u.Left - 1);
        e.InkRight = std::max<int64_t>(e.InkRight, u.Right + 1);
      }
      stretches.push_back(s);
      pen = p;
      i = end;
    }
    step(i, pen);
    e.Pen = pen;
    // Advances are never negative here: only a stretch starting near the left of the box
    // can hold its leftmost ink, and only one ending near the right its rightmost.
    auto exact = [&](const TStretch& s) {
      Walk(
          text, s.From, s.To, s.Pen,
          [&](size_t, int64_t pen) {
            stepPen = pen;
            return true;
          },
          box);
    };
    for (const TStretch& s : stretches)
      if (Floor26(s.Pen) + s.Left < e.MinX) exact(s);
    for (auto it = stretches.rbegin(); it != stretches.rend(); ++it)
      if (Floor26(it->EndPen) + it->Right > e.MaxX) exact(*it);
    e.MaxX = std::max(e.MaxX, Floor26(e.Pen));
    if (e.InkLeft == INT64_MAX) e.InkLeft = e.InkRight = 0;
    return e;
  }

 private:
  TUnit& Two(uint8_t lead, uint8_t trail) {
    auto& page = double_[lead];
    if (!page) page = std::make_unique<TUnit[]>(256);
    TUnit& u = page[trail];
    if (u.Kind == kUnknown) {
      const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      uint32_t cp;
      // A pair the converter does not take as one character: the lead byte stands alone.
      if (!SingleCodePoint(platform::SjisToUtf8(std::string_view(bytes, 2)), cp))
        u.Kind = kNoUnit;
      else
        Fill(u, std::string_view(bytes, 2));
    }
    return u;
  }

  void Fill(TUnit& u, std::string_view sjis) {
    const std::string utf8 = platform::SjisToUtf8(sjis);
    u.Kind = kShaped;
    uint32_t cp = 0;
    // Not one character of the face: shaped with its neighbours that are not plain either.
    if (!SingleCodePoint(utf8, cp) || cp == 0) return;
    int minx, maxx, miny, maxy;
    if (TTF_GlyphMetrics32(font_, cp, &minx, &maxx, &miny, &maxy, nullptr) != 0) return;
    u.Left = minx;
    u.Right = maxx;
    u.Top = ascent_ - maxy;
    u.Bottom = ascent_ - miny;
    if (Shape(utf8.data(), static_cast<int>(utf8.size())) != 1) return;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, nullptr);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer_, nullptr);
    u.Advance = pos[0].x_advance;
    hb_codepoint_t nominal = 0;
    hb_font_get_nominal_glyph(hbFont_, cp, &nominal);
    const hb_unicode_general_category_t category =
        hb_unicode_general_category(hb_unicode_funcs_get_default(), cp);
    const bool mark = category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
                      category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
                      category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
    if (!allShaped_ && !mark && info[0].codepoint == nominal &&
        !hb_set_has(involved_, info[0].codepoint) && pos[0].x_offset == 0 &&
        pos[0].y_offset == 0 && pos[0].y_advance == 0 && pos[0].x_advance >= 0 &&
        (pos[0].x_advance & 63) == 0 &&
        pos[0].x_advance == hb_font_get_glyph_h_advance(hbFont_, nominal))
      u.Kind = kPlain;
  }

  // Shapes UTF-8 text as SDL_ttf does (left to right, no script); `length` -1: up to a NUL.
  unsigned Shape(const char* utf8, int length) {
    hb_buffer_clear_contents(buffer_);
    hb_buffer_set_direction(buffer_, HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer_, HB_SCRIPT_UNKNOWN);
    hb_buffer_add_utf8(buffer_, utf8, length, 0, -1);
    hb_shape(hbFont_, buffer_, nullptr, 0);
    return hb_buffer_get_length(buffer_);
  }

  // Shapes a run as SDL_ttf would shape it inside the line; returns the pen after it.
  template <class Glyph>
  int64_t ShapeRun(std::string_view sjis, int64_t pen, Glyph&& glyph) {
    const std::string utf8 = platform::SjisToUtf8(sjis);
    // SDL_ttf hands HarfBuzz a C string: the run ends at a NUL like the line does.
    const unsigned count = Shape(utf8.c_str(), -1);
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, nullptr);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer_, nullptr);
    const int32_t margin = TTF_FontHeight(font_);
    for (unsigned g = 0; g < count; ++g) {
      int32_t left = -margin, right = margin, top = 0, bottom = height_;
      // A glyph that is its character's own: SDL_ttf's metrics for it, exactly.
      uint32_t cp = 0xFFFD;
      const size_t at = info[g].cluster;
      for (size_t len = 1; len <= 4 && at + len <= utf8.size(); ++len)
        if (uint32_t one; SingleCodePoint(utf8.substr(at, len), one)) {
          cp = one;
          break;
        }
      hb_codepoint_t nominal = 0;
      hb_font_get_nominal_glyph(hbFont_, cp, &nominal);
      int minx, maxx, miny, maxy;
      if (nominal == info[g].codepoint &&
          TTF_GlyphMetrics32(font_, cp, &minx, &maxx, &miny, &maxy, nullptr) == 0) {
        left = minx, right = maxx, top = ascent_ - maxy, bottom = ascent_ - miny;
      } else if (FT_Load_Glyph(ftFace_, info[g].codepoint,
                               FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) == 0) {
        const FT_Glyph_Metrics& m = ftFace_->glyph->metrics;
        // Bold and italic widen the ink a little beyond the outline's box.
        left = static_cast<int32_t>(Floor26(m.horiBearingX)) - 2 - margin / 4;
        right = static_cast<int32_t>(Floor26(m.horiBearingX + m.width + 63)) + 2 + margin / 4;
        top = ascent_ - static_cast<int32_t>(Floor26(m.horiBearingY + 63)) - 1;
        bottom = top + static_cast<int32_t>(Floor26(m.height + 63)) + 2;
      }
      glyph(pen + pos[g].x_offset, int64_t{ascent_} * 64 - pos[g].y_offset, left, right, top,
            bottom);
      pen += pos[g].x_advance;
    }
    return pen;
  }

  TTF_Font* font_;
  FT_Library library_ = nullptr;
  FT_Face ftFace_ = nullptr;
  hb_font_t* hbFont_ = nullptr;
  hb_buffer_t* buffer_ = nullptr;
  hb_set_t* involved_ = nullptr;
  bool allShaped_ = false;
  int32_t ascent_ = 0;
  int32_t height_ = 0;
  std::array<TUnit, kAscii> single_{};
  // For the summing of plain one-byte characters: their advances, and 1 for every byte
  // that is not one (a lead byte, a character not plain or not yet looked at).
  std::array<int32_t, 256> advance_{};  // whole pixels
  std::array<uint8_t, 256> slow_ = [] {
    std::array<uint8_t, 256> all{};
    all.fill(1);
    return all;
  }();
  std::array<std::unique_ptr<TUnit[]>, 256> double_{};
};

struct TFaceEntry {
  std::unique_ptr<TTF_Font, FontClose> font;
  std::unique_ptr<TFace> layout;
};

std::map<FaceKey, TFaceEntry>& Faces() {
  static auto* faces = new std::map<FaceKey, TFaceEntry>();
  return *faces;
}

std::map<std::string, std::string>& FaceFiles() {
  static auto* files = new std::map<std::string, std::string>();
  return *files;
}

// Point size as the canvas takes it: a negative size is a height in pixels.
int PointSize(int32_t size) {
  if (size < 0) size = static_cast<int32_t>(-(int64_t{size}) * 72 / kDpi);
  if (size < 1) size = 1;
  return size > kMaxPointSize ? kMaxPointSize : size;
}

TFace* FaceFor(const TFontSpec& font) {
  if (!TtfReady()) return nullptr;
  const FaceKey key{font.Face, PointSize(font.Size), font.Style & 7};
  auto it = Faces().find(key);
  if (it != Faces().end()) return it->second.layout.get();
  TTF_Font* opened = nullptr;
  const std::string file = FontFileFor(font.Face);
  if (!file.empty()) opened = TTF_OpenFontDPI(file.c_str(), key.size, kDpi, kDpi);
  if (opened) {
    int style = TTF_STYLE_NORMAL;
    if (key.style & kFontBold) style |= TTF_STYLE_BOLD;
    if (key.style & kFontItalic) style |= TTF_STYLE_ITALIC;
    if (key.style & kFontUnderline) style |= TTF_STYLE_UNDERLINE;
    TTF_SetFontStyle(opened, style);
  }
  // A face that cannot be opened is remembered too: it is not tried again every frame.
  TFaceEntry entry;
  entry.font.reset(opened);
  if (opened) entry.layout = std::make_unique<TFace>(opened, file, key.size);
  return Faces().emplace(key, std::move(entry)).first->second.layout.get();
}

// The measurement of a whole text (up to its first NUL, where the font's view of it
// ends). A 10 MB text takes a few milliseconds: nothing is kept between frames.
const TMeasure& MeasureText(TFace& face, std::string_view sjisText) {
  static auto* measure = new TMeasure();
  const void* nul = std::memchr(sjisText.data(), 0, sjisText.size());
  measure->Length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - sjisText.data())
                        : sjisText.size();
  measure->Checkpoints.clear();
  measure->Extent = face.Measure(sjisText.substr(0, measure->Length), 0, measure->Length,
                                 &measure->Checkpoints);
  return *measure;
}

}  // namespace

std::string FontFileFor(const std::string& sjisFace) {
  auto it = FaceFiles().find(sjisFace);
  if (it != FaceFiles().end()) return it->second;
  std::string file = FamilyFile(platform::SjisToUtf8(sjisFace));
  if (file.empty()) file = FamilyFile(kFallbackFamily);
  if (file.empty()) file = BestMatchFile("sans-serif:lang=ja");
  FaceFiles().emplace(sjisFace, file);
  return file;
}

int OpenFaceCount() {
  return static_cast<int>(Faces().size());
}

void TextOut(TSurface& surface, int32_t x, int32_t y, std::string_view sjisText) {
  if (sjisText.empty()) return;
  TFace* face = FaceFor(surface.Font);
  if (!face || !face->CanMeasure()) return;
  const TMeasure& measure = MeasureText(*face, sjisText);
  const TExtent& whole = measure.Extent;
  // Where the whole line's surface would stand: nothing drawn when it misses the target.
  const int64_t boxLeft = x, boxTop = y;
  const int64_t boxRight = boxLeft + whole.Width(), boxBottom = boxTop + whole.Height();
  if (whole.Width() <= 0 || boxRight <= 0 || boxBottom <= 0 || boxLeft >= surface.Width() ||
      boxTop >= surface.Height())
    return;
  // Pen positions (whole pixels) whose glyphs can have ink on the target's columns.
  const int64_t origin = boxLeft - whole.MinX;
  const int64_t wantFrom = -origin - whole.InkRight;
  const int64_t wantTo = surface.Width() - origin - whole.InkLeft;
  const std::string_view text = sjisText.substr(0, measure.Length);
  size_t startAt = 0;
  int64_t startPen = 0;
  for (const TCheckpoint& c : measure.Checkpoints) {
    if (Floor26(c.Pen) > wantFrom) break;
    startAt = c.Offset;
    startPen = c.Pen;
  }
  // The cut: the last place with a whole-pixel pen before the first glyph that can show,
  // and the first place past the last one.
  size_t from = startAt, to = measure.Length;
  int64_t fromPen = startPen;
  bool started = false;
  size_t units = 0;
  face->Walk(
      text, startAt, measure.Length, startPen,
      [&](size_t offset, int64_t pen) {
        if (!started) {
          if ((pen & 63) == 0) from = offset, fromPen = pen;
          if (Floor26(pen) <= wantFrom) return true;
          started = true;
        }
        if (Floor26(pen) >= wantTo || ++units > kWindowUnits) {
          to = offset;
          return false;
        }
        return true;
      },
      [](int64_t, int64_t, int32_t, int32_t, int32_t, int32_t) {});
  if (!started || to <= from) return;
  const TExtent part = face->Measure(text, from, to, nullptr);
  if (part.Width() <= 0) return;
  const std::string utf8 = platform::SjisToUtf8(text.substr(from, to - from));
  const uint32_t c = static_cast<uint32_t>(surface.Font.Color);
  const SDL_Color color{static_cast<Uint8>(c & 0xFF), static_cast<Uint8>((c >> 8) & 0xFF),
                        static_cast<Uint8>((c >> 16) & 0xFF), 255};
  // Solid rendering: every pixel of the text is exactly the font colour, so text on a
  // panel never leaves blended edges around its transparent colour.
  SDL_Surface* glyphs = TTF_RenderUTF8_Solid(face->Font(), utf8.c_str(), color);
  if (!glyphs) return;
  // The part's surface placed so that its glyphs fall where the whole line puts them.
  const int64_t left = origin + Floor26(fromPen) + part.MinX;
  const int64_t top = boxTop - whole.MinY + part.MinY;
  const uint32_t raw = TSurface::ColorMatch(surface.Font.Color);
  if (SDL_LockSurface(glyphs) == 0) {
    const int64_t x0 = std::max({left, boxLeft, int64_t{0}});
    const int64_t y0 = std::max({top, boxTop, int64_t{0}});
    const int64_t x1 = std::min({left + glyphs->w, boxRight, int64_t{surface.Width()}});
    const int64_t y1 = std::min({top + glyphs->h, boxBottom, int64_t{surface.Height()}});
    for (int64_t py = y0; py < y1; ++py) {
      const auto* src = static_cast<const uint8_t*>(glyphs->pixels) + (py - top) * glyphs->pitch;
      uint32_t* dst = surface.Row(static_cast<int32_t>(py));
      for (int64_t px = x0; px < x1; ++px)
        if (src[px - left] != 0) dst[px] = raw;
    }
    SDL_UnlockSurface(glyphs);
  }
  SDL_FreeSurface(glyphs);
}

TTextSize TextExtent(const TSurface& surface, std::string_view sjisText) {
  TFace* face = FaceFor(surface.Font);
  if (!face) return {};
  TTextSize size;
  size.Height = TTF_FontHeight(face->Font());
  if (sjisText.empty()) return size;
  if (!face->CanMeasure()) return size;
  const TExtent& e = MeasureText(*face, sjisText).Extent;
  size.Width = static_cast<int32_t>(std::clamp<int64_t>(e.Width(), 0, INT32_MAX));
  size.Height = static_cast<int32_t>(std::clamp<int64_t>(e.Height(), 0, INT32_MAX));
  return size;
}

}  // namespace belno::graphics
