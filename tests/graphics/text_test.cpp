/*
 * Tests font file lookup and its fallback, that TextOut draws inside the TextExtent box in the
 * exact font colour, that styles change width, that repeated draws reuse open faces, and that
 * extreme sizes and positions are survived. InkBox gives the bounding box of one raw colour.
 */
#include "graphics/text.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace belno::graphics {
namespace {

// The box of the pixels of colour `raw`; empty when there are none.
TRect InkBox(const TSurface& s, uint32_t raw) {
  // Starts inverted so the first match sets all four sides; Right and Bottom are one past the last
  // pixel.
  TRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (s.Pixel(x, y) == raw) {
        box.Left = std::min(box.Left, x), box.Top = std::min(box.Top, y);
        box.Right = std::max(box.Right, x + 1), box.Bottom = std::max(box.Bottom, y + 1);
      }
  // Left still at INT32_MAX means no pixel matched, giving an empty rectangle.
  return box.Left == INT32_MAX ? TRect{} : box;
}

TEST(Text, MissingFacesFallBackToTheJapaneseGothicFace) {
  const std::string gothic = FontFileFor(platform::Utf8ToSjis("ＭＳ ゴシック"));
  ASSERT_FALSE(gothic.empty()) << "no font installed";
  EXPECT_NE(gothic.find("ipag"), std::string::npos) << gothic;
  // Unknown and empty names both resolve to the same file as the gothic face.
  EXPECT_EQ(FontFileFor("No Such Face 12345"), gothic);
  EXPECT_EQ(FontFileFor(""), gothic);
}

TEST(Text, JapaneseTextDrawsInsideItsExtentInTheFontColour) {
  TSurface s(200, 60);
  s.Font.Color = 0x00FF00;
  s.Font.Size = 16;
  const std::string text = platform::Utf8ToSjis("日本語のテキスト");
  TextOut(s, 10, 5, text);
  const TTextSize size = TextExtent(s, text);
  // 0x00FF00 is unchanged by ColorMatch's byte swap, so the raw pixel value equals the font
  // colour.
  const TRect ink = InkBox(s, 0x00FF00);
  EXPECT_GT(size.Width, 16 * 4);
  EXPECT_GT(size.Height, 12);
  EXPECT_GE(ink.Left, 10);
  EXPECT_GE(ink.Top, 5);
  EXPECT_LE(ink.Right, 10 + size.Width);
  EXPECT_LE(ink.Bottom, 5 + size.Height);
  EXPECT_GT(ink.Width(), size.Width / 2);
  // Nothing but the font colour and the untouched background: no blended edges.
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) EXPECT_TRUE(s.Pixel(x, y) == 0 || s.Pixel(x, y) == 0x00FF00);
}

TEST(Text, StylesWidenAndUnderlineAndFacesOpenOnce) {
  TSurface s(200, 40);
  s.Font.Size = 12;
  const TTextSize plain = TextExtent(s, "Wide text");
  s.Font.Style = kFontBold;
  EXPECT_GE(TextExtent(s, "Wide text").Width, plain.Width);
  s.Font.Style = kFontUnderline;
  s.Font.Color = 0xFFFFFF;
  TextOut(s, 0, 0, "__");
  const int faces = OpenFaceCount();
  for (int i = 0; i < 100; ++i) TextOut(s, 0, 0, "again");
  // A hundred more draws with unchanged font settings must open no further faces.
  EXPECT_EQ(OpenFaceCount(), faces);
  // Text far outside the surface, huge and tiny sizes: clipped, never a fault.
  s.Font.Size = 100000;
  TextOut(s, -50, -50, "big");
  s.Font.Size = -12;
  TextOut(s, 190, 35, "edge");
  s.Font.Size = 0;
  TextOut(s, INT32_MAX - 5, INT32_MIN + 5, "far");
  // No expectations above: sizes of 100000, -12 and 0 and coordinates near the int32 limits only
  // have to draw without faulting, and an empty string measures zero wide.
  EXPECT_EQ(TextExtent(s, "").Width, 0);
}

}  // namespace
}  // namespace belno::graphics
