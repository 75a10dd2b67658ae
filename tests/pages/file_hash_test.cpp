/*
 * Checks the byte hash against fixed expected values, then how file hashing builds on it. It
 * covers which files hash to 0, how hashing moves the script random generator, the hash of the
 * current page file, and how the file collector lists and sums the files of a resource tree. The
 * PagesTest fixture provides a temporary directory for the files.
 */
#include "resources/file_hash.h"

#include <gtest/gtest.h>

#include <string>

#include "natives/script_math.h"
#include "pages/pages_fixture.h"
#include "resources/page_file_enum.h"

namespace belno {
namespace {

using testing::PagesTest;

// Hash codes worked out by hand from the algorithm, independently of this code.
TEST(FileHashOf, KnownTexts) {
  // Each case gives the expected hash and the state HashBytes leaves in its by-reference state
  // argument.
  struct Case {
    std::string bytes;
    uint32_t hash;
    uint32_t finalState;
  };
  // 1024 bytes holding every byte value four times, so bytes above 127 are hashed as well.
  std::string all;
  for (int i = 0; i < 4; ++i)
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const Case cases[] = {
      {"", 0, 123459876},
      {"A", 1096601112, 1063758436},
      {"AB", 1500904138, 63638126},
      {"<resourcelist name=\"usr\">\r\n</resourcelist>\r\n", 296197604, 121424066},
      {all, 4257429982u, 968670777},
  };
  for (const Case& c : cases) {
    // Every case starts from the same state, so the cases do not depend on one another's order.
    uint32_t state = 123459876;
    EXPECT_EQ(HashBytes(c.bytes, state), c.hash) << c.bytes.size() << " bytes";
    EXPECT_EQ(state, c.finalState);
  }
}

using FileHashes = PagesTest;

// A file hashes to 0 when it is empty or missing, when its path is empty, or when it ends in
// exactly ".dll". "LIB.DLL" and "x.dll.txt" are hashed like the text "A".
TEST_F(FileHashes, FilesEmptyMissingAndLibraries) {
  dir.Put("empty.cmml", "");
  dir.Put("a.cmml", "A");
  dir.Put("lib.dll", "A");
  dir.Put("LIB.DLL", "A");
  dir.Put("x.dll.txt", "A");
  EXPECT_EQ(FileHash(Win("empty.cmml")), 0);
  EXPECT_EQ(FileHash(Win("missing.cmml")), 0);
  EXPECT_EQ(FileHash(Win("a.cmml")), 1096601112);
  EXPECT_EQ(FileHash(Win("lib.dll")), 0) << "only the exact extension .dll is skipped";
  EXPECT_EQ(FileHash(Win("LIB.DLL")), 1096601112);
  EXPECT_EQ(FileHash(Win("x.dll.txt")), 1096601112);
  EXPECT_EQ(FileHash(Win("")), 0);
}

// The generator started at 5, yet it ends at the final state of the "AB" case in KnownTexts, which
// starts from another state. So the starting state does not show in the result.
TEST_F(FileHashes, HashingMovesTheScriptRandomGenerator) {
  dir.Put("a.cmml", "AB");
  natives::ScriptRandom().SetState(5);
  FileHash(Win("a.cmml"));
  EXPECT_EQ(natives::ScriptRandom().State(), 63638126u);
  // A missing or empty file draws nothing.
  dir.Put("empty.cmml", "");
  FileHash(Win("empty.cmml"));
  FileHash(Win("missing.cmml"));
  EXPECT_EQ(natives::ScriptRandom().State(), 63638126u);
  // Restores the initial state so that later tests find the generator untouched.
  natives::ScriptRandom().SetState(natives::TScriptRandom::kInitialState);
}

// PageHashCode hashes CurrentPageFile. It gives 0 when no page file is set or the file is gone.
TEST_F(FileHashes, PageHashCodeNeedsALoadedPageFile) {
  EXPECT_EQ(PageHashCode(), 0);
  dir.Put("a.cmml", "A");
  CurrentPageFile = Win("a.cmml");
  EXPECT_EQ(PageHashCode(), 1096601112);
  CurrentPageFile = Win("gone.cmml");
  EXPECT_EQ(PageHashCode(), 0);
}

// "y" has no source and is left out. "A.CMML" names the same file as a.cmml and is listed once.
// The missing file is still listed but adds 0 to the sum.
TEST_F(FileHashes, TheCollectorListsEachFileOnceAndSumsTheirHashes) {
  dir.Put("a.cmml", "A");
  dir.Put("b.cmml", "AB");
  auto* list = new TResourceList("l", Win("a.cmml"));
  root->AddChild(list);
  list->AddChild(new TResourceList("x", Win("b.cmml")));
  list->AddChild(new TResourceList("y", ""));
  list->AddChild(new TResourceList("z", Win("A.CMML")));
  list->AddChild(new TResourceList("w", Win("missing.cmml")));
  TPageFileEnum files = CollectFiles(list);
  EXPECT_EQ(files.Files,
            (std::vector<std::string>{Win("a.cmml"), Win("b.cmml"), Win("missing.cmml")}));
  // The sum 2597505250 is above the int32 range. The cast compares only its low 32 bits, whatever
  // type SumHashes returns.
  EXPECT_EQ(static_cast<uint32_t>(files.SumHashes()), 1096601112u + 1500904138u);
  // A null list yields no files.
  EXPECT_TRUE(CollectFiles(nullptr).Files.empty());
}

}  // namespace
}  // namespace belno
