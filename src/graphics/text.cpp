#include "graphics/text.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <strings.h>

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

#include "platform/text.h"

namespace belno::graphics {
namespace {

constexpr const char* kFallbackFamily = "IPAGothic";
constexpr int kMaxPointSize = 400;  // larger sizes are drawn at this size
constexpr int kDpi = 96;

// FcInit, and at the end of the process FcFini: fontconfig's configuration is freed
// rather than left for the leak checker to report.
bool FontConfigReady() {
  static const bool ready = [] {
    if (!FcInit()) return false;
    std::atexit(&FcFini);
    return true;
  }();
  return ready;
}

// The file of an installed font whose family is exactly `family` (ignoring case);
// empty when there is none.
std::string FamilyFile(const std::string& family) {
  if (family.empty() || !FontConfigReady()) return std::string();
  std::string file;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_STYLE, nullptr);
  FcFontSet* set = FcFontList(nullptr, pat, os);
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
  if (!FontConfigReady()) return std::string();
  std::string file;
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
  if (!pat) return file;
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  if (FcPattern* match = FcFontMatch(nullptr, pat, &result)) {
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

std::map<FaceKey, std::unique_ptr<TTF_Font, FontClose>>& Faces() {
  static auto* faces = new std::map<FaceKey, std::unique_ptr<TTF_Font, FontClose>>();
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

TTF_Font* FaceFor(const TFontSpec& font) {
  if (!TtfReady()) return nullptr;
  const FaceKey key{font.Face, PointSize(font.Size), font.Style & 7};
  auto it = Faces().find(key);
  if (it != Faces().end()) return it->second.get();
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
  Faces().emplace(key, std::unique_ptr<TTF_Font, FontClose>(opened));
  return opened;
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
  TTF_Font* face = FaceFor(surface.Font);
  if (!face) return;
  const std::string utf8 = platform::SjisToUtf8(sjisText);
  const uint32_t c = static_cast<uint32_t>(surface.Font.Color);
  const SDL_Color color{static_cast<Uint8>(c & 0xFF), static_cast<Uint8>((c >> 8) & 0xFF),
                        static_cast<Uint8>((c >> 16) & 0xFF), 255};
  // Solid rendering: every pixel of the text is exactly the font colour, so text on a
  // panel never leaves blended edges around its transparent colour.
  SDL_Surface* glyphs = TTF_RenderUTF8_Solid(face, utf8.c_str(), color);
  if (!glyphs) return;
  const uint32_t raw = TSurface::ColorMatch(surface.Font.Color);
  if (SDL_LockSurface(glyphs) == 0) {
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(int64_t{x} + glyphs->w, surface.Width()));
    const int32_t y1 = static_cast<int32_t>(std::min<int64_t>(int64_t{y} + glyphs->h, surface.Height()));
    for (int32_t py = y0; py < y1; ++py) {
      const auto* src = static_cast<const uint8_t*>(glyphs->pixels) + (py - y) * glyphs->pitch;
      uint32_t* dst = surface.Row(py);
      for (int32_t px = x0; px < x1; ++px)
        if (src[px - x] != 0) dst[px] = raw;
    }
    SDL_UnlockSurface(glyphs);
  }
  SDL_FreeSurface(glyphs);
}

TTextSize TextExtent(const TSurface& surface, std::string_view sjisText) {
  TTF_Font* face = FaceFor(surface.Font);
  if (!face) return {};
  TTextSize size;
  size.Height = TTF_FontHeight(face);
  if (sjisText.empty()) return size;
  int w = 0, h = 0;
  if (TTF_SizeUTF8(face, platform::SjisToUtf8(sjisText).c_str(), &w, &h) == 0) {
    size.Width = w;
    size.Height = h;
  }
  return size;
}

}  // namespace belno::graphics
