/*
 * Draws each sprite kind onto small surfaces and compares text dumps, one character per pixel and
 * '|' after each row. Before each test the fixture makes the global pattern list hold only one 8 x
 * 6 sheet with a single 4 x 2 pattern, so pattern 0 names it. Afterwards it empties the list, so
 * no test sees another's sheets.
 */
#include "graphics/sprites.h"

#include <gtest/gtest.h>

#include <memory>

#include "graphics/patterns.h"
#include "image_files.h"

namespace belno::graphics {
namespace {

constexpr uint32_t kKey = 0xFF00FF, P = 0x101010, Q = 0x202020;

// A sheet with one 4 x 2 pattern "PPQQ / PQQQ" whose frame colour is kKey; inside it the
// pixel (1,1) of the pattern has the frame's colour (transparent).
class SpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sheet_.Surface = testing::Filled(8, 6, 0);
    testing::Frame(sheet_.Surface, 1, 1, 6, 4, kKey);
    const char* rows[] = {"PPQQ", "PKQQ"};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x)
        sheet_.Surface.SetPixel(2 + x, 2 + y, rows[y][x] == 'P' ? P : rows[y][x] == 'Q' ? Q : kKey);
    // Left and top are the pattern's first pixel; right and bottom lie one past its last (the
    // frame), giving 6 - 2 = 4 by 4 - 2 = 2. kKey is the transparent colour.
    sheet_.Elems = {{2, 2, 6, 4, kKey}};
    PatternList().TruncateFrom(0);
    PatternList().AddSheet(&sheet_);
  }
  void TearDown() override { PatternList().TruncateFrom(0); }

  static std::string Dump(const TSurface& s) {
    std::string out;
    for (int y = 0; y < s.Height(); ++y) {
      for (int x = 0; x < s.Width(); ++x) {
        const uint32_t p = s.Pixel(x, y);
        out += p == 0 ? '.' : p == P ? 'P' : p == Q ? 'Q' : p == 0xFFFFFF ? 'W' : '?';
      }
      out += '|';
    }
    return out;
  }

  TPatRects sheet_;
};

TEST_F(SpriteTest, PatternSpritesAreCentredTransparentAndMirrored) {
  TSurface d(6, 4);
  TGrpSprite s;
  s.X = 3, s.Y = 2, s.Pattern = 0;
  s.Draw(d);
  // Centred: the 4 x 2 pattern at (3, 2) starts at (3 - 2, 2 - 1) = (1, 1).
  EXPECT_EQ(Dump(d), "......|.PPQQ.|.P.QQ.|......|");
  EXPECT_EQ(s.GetBounds(d), Rect(1, 1, 5, 3));
  d.SetSize(6, 4);
  s.Flip = true;
  s.Draw(d);
  EXPECT_EQ(Dump(d), "......|.QQPP.|.QQ.P.|......|");
  for (int32_t bad : {-1, 1, 99}) {
    TSurface e(6, 4);
    s.Pattern = bad;
    s.Draw(e);
    EXPECT_EQ(Dump(e), "......|......|......|......|");
    // An invalid pattern number draws nothing and reports a one-pixel box at the sprite's own
    // position.
    EXPECT_EQ(s.GetBounds(e), Rect(3, 2, 4, 3));
  }
}

TEST_F(SpriteTest, DxSpritesRotateScaleFadeAndFlip) {
  EXPECT_EQ(DegreesToTurn256(-90), 192);
  EXPECT_EQ(DegreesToTurn256(90), 64);
  EXPECT_EQ(DegreesToTurn256(720), 0);
  EXPECT_EQ(DegreesToTurn256(-360), 0);
  // INT32_MIN % 360 is -128, and -128 + 360 = 232 is the same angle within one turn.
  EXPECT_EQ(DegreesToTurn256(INT32_MIN), DegreesToTurn256(INT32_MIN % 360 + 360));

  TDxGrpSprite s;
  s.X = 3, s.Y = 2, s.Pattern = 0;
  TSurface d(6, 4);
  s.Draw(d);  // the defaults draw as a plain pattern sprite
  EXPECT_EQ(Dump(d), "......|.PPQQ.|.P.QQ.|......|");

  d.SetSize(6, 6);
  s.Y = 3, s.Angle = -90;  // a quarter turn counter-clockwise
  s.Draw(d);
  // Turned -90 degrees about (3, 3): the Q columns end on top, and the transparent pixel lands at
  // (3, 3).
  EXPECT_EQ(Dump(d), "......|..QQ..|..QQ..|..P...|..PP..|......|");

  d.SetSize(10, 6);
  s.X = 5, s.Angle = 0, s.ScaleX = 2.0, s.ScaleY = 2.0;
  s.Draw(d);
  // Scale 2 doubles each pixel, so the 8 x 4 result centred at (5, 3) covers x 1..8 and y 1..4.
  EXPECT_EQ(Dump(d), "..........|.PPPPQQQQ.|.PPPPQQQQ.|.PP..QQQQ.|.PP..QQQQ.|..........|");

  // Flipped at scale 1: the width is trunc(-4 + 0.5) = -3 (one column less).
  d.SetSize(6, 4);
  s.X = 3, s.Y = 2, s.ScaleX = s.ScaleY = 1.0, s.Flip = true;
  s.Draw(d);
  EXPECT_EQ(Dump(d), "......|.QQP..|.QQ...|......|");

  // Opacity 0 draws nothing; 128 blends.
  TSurface fade = testing::Filled(6, 4, 0xFFFFFF);
  s.Flip = false, s.Alpha = 0;
  s.Draw(fade);
  EXPECT_EQ(fade.Pixel(1, 1), 0xFFFFFFu);
  s.Alpha = 128;
  s.Draw(fade);
  EXPECT_EQ(fade.Pixel(1, 1), BlendPixel(P, 0xFFFFFF, 128));
  EXPECT_EQ(fade.Pixel(2, 2), 0xFFFFFFu);  // transparent
}

TEST_F(SpriteTest, MapSpritesWrapInPieces) {
  // A 4 x 2 source "PPQQ / QQPP"; pixels of value 0 are transparent (panel surfaces).
  TSurface src(4, 2);
  const char* rows[] = {"PPQQ", "QQPP"};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) src.SetPixel(x, y, rows[y][x] == 'P' ? P : Q);
  TMapSprite m;
  m.Source = &src;
  m.SourceWidth = m.Width = 4;
  m.SourceHeight = m.Height = 2;
  TSurface d(4, 2);
  m.Draw(d);  // no scroll: one piece
  EXPECT_EQ(Dump(d), "PPQQ|QQPP|");
  d.SetSize(4, 2);
  m.ScrollX = 1, m.ScrollY = 1;  // both scrolls: four pieces
  m.Draw(d);
  // Each scrolled direction wraps what it pushes out onto the opposite side, so the picture is
  // drawn in four pieces.
  EXPECT_EQ(Dump(d), "QPPQ|PQQP|");
  EXPECT_EQ(m.GetBounds(d), Rect(0, 0, 4, 2));
  m.Rotated = true, m.X = 2, m.Y = 1, m.Angle = 180;
  d.SetSize(4, 2);
  m.Draw(d);
  EXPECT_EQ(Dump(d), "PPQQ|QQPP|");
  EXPECT_EQ(m.GetBounds(d), Rect(0, 0, 4, 2));
  // An unrotated map sprite with opacity blends each piece.
  TSurface w = testing::Filled(4, 2, 0xFFFFFF);
  m.Rotated = false, m.X = m.Y = 0, m.ScrollX = m.ScrollY = 0, m.Alpha = 128;
  m.Draw(w);
  EXPECT_EQ(w.Pixel(0, 0), BlendPixel(P, 0xFFFFFF, 128));
  // A null Source stands for a freed panel, and Draw must return without reading it.
  m.Source = nullptr;  // a freed panel: nothing
  m.Draw(w);
}

TEST_F(SpriteTest, ListSortsByDepthLargerFirstAndFrees) {
  TSpriteList list;
  auto rect = [](int x1, int y1, int x2, int y2, int color, int z) {
    auto r = std::make_unique<TRectSprite>();
    r->X = x1, r->Y = y1, r->X2 = x2, r->Y2 = y2, r->Color = color, r->Z = z;
    return r;
  };
  list.Add(rect(0, 0, 3, 1, 0x101010, 0));  // front
  list.Add(rect(1, 0, 4, 1, 0x202020, 5));  // behind
  // Larger Z draws first, so the Z 5 rectangle lies behind. Of the two Z 0 rectangles, the later
  // one draws over the earlier, leaving PPWW.
  list.Add(rect(2, 0, 4, 1, 0xFFFFFF, 0));  // same depth as the first, made later
  TSurface d(4, 1);
  list.DrawSprites(d);
  EXPECT_EQ(Dump(d), "PPWW|");
  list.FreeSprites();
  EXPECT_EQ(list.Count(), 0u);
}

TEST_F(SpriteTest, LinesRectanglesAndBounds) {
  TLineSprite l;
  l.X = 3, l.Y = 0, l.X2 = 0, l.Y2 = 0, l.Color = 0xFFFFFF;
  TSurface d(4, 1);
  l.Draw(d);
  // The line runs from (3, 0) back to (0, 0) without its end point, so column 0 stays clear, yet
  // its bounds cover both ends.
  EXPECT_EQ(Dump(d), ".WWW|");
  EXPECT_EQ(l.GetBounds(d), Rect(0, 0, 3, 0));
  TRectSprite r;
  r.X = 3, r.Y = 1, r.X2 = 1, r.Y2 = 0, r.Color = 0xFFFFFF;
  TSurface e(4, 2);
  r.Draw(e);
  // Reversed corners work as if swapped. Right and bottom are excluded, so (1, 0)-(3, 1) fills
  // only x 1..2 of row 0.
  EXPECT_EQ(Dump(e), ".WW.|....|");
}

TEST_F(SpriteTest, ExtremeValuesDrawWhatLiesOnTheSurfaceAndNeverOverflow) {
  TSurface src = testing::Filled(4, 2, P);
  TSurface d(8, 8);
  for (int32_t big : {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX}) {
    const int32_t neg = big == INT32_MIN ? INT32_MAX : neg;
    for (int32_t alpha : {128, 255}) {
      TMapSprite m;
      m.Source = &src;
      m.SourceWidth = m.Width = big;
      m.SourceHeight = m.Height = neg;
      m.ScrollX = big, m.ScrollY = neg, m.X = big, m.Y = big, m.Alpha = alpha;
      m.Draw(d);
      m.GetBounds(d);
      m.Rotated = true, m.Angle = big;
      m.Draw(d);
      m.GetBounds(d);
    }
    TGrpSprite g;
    g.X = big, g.Y = neg, g.Pattern = 0;
    g.Draw(d);
    g.GetBounds(d);
    g.Pattern = -1;
    g.GetBounds(d);
    // Each call must clip its extremes to the 8 x 8 surface without crashing; only the final
    // stretch is checked by pixel.
    d.DrawAlpha(Rect(big, big, neg, neg), Rect(neg, 0, big, 2), src, false, 128);
    d.Draw(big, big, Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), src, false);
    d.DrawRotate(4, 4, big, big, Rect(INT32_MIN, 0, INT32_MAX, 2), src, 0.5, 0.5, false, big);
  }
  d.SetSize(8, 8);
  d.DrawAlpha(Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), Rect(0, 0, 4, 2), src, false, 255);
  EXPECT_EQ(d.Pixel(0, 0), P);  // the centre of a huge stretch: some part of the source
}

TEST(HitTest, CentreDistanceRule) {
  EXPECT_TRUE(Overlap(Rect(0, 0, 4, 4), Rect(3, 3, 4, 4)));
  EXPECT_FALSE(Overlap(Rect(0, 0, 4, 4), Rect(4, 0, 5, 1)));
  // A 1 x 1 rectangle has half sizes 0: it overlaps only what reaches past its centre.
  EXPECT_FALSE(Overlap(Rect(0, 0, 1, 1), Rect(1, 0, 2, 1)));
  TSpriteList list;
  TInstance* owners[2] = {reinterpret_cast<TInstance*>(0x1000), reinterpret_cast<TInstance*>(0x2000)};
  for (int k = 0; k < 3; ++k) {
    auto r = std::make_unique<TRectSprite>();
    r->X = 0, r->Y = 0, r->X2 = 10, r->Y2 = 10;
    r->Owner = owners[k % 2];
    list.Add(std::move(r));
  }
  auto far = std::make_unique<TRectSprite>();
  far->X = 50, far->Y = 50, far->X2 = 60, far->Y2 = 60;
  list.Add(std::move(far));
  TSurface s(1, 1);
  const std::vector<TInstance*> hit = HitTest(Rect(5, 5, 6, 6), list, s);
  // Three sprites over the point belong to two owners. The result lists each owner once, in order
  // of first hit, and the far sprite adds none.
  EXPECT_EQ(hit, (std::vector<TInstance*>{owners[0], owners[1]}));
}

}  // namespace
}  // namespace belno::graphics
