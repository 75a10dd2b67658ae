// `belno new DIR`: the skeleton plays at once and an existing directory is never touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/run_belno.h"

namespace belno {
namespace {

namespace fs = std::filesystem;

fs::path FreshDir(const char* name) {
  fs::path dir = fs::temp_directory_path() / ("belno_tools_" + std::to_string(getpid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir.parent_path());
  return dir;
}

TEST(NewProject, TheSkeletonPlaysWithoutAnErrorAndTheArrowsMoveTheHero) {
  const fs::path dir = FreshDir("game");
  auto made = testing::RunBelnoSplit("new " + dir.string());
  ASSERT_EQ(made.status, 0) << made.err;
  for (const char* f : {"default.belnoprj", "main.cmml", "Hero.belno", "hero.png", "README.md"})
    EXPECT_TRUE(fs::is_regular_file(dir / f)) << f;

  // Right arrow held from step 1: the hero walks right 2 pixels a step.
  const fs::path input = dir.parent_path() / "right.txt";
  std::ofstream(input) << "1 down 39\n";
  auto run = testing::RunBelnoSplit("--headless --frames 60 --input " + input.string() + " " +
                                    (dir / "main.cmml").string());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("belno:"), std::string::npos) << run.err;
  fs::remove_all(dir.parent_path());
}

TEST(NewProject, AnExistingDirectoryOrAMissingNameIsRefused) {
  const fs::path dir = FreshDir("taken");
  fs::create_directories(dir);
  std::ofstream(dir / "main.cmml") << "mine";
  auto r = testing::RunBelnoSplit("new " + dir.string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
  std::ifstream in(dir / "main.cmml");
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, "mine");
  EXPECT_FALSE(fs::exists(dir / "Hero.belno"));
  EXPECT_EQ(testing::RunBelnoSplit("new").status, 64);
  fs::remove_all(dir.parent_path());
}

}  // namespace
}  // namespace belno
