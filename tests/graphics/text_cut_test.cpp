// Text drawn in part: only the characters that can show are drawn, and the pixels are
// those of the whole line drawn at once into one surface and clipped afterwards.
#include <algorithm>
#include <iterator>

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "graphics/text.h"
#include "platform/text.h"

namespace belno::graphics {
namespace {

// The whole line rendered by SDL_ttf and copied with clipping: how text was drawn
// before it was cut.
void WholeLine(TSurface& s, int32_t x, int32_t y, const std::string& sjis) {
  // Initialises SDL_ttf only if nothing has done so, then opens the file FontFileFor picks for the
  // face at 96 dpi, as the reference renderer for a whole line.
  ASSERT_EQ(TTF_WasInit() > 0 || TTF_Init() == 0, true);
  TTF_Font* font = TTF_OpenFontDPI(FontFileFor(s.Font.Face).c_str(), s.Font.Size, 96, 96);
  ASSERT_NE(font, nullptr);
  int style = 0;
  if (s.Font.Style & kFontBold) style |= TTF_STYLE_BOLD;
  if (s.Font.Style & kFontItalic) style |= TTF_STYLE_ITALIC;
  if (s.Font.Style & kFontUnderline) style |= TTF_STYLE_UNDERLINE;
  TTF_SetFontStyle(font, style);
  const std::string utf8 = platform::SjisToUtf8(sjis);
  // Solid rendering gives an 8-bit surface whose nonzero palette index marks ink, so the copy
  // below has no blended edges.
  SDL_Surface* g = TTF_RenderUTF8_Solid(font, utf8.c_str(), SDL_Color{255, 255, 255, 255});
  // A null result, as when SDL_ttf refuses a surface that large, draws nothing at all.
  if (g) {
    SDL_LockSurface(g);
    // Bounds are computed in int64_t so that y + g->h and x + g->w cannot overflow for far-off
    // starting positions. Each ink pixel is written as ColorMatch(Font.Color), as TextOut's output
    // would be compared.
    for (int py = std::max(y, 0); py < std::min<int64_t>(int64_t{y} + g->h, s.Height()); ++py)
      for (int px = std::max(x, 0); px < std::min<int64_t>(int64_t{x} + g->w, s.Width()); ++px)
        if (static_cast<const uint8_t*>(g->pixels)[(py - y) * g->pitch + (px - x)])
          s.SetPixel(px, py, TSurface::ColorMatch(s.Font.Color));
    SDL_UnlockSurface(g);
    SDL_FreeSurface(g);
  }
  TTF_CloseFont(font);
}

// Measures the whole string with the same face, size and style mapping as WholeLine, as the
// reference for TextExtent.
TTextSize WholeSize(const TFontSpec& face, const std::string& sjis) {
  TTF_Font* font = TTF_OpenFontDPI(FontFileFor(face.Face).c_str(), face.Size, 96, 96);
  int style = 0;
  if (face.Style & kFontBold) style |= TTF_STYLE_BOLD;
  if (face.Style & kFontItalic) style |= TTF_STYLE_ITALIC;
  if (face.Style & kFontUnderline) style |= TTF_STYLE_UNDERLINE;
  TTF_SetFontStyle(font, style);
  int w = 0, h = 0;
  TTF_SizeUTF8(font, platform::SjisToUtf8(sjis).c_str(), &w, &h);
  TTF_CloseFont(font);
  return {w, h};
}

// Each case is tried at every start x in xs against a width x height target; text stays in
// Shift-JIS and is converted only for SDL_ttf.
struct CutCase {
  const char* name;
  const char* face;
  int size;
  int style;
  std::string text;  // Shift-JIS
  std::vector<int> xs;
  int y;
  int width, height;
  std::string reference = {};  // the line drawn whole for comparison when not `text`
};

// Inclusive at both ends when reached: Range(-150, 10, 13) gives -150, -137, ... up to 6, thirteen
// values.
std::vector<int> Range(int from, int to, int step) {
  std::vector<int> v;
  for (int x = from; x <= to; x += step) v.push_back(x);
  return v;
}

// Lead bytes without their second byte, bytes no Shift-JIS character starts with.
constexpr char kNoCharacters[] = "ab\x81\x20" "cd\xFF\xA0" "e\x80" "f\x85\x7F" "gh";

TEST(TextCut, ThePartDrawnShowsExactlyWhatTheWholeLineShows) {
  const std::string japanese = platform::Utf8ToSjis("日本語のテキストを、ｶﾀｶﾅと漢字で表示します。");
  const std::string kerning = "AVAWAYAT To Ta Yo LT P. V, fi ffi fl AVA WAW";
  std::string digits;
  // 70000 digits cycling 0 to 9, long enough for starts hundreds of thousands of pixels to the
  // left.
  for (int i = 0; i < 70000; ++i) digits += static_cast<char>('0' + i % 10);
  const CutCase cases[] = {
      {"start left of the target", "", 16, 0, "Hello, cut world! 0123456789", Range(-150, 10, 13), 3, 120, 30},
      {"crossing the right edge", "", 16, 0, "The quick brown fox jumps over the lazy dog", Range(40, 110, 9), 5, 120, 30},
      {"Shift-JIS characters at the cut", "", 24, 0, japanese, Range(-400, 60, 11), 2, 150, 40},
      {"half-width and full-width mixed", "", 13, 0, platform::Utf8ToSjis("ﾊﾝｶｸ全角ﾊﾝｶｸ全角abcＡＢＣ"), Range(-120, 30, 7), 0, 90, 24},
      {"kerning pairs around the cut (sans)", "DejaVu Sans", 20, 0, kerning, Range(-300, 40, 7), 4, 140, 40},
      {"kerning pairs around the cut (serif)", "DejaVu Serif", 19, 0, kerning, Range(-300, 40, 7), 4, 140, 40},
      {"bold", "", 18, kFontBold, "Bold text, cut anywhere", Range(-160, 20, 9), 1, 100, 30},
      {"italic", "DejaVu Sans", 18, kFontItalic, "Italic fflow AV//WW", Range(-160, 20, 9), 1, 100, 30},
      {"bold italic underlined", "DejaVu Serif", 17, 7, "Underline Under AVAW", Range(-180, 40, 11), 1, 100, 40},
      {"underlined Japanese", "", 20, kFontUnderline, japanese, Range(-300, 40, 23), -3, 120, 30},
      {"size 400 glyphs", "", 400, 0, std::string(40, 'W'), Range(-9000, -8000, 333), -60, 300, 200},
      {"bytes that are no character", "", 16, 0, std::string(kNoCharacters, sizeof kNoCharacters - 1), Range(-60, 10, 5), 0, 60, 24},
      {"a NUL ends the line", "", 16, 0, std::string("abc\0def", 7), Range(-10, 10, 5), 0, 60, 24},
      {"long text with remembered positions", "", 12, 0, digits, {-400000, -123457, -7, 0}, 0, 200, 20},
      {"long text crossing the edge", "DejaVu Sans Mono", 12, kFontUnderline, digits, {-35001, 150}, 1, 200, 20},
      // Over 2 GB as one surface, which SDL_ttf refuses: the line showed nothing at all.
      {"a line wider than any surface", "", 400, 0, std::string(20000, 'W'), {0, -5000, -9001}, -60, 300, 200, std::string(60, 'W')},
  };
  // For each start x, cut gets TextOut and whole gets the reference line, with identical font
  // settings; any differing pixel fails. ink counts the reference's lit pixels so a failure
  // message shows how much there was to match.
  for (const CutCase& c : cases) {
    for (int x : c.xs) {
      SCOPED_TRACE(std::string(c.name) + " at x=" + std::to_string(x));
      TSurface cut(c.width, c.height), whole(c.width, c.height);
      for (TSurface* s : {&cut, &whole}) {
        s->Font.Face = c.face;
        s->Font.Size = c.size;
        s->Font.Style = c.style;
        s->Font.Color = 0x30A0F0;
      }
      TextOut(cut, x, c.y, c.text);
      WholeLine(whole, x, c.y, c.reference.empty() ? c.text : c.reference);
      int differ = 0, ink = 0;
      for (int py = 0; py < c.height; ++py)
        for (int px = 0; px < c.width; ++px) {
          differ += cut.Pixel(px, py) != whole.Pixel(px, py);
          ink += whole.Pixel(px, py) != 0;
        }
      EXPECT_EQ(differ, 0) << "of " << ink << " pixels of ink";
      // With a separate reference, the check also requires ink, so two blank surfaces cannot pass
      // as equal.
      if (!c.reference.empty()) {
        EXPECT_GT(ink, 0);
      }
    }
    // The 1 x 1 surface shows the extent depends only on the font settings and text, not on the
    // surface size; it must equal SDL_ttf's size for the whole string.
    const TTextSize size = TextExtent([&] {
      TSurface s(1, 1);
      s.Font.Face = c.face, s.Font.Size = c.size, s.Font.Style = c.style;
      return s;
    }(), c.text);
    TFontSpec face;
    face.Face = c.face, face.Size = c.size, face.Style = c.style;
    const TTextSize want = WholeSize(face, c.text);
    EXPECT_EQ(size.Width, want.Width) << c.name;
    EXPECT_EQ(size.Height, want.Height) << c.name;
  }
}

// std::clock counts processor time used by the process, scaled here to milliseconds.
double CpuMs() {
  return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// ru_maxrss is the process's peak resident size, in kilobytes on Linux; as a peak, a difference
// shows only growth beyond the earlier maximum.
long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kTimed = false;  // the sanitizers' cost says nothing of the player's
#else
constexpr bool kTimed = true;
#endif

TEST(TextCut, HugeTextsCostWhatTheTargetShows) {
  // 10 MiB of cycling digits; together with 10240 size-400 W's, started far to the left, these
  // texts are far larger than any target.
  std::string digits(10 * 1024 * 1024, '0');
  for (size_t i = 0; i < digits.size(); ++i) digits[i] = static_cast<char>('0' + i % 10);
  const std::string ws(10240, 'W');
  struct Huge {
    const std::string* text;
    int size;
    int x;
  } const huge[] = {{&digits, 12, 0}, {&digits, 12, -30000000}, {&ws, 400, 0}, {&ws, 400, -2000000}};
  const long before = PeakKb();
  for (const Huge& h : huge) {
    TSurface s(560, 381);
    s.Font.Size = h.size;
    s.Font.Color = 0xFFFFFF;
    // The middle of three frames: the first also opens the font, and a loaded machine can
    // stretch any one of them.
    double spent[3];
    for (double& frame : spent) {
      const double start = CpuMs();
      TextOut(s, h.x, 10, *h.text);
      frame = CpuMs() - start;
    }
    // After sorting, spent[1] is the median of the three frames.
    std::sort(std::begin(spent), std::end(spent));
    if (kTimed) {
      // Each draw of a huge text must cost under 17 ms of CPU at the median, so the work has to
      // follow what the 560 x 381 target shows, not the text's length.
      EXPECT_LT(spent[1], 17.0) << h.text->size() << " bytes at size " << h.size;
    }
    int ink = 0;
    for (int py = 0; py < s.Height(); ++py)
      for (int px = 0; px < s.Width(); ++px) ink += s.Pixel(px, py) != 0;
    // Over 100 lit pixels proves the visible part was still drawn, not skipped to save time.
    EXPECT_GT(ink, 100) << "the visible part is drawn";
  }
  // Peak memory may grow by less than 64 MiB over all four texts.
  EXPECT_LT(PeakKb() - before, 64 * 1024) << "KB added at the peak";
}

}  // namespace
}  // namespace belno::graphics
