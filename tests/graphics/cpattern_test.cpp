/*
 * Checks a cpattern resource two ways: the markup line it writes back, and its initialisation
 * step, which adds its picture sheet to the global pattern list once per list build while counting
 * every step as done.
 */
#include "graphics/cpattern.h"

#include <gtest/gtest.h>

#include "graphics/patterns.h"
#include "image_files.h"
#include "platform/fs.h"
#include "support/program_dir.h"

namespace belno::graphics {
namespace {

TEST(CPat, WritesItsMarkupRelativeToThePage) {
  testing::ProgramDirScope dir;
  // dir.Win gives a Windows-style path inside the scoped program directory, and the markup expects
  // it shortened to pics\ship.bmp.
  TCPat pat("$ship", dir.Win("pics\\ship.bmp"));
  TStringList lines;
  pat.WriteMarkup(lines, " ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "<cpattern name=\"$ship\" src=\"pics\\ship.bmp\"/>");
}

TEST(CPat, AddsItsSheetOncePerListBuild) {
  testing::ProgramDirScope dir;
  TSurface sheet = testing::Filled(10, 6, 0);
  testing::Frame(sheet, 1, 1, 4, 4, 0xFF0000);
  const std::string path = dir.Win("a.bmp");
  testing::WriteBmp(sheet, platform::ToPosixPath(path));
  PatternList().TruncateFrom(0);
  TCPat pat("", path);  // no "$": names no global
  TInitContext ctx;
  pat.InitStep(ctx);
  pat.InitStep(ctx);  // a second pass of the same initialisation
  EXPECT_EQ(ctx.Done, 2);
  EXPECT_EQ(PatternList().TotalCount(), 1);
  PatternList().TruncateFrom(0);  // rebuilt: added again
  pat.InitStep(ctx);
  EXPECT_EQ(PatternList().TotalCount(), 1);
  PatternList().TruncateFrom(0);
}

}  // namespace
}  // namespace belno::graphics
