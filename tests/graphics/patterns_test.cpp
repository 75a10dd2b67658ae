#include "graphics/patterns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image_files.h"
#include "platform/fs.h"
#include "support/program_dir.h"

namespace belno::graphics {
namespace {

using testing::Filled;
using testing::Frame;

constexpr uint32_t kBack = 0x000000, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

struct Sheet {
  const char* name;
  TSurface surface;
  std::vector<TPatElem> want;
  std::vector<std::string> lines;
};

std::string Text(const std::vector<TPatElem>& elems) {
  std::string out;
  for (const TPatElem& e : elems)
    out += "(" + std::to_string(e.Left) + "," + std::to_string(e.Top) + "," +
           std::to_string(e.Right) + "," + std::to_string(e.Bottom) + " key " +
           std::to_string(e.TransparentKey) + ")";
  return out;
}

std::vector<Sheet> EdgeCaseSheets() {
  std::vector<Sheet> sheets;
  {
    // One background column between two frames is enough; pixels inside a found
    // pattern's region (its interior, the column right of it, the row below) start no
    // frame, also the one at column Right + 1 of the row below, which the scan must pass.
    TSurface s = Filled(16, 9, kBack);
    Frame(s, 1, 1, 5, 5, kRed);
    s.SetPixel(3, 3, kGreen);
    s.SetPixel(6, 6, kGreen);
    Frame(s, 7, 1, 11, 5, kBlue);
    sheets.push_back({"two frames", s, {{2, 2, 5, 5, kRed}, {8, 2, 11, 5, kBlue}}, {}});
  }
  {
    TSurface s = Filled(12, 8, kBack);
    Frame(s, 0, 0, 4, 4, kRed);  // at the corner: pixel (0, 0) is the background
    sheets.push_back({"top-left frame", s, {{1, 1, 12, 8, kRed}}, {"fail to q"}});
  }
  for (int right : {6, 7}) {  // right edge in one of the last two columns
    TSurface s = Filled(8, 7, kBack);
    Frame(s, 1, 1, right, 5, kRed);
    sheets.push_back({"right edge at the end", s, {{1, 1, 8, 7, kBack}}, {"fail to q"}});
  }
  {
    TSurface s = Filled(8, 6, kBack);
    Frame(s, 1, 1, 3, 3, kRed);
    s.SetPixel(2, 2, kGreen);
    sheets.push_back({"3x3 frame", s, {{2, 2, 3, 3, kRed}}, {}});
  }
  {
    TSurface s = Filled(8, 6, kBack);
    Frame(s, 1, 1, 2, 3, kRed);
    sheets.push_back({"2-wide frame", s, {{1, 1, 8, 6, kBack}}, {"(1,1)-(0,1)", "fail to q"}});
  }
  {
    // A frame that cannot be closed: something right of its right edge.
    TSurface s = Filled(10, 8, kBack);
    Frame(s, 1, 1, 5, 5, kRed);
    s.SetPixel(6, 3, kGreen);
    sheets.push_back({"open frame", s, {{1, 1, 10, 8, kBack}}, {"fail to q"}});
  }
  {
    TSurface s = Filled(6, 6, kBack);  // no frame at all: no pattern
    sheets.push_back({"empty sheet", s, {}, {}});
  }
  return sheets;
}

TEST(PatternCutting, EdgeCasesOnBmpAndPngSheets) {
  testing::ProgramDirScope dir;
  std::vector<std::string> lines;
  PatternHooks().console = [&lines](const std::string& l) { lines.push_back(l); };
  int n = 0;
  for (const Sheet& sheet : EdgeCaseSheets()) {
    for (const char* ext : {".bmp", ".png"}) {
      const std::string path = dir.Win("sheet" + std::to_string(n++) + ext);
      if (std::string(ext) == ".bmp")
        testing::WriteBmp(sheet.surface, platform::ToPosixPath(path));
      else
        testing::WritePngFile(sheet.surface, platform::ToPosixPath(path));
      lines.clear();
      TPatRects* cut = PatCache().MakeAllSpPats(path);
      ASSERT_NE(cut, nullptr);
      EXPECT_EQ(Text(cut->Elems), Text(sheet.want)) << sheet.name << ext;
      EXPECT_EQ(lines, sheet.lines) << sheet.name << ext;
    }
  }
  PatternHooks().console = nullptr;
}

TEST(PatternCutting, CacheCutsOnlySheetsWhoseFileChanged) {
  testing::ProgramDirScope dir;
  TSurface one = Filled(8, 6, kBack);
  Frame(one, 1, 1, 4, 4, kRed);
  TSurface two = Filled(8, 6, kBack);
  Frame(two, 1, 1, 3, 3, kBlue);
  const std::string a = dir.Win("a.bmp"), b = dir.Win("b.png");
  testing::WriteBmp(one, platform::ToPosixPath(a));
  testing::WritePngFile(two, platform::ToPosixPath(b));
  dir.SetTime(a, testing::ProgramDirScope::kSourceTime);
  dir.SetTime(b, testing::ProgramDirScope::kSourceTime);

  TPatternList list;
  const int cuts = PatCache().CutCount();
  list.AddPatternSet(a);
  list.AddPatternSet(b);
  EXPECT_EQ(list.TotalCount(), 2);
  EXPECT_EQ(PatCache().CutCount(), cuts + 2);

  // Rebuilding the list cuts nothing; touching one sheet cuts that one again.
  list.TruncateFrom(0);
  EXPECT_EQ(list.TotalCount(), 0);
  list.AddPatternSet(a);
  list.AddPatternSet(b);
  EXPECT_EQ(PatCache().CutCount(), cuts + 2);

  Frame(one, 5, 1, 6, 4, kBack);  // still one frame, but now larger
  Frame(one, 1, 1, 5, 4, kRed);
  testing::WriteBmp(one, platform::ToPosixPath(a));
  dir.SetTime(a, testing::ProgramDirScope::kSourceTime + 10);
  list.TruncateFrom(0);
  list.AddPatternSet(a);
  list.AddPatternSet(b);
  EXPECT_EQ(PatCache().CutCount(), cuts + 3);
  int32_t w, h;
  list.PatternSize(0, w, h);
  EXPECT_EQ(w, 3);
  list.PatternSize(1, w, h);
  EXPECT_EQ(w, 1);
}

TEST(PatternList, NumbersAcrossSheetsAndTruncates) {
  TPatRects s1, s2;
  s1.Elems = {{1, 1, 3, 4, 0}, {5, 1, 6, 2, 0}};
  s2.Elems = {{0, 0, 7, 7, 0}};
  TPatternList list;
  list.AddSheet(&s1);
  list.AddSheet(&s2);
  EXPECT_EQ(list.TotalCount(), 3);
  int32_t s, i, w, h;
  EXPECT_TRUE(list.Locate(2, s, i));
  EXPECT_EQ(s, 1);
  EXPECT_EQ(i, 0);
  for (int32_t bad : {-1, 3, INT32_MIN, INT32_MAX}) {
    EXPECT_FALSE(list.Locate(bad, s, i)) << bad;
    EXPECT_EQ(s, -1);
    list.PatternSize(bad, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
  }
  list.PatternSize(0, w, h);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 3);
  list.TruncateFrom(5);  // no such pattern: no change
  EXPECT_EQ(list.TotalCount(), 3);
  list.TruncateFrom(1);  // the sheet of pattern 1 and all after it
  EXPECT_EQ(list.TotalCount(), 0);
}

TEST(PatternList, UseKeyChangesTheSurfaceOnlyWhenTheKeyDiffers) {
  TPatRects sheet;
  EXPECT_EQ(sheet.CurrentKey, -2);
  TPatternList::UseKey(sheet, 0x123456);
  EXPECT_EQ(sheet.Surface.TransparentColor, 0x123456u);
  sheet.Surface.TransparentColor = 7;  // nobody else changes it; the list trusts its record
  TPatternList::UseKey(sheet, 0x123456);
  EXPECT_EQ(sheet.Surface.TransparentColor, 7u);
}

TEST(PatternList, TheTwoHundredAndSecondSheetAsksEachTime) {
  TPatRects sheet;
  sheet.Elems = {{1, 1, 2, 2, 0}};
  TPatternList list;
  for (int k = 0; k < 202; ++k) list.AddSheet(&sheet);
  std::vector<std::string> boxes;
  PatternHooks().messageBox = [&boxes](const std::string& t) { boxes.push_back(t); };
  int32_t s, i;
  list.Locate(200, s, i);
  EXPECT_TRUE(boxes.empty());
  list.Locate(201, s, i);
  list.Locate(201, s, i);
  PatternHooks().messageBox = nullptr;
  EXPECT_EQ(boxes, (std::vector<std::string>{"201??", "201??"}));
}

}  // namespace
}  // namespace belno::graphics
