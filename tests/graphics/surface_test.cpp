/*
 * Tests TSurface's pixel access, colour conversion and sizing, and its drawing calls: Draw,
 * DrawAlpha, DrawRotate, DrawRotateAlpha, CopyRect, FillRect and Line. Quad builds a 2 x 2 source
 * of four distinct raw colours. Dump turns a surface into a letter grid, so each expected picture
 * is a short string. Tests reuse one destination by calling SetSize between draws; the
 * expectations after it show every pixel back at zero.
 */
#include "graphics/surface.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "image_files.h"

namespace belno::graphics {
namespace {

constexpr uint32_t kKey = 0xFF00FF;
constexpr uint32_t A = 0x111111, B = 0x222222, C = 0x333333, D = 0x444444;

// A 2 x 2 source: A B / C D.
TSurface Quad() {
  TSurface s(2, 2);
  // SetPixel stores raw values, and Dump compares raw values read back by Pixel, so the letters
  // match these constants without conversion.
  s.SetPixel(0, 0, A), s.SetPixel(1, 0, B), s.SetPixel(0, 1, C), s.SetPixel(1, 1, D);
  return s;
}

// Row by row, zero becomes '.', the four Quad colours become their letters and anything else
// becomes '?'; each row ends with '|', so Quad() dumps as "AB|CD|".
std::string Dump(const TSurface& s) {
  std::string out;
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < s.Width(); ++x) {
      const uint32_t p = s.Pixel(x, y);
      out += p == 0 ? '.' : p == A ? 'A' : p == B ? 'B' : p == C ? 'C' : p == D ? 'D' : '?';
    }
    out += '|';
  }
  return out;
}

TEST(Surface, SizeClientRectAndColours) {
  TSurface s(5, 3);
  EXPECT_EQ(s.ClientRect(), Rect(0, 0, 5, 3));
  // ColorMatch swaps the low and high bytes, so 0x0000FF becomes 0xFF0000.
  EXPECT_EQ(TSurface::ColorMatch(0x0000FF), 0xFF0000u);  // red in 0x00BBGGRR
  // The same byte swap in the other direction: 0x12 and 0x56 change places and the middle 0x34
  // stays.
  EXPECT_EQ(TSurface::RawToColor(0x123456), 0x563412);
  s.SetPixel(4, 2, 0x123456);
  // GetPixel returns the stored raw value converted by RawToColor, while Pixel returns it raw.
  EXPECT_EQ(s.GetPixel(4, 2), 0x563412);
  // Any coordinate outside the surface, one past the width or negative, reads as kInvalidColor
  // rather than failing.
  EXPECT_EQ(s.GetPixel(5, 2), kInvalidColor);
  EXPECT_EQ(s.GetPixel(-1, 0), kInvalidColor);
  // 100000 x 100000 is 10^10 pixels, which SetSize rejects with std::length_error.
  EXPECT_THROW(s.SetSize(100000, 100000), std::length_error);
  // A negative dimension leaves the surface empty instead of throwing.
  s.SetSize(-3, 4);
  EXPECT_TRUE(s.Empty());
}

TEST(Surface, DrawCopiesMirrorsAndSkipsTheKey) {
  TSurface src = Quad();
  TSurface d(4, 2);
  d.Draw(1, 0, Rect(0, 0, 2, 2), src, false);
  EXPECT_EQ(Dump(d), ".AB.|.CD.|");
  d.SetSize(4, 2);
  // With Left greater than Right, the source columns are read from right to left, so B lands at
  // x=1 and A at x=2.
  d.Draw(1, 0, Rect(2, 0, 0, 2), src, false);  // left beyond right: mirrored
  EXPECT_EQ(Dump(d), ".BA.|.DC.|");
  d.SetSize(4, 2);
  src.TransparentColor = B;
  // With transparent set, source pixels equal to TransparentColor (B) are skipped, so (1,0) keeps
  // the zero left by SetSize.
  d.Draw(0, 0, Rect(0, 0, 2, 2), src, true);
  EXPECT_EQ(Dump(d), "A...|CD..|");
  d.Draw(2, 0, Rect(0, 0, 2, 2), src, false);  // not transparent: the key is copied
  EXPECT_EQ(Dump(d), "A.AB|CDCD|");
}

// Each case places the 2 x 2 quad partly or wholly off a 3 x 3 target. At (-1,0) the A/C column
// falls at x=-1 and is cut, leaving B and D in column 0. Mirrored at (-1,0), B falls off instead,
// and A shows.
TEST(Surface, DrawClipsAtEveryEdge) {
  const TSurface src = Quad();
  struct Case {
    int x, y;
    bool mirrored;
    const char* want;
  } cases[] = {
      {-1, 0, false, "B..|D..|..."},  {2, 0, false, "..A|..C|..."},
      {0, -1, false, "CD.|...|..."},  {0, 2, false, "...|...|AB."},
      {-1, 0, true, "A..|C..|..."},   {2, 0, true, "..B|..D|..."},
      {-2, 0, false, "...|...|..."},  {3, 3, false, "...|...|..."},
  };
  for (const Case& c : cases) {
    TSurface d(3, 3);
    d.Draw(c.x, c.y, c.mirrored ? Rect(2, 0, 0, 2) : Rect(0, 0, 2, 2), src, false);
    std::string want = c.want;
    for (char& ch : want) ch = ch == '|' ? '|' : ch;
    // The literals omit the last row's terminating bar, which is appended here to match Dump.
    EXPECT_EQ(Dump(d), want + "|") << c.x << "," << c.y << (c.mirrored ? " mirrored" : "");
  }
  // A source rectangle reaching outside the source copies only what exists.
  TSurface d(4, 4);
  // The source rectangle starts one pixel above and left of the source, so source (0,0) maps to
  // destination (1+1, 1+1) = (2,2), and only the four real pixels are written.
  d.Draw(1, 1, Rect(-1, -1, 3, 3), src, false);
  EXPECT_EQ(Dump(d), "....|....|..AB|..CD|");
}

TEST(Surface, DrawAlphaBlendsAtZeroHalfAndFull) {
  TSurface src(1, 1);
  src.SetPixel(0, 0, 0xFF8000);
  struct Case {
    int alpha;
    uint32_t want;
  } cases[] = {{0, 0x0000FF}, {128, 0x80407F}, {255, 0xFF8000}, {300, 0xFF8000}};
  for (const Case& c : cases) {
    TSurface d = testing::Filled(1, 1, 0x0000FF);
    d.DrawAlpha(Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), src, false, c.alpha);
    EXPECT_EQ(d.Pixel(0, 0), c.want) << c.alpha;
  }
  // Transparent pixels stay out of the blend; the rectangle scales.
  TSurface q = Quad();
  q.TransparentColor = A;
  TSurface d(4, 4);
  // A 4 x 4 target from a 2 x 2 source doubles each pixel, and A, being transparent, leaves its 2
  // x 2 block at zero.
  d.DrawAlpha(Rect(0, 0, 4, 4), Rect(0, 0, 2, 2), q, true, 255);
  EXPECT_EQ(Dump(d), "..BB|..BB|CCDD|CCDD|");
}

TEST(Surface, RotationByQuarterTurnsIsExact) {
  const TSurface src = Quad();
  struct Case {
    int angle;
    const char* want;
  } cases[] = {
      {0, "....|.AB.|.CD.|....|"},
      {64, "....|.CA.|.DB.|....|"},   // a quarter turn clockwise
      {128, "....|.DC.|.BA.|....|"},
      {192, "....|.BD.|.AC.|....|"},
      {256, "....|.AB.|.CD.|....|"},
      {-64, "....|.BD.|.AC.|....|"},
  };
  for (const Case& c : cases) {
    TSurface d(4, 4);
    d.DrawRotate(2, 2, 2, 2, Rect(0, 0, 2, 2), src, 0.5, 0.5, false, c.angle);
    EXPECT_EQ(Dump(d), c.want) << c.angle;
  }
}

TEST(Surface, RotationScalesMirrorsAndKeys) {
  TSurface src = Quad();
  TSurface d(6, 6);
  // Asking for 4 x 4 around (3,3) draws each source pixel as a 2 x 2 block covering pixels 1..4.
  d.DrawRotate(3, 3, 4, 4, Rect(0, 0, 2, 2), src, 0.5, 0.5, false, 0);
  EXPECT_EQ(Dump(d), "......|.AABB.|.AABB.|.CCDD.|.CCDD.|......|");
  d.SetSize(4, 4);
  // A negative width mirrors horizontally, as a reversed source rectangle does for Draw.
  d.DrawRotate(2, 2, -2, 2, Rect(0, 0, 2, 2), src, 0.5, 0.5, false, 0);  // negative width
  EXPECT_EQ(Dump(d), "....|.BA.|.DC.|....|");
  d.SetSize(4, 4);
  // Origin fractions of 0 put the source's top-left corner at the given point instead of its
  // middle.
  d.DrawRotate(0, 0, 2, 2, Rect(0, 0, 2, 2), src, 0.0, 0.0, false, 0);  // centre at (0, 0)
  EXPECT_EQ(Dump(d), "AB..|CD..|....|....|");
  d.SetSize(4, 4);
  src.TransparentColor = D;
  d.DrawRotateAlpha(2, 2, 2, 2, Rect(0, 0, 2, 2), src, 0.5, 0.5, true, 0, 255);
  EXPECT_EQ(Dump(d), "....|.AB.|.C..|....|");
  // Clipped at every edge and far away: nothing outside is touched, nothing crashes.
  for (int x : {-1, 0, 4, 5, -100000, 100000}) {
    TSurface e(4, 4);
    // No expectation: the call only has to stay in bounds for centres on, beside and far beyond
    // every edge at an eighth turn.
    e.DrawRotate(x, x, 2, 2, Rect(0, 0, 2, 2), src, 0.5, 0.5, false, 32);
  }
}

TEST(Surface, FillRectLeavesOutRightAndBottomEdges) {
  TSurface s(4, 3);
  // Right and bottom are exclusive, so Rect(1,0,3,2) fills x 1..2 and y 0..1. The colour goes
  // through ColorMatch, so 0x0000FF reads back raw as 0xFF0000.
  s.FillRect(Rect(1, 0, 3, 2), 0x0000FF);
  EXPECT_EQ(s.Pixel(1, 0), 0xFF0000u);
  EXPECT_EQ(s.Pixel(2, 1), 0xFF0000u);
  EXPECT_EQ(s.Pixel(3, 0), 0u);
  EXPECT_EQ(s.Pixel(1, 2), 0u);
  s.FillRect(Rect(-100, -100, 100000, 100000), 0x00FF00);  // clipped
  // 0x00FF00 is unchanged by the byte swap, so the raw read equals the colour given.
  EXPECT_EQ(s.Pixel(3, 2), 0x00FF00u);
}

TEST(Surface, LinesLeaveOutTheirEndPoint) {
  struct Case {
    int x1, y1, x2, y2;
    std::vector<std::pair<int, int>> on, off;
  } cases[] = {
      {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}, {{3, 0}}},
      {3, 1, 0, 1, {{3, 1}, {1, 1}}, {{0, 1}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}, {{3, 3}}},
      {2, 2, 2, 2, {}, {{2, 2}}},
  };
  for (const Case& c : cases) {
    TSurface s(5, 5);
    s.Line(c.x1, c.y1, c.x2, c.y2, 0xFFFFFF);
    for (auto [x, y] : c.on) EXPECT_EQ(s.Pixel(x, y), 0xFFFFFFu) << x << "," << y;
    for (auto [x, y] : c.off) EXPECT_EQ(s.Pixel(x, y), 0u) << x << "," << y;
  }
  TSurface s(5, 5);
  // The extreme end points must be clipped to the surface, painting all of row 2 and nothing in
  // row 1.
  s.Line(INT32_MIN, 2, INT32_MAX, 2, 0xFFFFFF);  // absurd: only what is on the surface
  for (int x = 0; x < 5; ++x) EXPECT_EQ(s.Pixel(x, 2), 0xFFFFFFu) << x;
  EXPECT_EQ(s.Pixel(0, 1), 0u);
}

TEST(Surface, CopyRectScales) {
  const TSurface src = Quad();
  TSurface d(4, 2);
  d.CopyRect(Rect(0, 0, 4, 2), src, Rect(0, 0, 2, 2));
  EXPECT_EQ(Dump(d), "AABB|CCDD|");
  // The 1 x 1 source rectangle at (1,1) is D, shrunk into the 1 x 1 destination at (0,0); the rest
  // keeps the previous copy.
  d.CopyRect(Rect(0, 0, 1, 1), src, Rect(1, 1, 2, 2));
  EXPECT_EQ(Dump(d), "DABB|CCDD|");
}

}  // namespace
}  // namespace belno::graphics
