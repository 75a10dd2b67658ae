// Pages of our own played by the real player, headless, with their last picture
// written by --screenshot and checked at pixels.
#include <gtest/gtest.h>

#include "graphics/image_loader.h"
#include "graphics/surface.h"
#include "image_files.h"
#include "pages/player_fixture.h"
#include "platform/text.h"

namespace belno {
namespace {

using graphics::TSurface;

constexpr uint32_t kGrey = 0x404040;  // "$bgcolor" 4210752
constexpr uint32_t kKey = 0xFF00FF, P = 0xFF0000, Q = 0x0000FF;

// A sheet with one 4 x 2 pattern "PPQQ / PKQQ" (K: the frame colour, transparent).
TSurface Sheet() {
  TSurface s = testing::Filled(10, 6, 0);
  testing::Frame(s, 1, 1, 6, 4, kKey);
  const char* rows[] = {"PPQQ", "PKQQ"};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      s.SetPixel(2 + x, 2 + y, rows[y][x] == 'P' ? P : rows[y][x] == 'Q' ? Q : kKey);
  return s;
}

class PagePicture : public testing::PlayerTest {
 protected:
  void WritePage(const std::vector<std::string>& sceneDraw, const std::string& sheetFile,
                 const std::vector<std::string>& sceneMain = {}) {
    Put("game/page.cmml",
        {"<resourcelist name=\"usr\">", " <resourcelist name=\"patterns\">",
         "  <cpattern name=\"$pat\" src=\"" + sheetFile + "\"/>", " </resourcelist>",
         " <resourcelist name=\"classes\">", "  <class name=\"Scene\" src=\"Scene.belno\"/>",
         "  <class name=\"Turner\" src=\"Turner.belno\"/>", " </resourcelist>",
         " <resourcelist name=\"global\">",
         "  <globalvalue name=\"$bgcolor\" value=\"4210752\"/>", " </resourcelist>",
         " <resourcelist name=\"gen\">", "  <generator className=\"Scene\" name=\"$scene\"/>",
         "  <generator className=\"Turner\" name=\"$turner\"/>", " </resourcelist>",
         "</resourcelist>"});
    std::vector<std::string> scene = {"extends Char;", "function draw() {"};
    scene.insert(scene.end(), sceneDraw.begin(), sceneDraw.end());
    scene.push_back("}");
    scene.insert(scene.end(), sceneMain.begin(), sceneMain.end());
    scene.push_back("while (1) update();");
    std::string text;
    for (const std::string& l : scene) text += platform::Utf8ToSjis(l) + "\r\n";
    root.Put("game/Scene.belno", text);
    Put("game/Turner.belno", {"extends Char;", "p = $pat; x = 300; y = 100; angle = 90;",
                              "alpha = 128;", "while (1) update();"});
  }

  TSurface Shot(const std::string& args, int* status = nullptr) {
    std::filesystem::remove(root.Posix("shot.png"));
    Run r = Play("--frames 5 --screenshot " + root.Posix("shot.png") + " " + args + " " +
                 root.Posix("game/page.cmml"));
    if (status) *status = r.status;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    if (::testing::Test::HasFailure() || getenv("BELNO_SHOW")) std::cerr << r.err;
    TSurface s;
    graphics::LoadImageFile(root.Posix("shot.png"), s);
    return s;
  }
};

TEST_F(PagePicture, APageDrawsWhereItsScriptsSay) {
  WritePage({"fillRect(10, 10, 30, 20, 255);",          // red, 0x00BBGGRR
             "drawLine(40, 5, 50, 5, 65280);",         // green, without its end point
             "native_set(0, 100, 100, $pat, 0, 0);",   // the pattern
             "native_set(0, 120, 100, $pat, 1, 0);",   // mirrored
             "drawText(200, 200, \"日本語\", 16777215, 16);",
             "panel.draw(400, 50, 4, 2, 1, 0, 4, 2, 0, 255, 0);"},
            "sheet.png",
            {"panel = new Panel(4, 2);", "panel.fillRect(0, 0, 4, 2, 65280);",
             "panel.fillRect(0, 0, 1, 2, 16711680);"});  // column 0 blue
  testing::WritePngFile(Sheet(), root.Posix("game/sheet.png"));
  const TSurface s = Shot("");
  ASSERT_EQ(s.Width(), 560);
  ASSERT_EQ(s.Height(), 381);
  EXPECT_EQ(s.Pixel(0, 0), kGrey);
  EXPECT_EQ(s.Pixel(559, 380), kGrey);
  // The rectangle without its right and bottom edges.
  EXPECT_EQ(s.Pixel(10, 10), 0xFF0000u);
  EXPECT_EQ(s.Pixel(29, 19), 0xFF0000u);
  EXPECT_EQ(s.Pixel(30, 19), kGrey);
  EXPECT_EQ(s.Pixel(29, 20), kGrey);
  // The line without its end point.
  EXPECT_EQ(s.Pixel(40, 5), 0x00FF00u);
  EXPECT_EQ(s.Pixel(49, 5), 0x00FF00u);
  EXPECT_EQ(s.Pixel(50, 5), kGrey);
  // The pattern centred at (100, 100) with its transparent pixel, and mirrored.
  const uint32_t want[2][4] = {{P, P, Q, Q}, {P, kGrey, Q, Q}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(s.Pixel(98 + x, 99 + y), want[y][x]) << x << "," << y;
      EXPECT_EQ(s.Pixel(118 + 3 - x, 99 + y), want[y][x]) << "mirrored " << x << "," << y;
    }
  // Turned a quarter turn clockwise and half translucent: the top row is the right column.
  EXPECT_EQ(s.Pixel(300, 98), graphics::BlendPixel(P, kGrey, 128));
  EXPECT_EQ(s.Pixel(300, 101), graphics::BlendPixel(Q, kGrey, 128));
  EXPECT_EQ(s.Pixel(299, 99), kGrey);
  EXPECT_EQ(s.Pixel(298, 98), kGrey);
  // The panel, scrolled by one column, wraps its first column to the right.
  EXPECT_EQ(s.Pixel(400, 50), 0x00FF00u);
  EXPECT_EQ(s.Pixel(402, 51), 0x00FF00u);
  EXPECT_EQ(s.Pixel(403, 50), 0x0000FFu);
  EXPECT_EQ(s.Pixel(404, 50), kGrey);
  // Japanese text: white pixels in its box and nowhere left of it.
  int white = 0;
  for (int y = 195; y < 240; ++y)
    for (int x = 190; x < 280; ++x)
      if (s.Pixel(x, y) == 0xFFFFFF) {
        ++white;
        EXPECT_GE(x, 200);
        EXPECT_GE(y, 200);
      }
  EXPECT_GT(white, 40);
}

TEST_F(PagePicture, SpriteNativesKeepTheirRules) {
  WritePage({"native_setText(10, 20, \"abc\");",  // fewer than five arguments: the box
             "setAdjust(5, 5);", "fillRect(15, 15, 17, 17, 255);", "setAdjust(0, 0);",
             "native_fillRect(0, 40, 5);",                  // too few: nothing
             "fillRect(50, 50, 60, 60, 255);",              // red, in front
             "native_fillRect(50, 50, 60, 60, 65280, 5);",  // green, further back
             "native_set(0, 70, 70, -1);",                  // no pattern: nothing
             "native_set(0, 80, 80, 99999);"},
            "sheet.png",
            {"print(\"w=\" + native_getPWidth($pat) + \" h=\" + native_getPHeight($pat) +",
             "      \" none=\" + native_getPWidth(-1) + \" \" + native_getPHeight(99999));",
             "q = new Panel(64, 64);", "q.resize(100, 50);",
             "print(\"resized \" + q.getPixel(127, 63) + \" \" + q.getPixel(128, 0) + \" \" +",
             "      q.getPixel(0, 64));",
             "q.setTransparentColor(255);", "q.fillRect(0, 0, 2, 2, 255);",
             "print(\"pixel \" + q.getPixel(1, 1));",
             "print(\"text \" + (textWidth(\"abc\", 12) > 0) + \" \" + (textHeight(\"abc\", 12) > 0));",
             // No scaleY: both directions by scaleX, so the 4 x 2 pattern covers 8 x 4.
             "d = new Panel(20, 10);", "d.drawDxSprite(10, 5, $pat, 0, 0, 2);",
             "print(\"dx \" + d.getPixel(6, 3) + \" \" + d.getPixel(13, 6) + \" \" + d.getPixel(5, 3) +",
             "      \" \" + d.getPixel(6, 7));"});
  testing::WritePngFile(Sheet(), root.Posix("game/sheet.png"));
  std::filesystem::remove(root.Posix("shot.png"));
  Run r = Play("--frames 3 --screenshot " + root.Posix("shot.png") + " " +
               root.Posix("game/page.cmml"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "w=4 h=2 none=0 0")) << r.out;
  EXPECT_TRUE(Has(r.out, "resized 0 -1 -1")) << r.out;
  EXPECT_TRUE(Has(r.out, "pixel 255")) << r.out;
  EXPECT_TRUE(Has(r.out, "text 1 1")) << r.out;
  EXPECT_TRUE(Has(r.out, "dx 255 16711680 0 0")) << r.out;
  // The box comes once per drawing step: three steps, three boxes.
  EXPECT_EQ(Count(r.err, "belno: SetText...3"), 3u) << r.err;
  TSurface s;
  graphics::LoadImageFile(root.Posix("shot.png"), s);
  EXPECT_EQ(s.Pixel(10, 10), 0xFF0000u);  // adjusted by (5, 5)
  EXPECT_EQ(s.Pixel(11, 11), 0xFF0000u);
  EXPECT_EQ(s.Pixel(12, 12), kGrey);
  EXPECT_EQ(s.Pixel(0, 40), kGrey);
  EXPECT_EQ(s.Pixel(55, 55), 0xFF0000u);  // Z 0 in front of Z 5
  int white = 0;  // the white 12-point text of the three-argument call
  for (int y = 20; y < 40; ++y)
    for (int x = 10; x < 40; ++x) white += s.Pixel(x, y) == 0xFFFFFF;
  EXPECT_GT(white, 10);
}

TEST_F(PagePicture, AMissingSheetIsSaidAndTheSubstituteDrawn) {
  WritePage({"native_set(0, 100, 100, $pat, 0, 0);"}, "nowhere.bmp");
  std::filesystem::remove(root.Posix("shot.png"));
  Run r = Play("--frames 5 --screenshot " + root.Posix("shot.png") + " " +
               root.Posix("game/page.cmml"));
  EXPECT_EQ(r.status, 1);  // the game plays on; the run says at its end that it was not whole
  EXPECT_TRUE(Has(r.err, "nowhere.bmp" + platform::SjisToUtf8(platform::Utf8ToSjis(
                                             "というキャラクタパターンのファイルはありません"))))
      << r.err;
  TSurface s;
  graphics::LoadImageFile(root.Posix("shot.png"), s);
  // The 404 picture's pattern is 18 x 7 with a grey body: its centre lies at (100, 100).
  EXPECT_EQ(s.Pixel(100, 97), 0x404040u);
  EXPECT_EQ(s.Pixel(91, 97), 0x404040u);
}

TEST_F(PagePicture, ScreenshotNeedsAFileAndScreenGlobalsFollowThePicture) {
  Run r = Play("--screenshot");
  EXPECT_EQ(r.status, 64);
  EXPECT_TRUE(Has(r.err, "--screenshot needs a file")) << r.err;
  WritePage({}, "nowhere.bmp", {"print(\"size \" + $screenWidth + \"x\" + $screenHeight);"});
  r = Play("--frames 2 " + root.Posix("game/page.cmml"));
  EXPECT_TRUE(Has(r.out, "size 560x381")) << r.out << r.err;
}

TEST_F(PagePicture, KernelSheetsComeFirstAndPageLoadsRebuildTheList) {
  // The kernel gets a pattern list of its own with the substitute picture as its sheet.
  std::string kernel = root.Get("kernel/resource.belnores");
  const std::string tail = "</resourcelist>";
  kernel.insert(kernel.rfind(tail), " <resourcelist name=\"patterns\">\r\n"
                                    "  <cpattern name=\"$kpat\" src=\"images\\404.bmp\"/>\r\n"
                                    " </resourcelist>\r\n");
  root.Put("kernel/resource.belnores", kernel);
  WritePage({"native_set(0, 100, 100, $kpat, 0, 0);"}, "sheet.png",
            {"print(\"kernel \" + $kpat + \" page \" + $pat + \" w \" + native_getPWidth($kpat) + \" \" +",
             "      native_getPWidth($pat));"});
  testing::WritePngFile(Sheet(), root.Posix("game/sheet.png"));
  Run r = Play("--frames 2 " + root.Posix("game/page.cmml"));
  EXPECT_TRUE(Has(r.out, "kernel 0 page 1 w 18 4")) << r.out << r.err;
}

TEST_F(PagePicture, HostileDrawingValuesNeverCrashThePlayer) {
  WritePage({"fillRect(-2147483647, -2147483647, 2147483647, 2147483647, 255);",
             "drawLine(-2147483647, 5, 2147483647, 6, 65280);",
             "_n_drawDxSprite(10, 10, $pat, 1, 0, -2147483647, 99999, 100000000.0, -100000000.0);",
             "_n_drawDxSprite(10, 10, $pat, 1, 0, 45, -5, 0.0, 0.0);",
             "native_setText(-5000, -5000, \"x\", 255, 2147483647, 0);",
             "native_setText(100, 100, \"y\", 255, -2147483647, 0);",
             "native_set(0, 2147483647, -2147483647, $pat, 1, 0);",
             "p2.draw(-2147483647, 0, 2147483647, -5, 2147483647, -2147483647, 2147483647, 9, 0, 128, 0);",
             "p2.draw(30, 30, 64, 64, -2147483647, 0, 64, 64, 0, 255, -2147483647, 1);"},
            "sheet.png",
            {"p2 = new Panel(64, 64);", "p2.resize(2147483647, 1);",
             "print(\"after resize\");"});
  testing::WritePngFile(Sheet(), root.Posix("game/sheet.png"));
  std::filesystem::remove(root.Posix("shot.png"));
  Run r = Play("--frames 3 --screenshot " + root.Posix("shot.png") + " " +
               root.Posix("game/page.cmml"));
  EXPECT_EQ(r.status, 2) << r.err;  // the game plays on; the exit code tells of the error
  EXPECT_TRUE(Has(r.err, "too large")) << r.err;  // the resize is a run-time error
  EXPECT_FALSE(Has(r.out, "after resize"));
  TSurface s;
  graphics::LoadImageFile(root.Posix("shot.png"), s);
  EXPECT_EQ(s.Pixel(0, 0), 0xFF0000u);  // the huge rectangle covers the picture
}

TEST_F(PagePicture, ScreenshotThatCannotBeWrittenFailsTheRun) {
  WritePage({}, "nowhere.bmp");
  Run r = Play("--frames 2 --screenshot " + root.Posix("no/such/dir/shot.png") + " " +
               root.Posix("game/page.cmml"));
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(Has(r.err, "cannot write the screenshot")) << r.err;
}

}  // namespace
}  // namespace belno
