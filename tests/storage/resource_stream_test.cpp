/*
 * Tests the resource streams of storage/resource_stream.h: the 96-byte header and its magic,
 * opening files for reading and writing, byte and little-endian integer I/O, and the console
 * warnings. The fixture records every console line through ConsoleHooks().lineListener, set in
 * SetUp and cleared in TearDown, so tests compare the exact warnings. testing::TempDir writes and
 * reads files by POSIX path and gives the code under test the internal "\" form. Readers begin
 * after the header, or at byte 0 for a headerless .map file. Writers leave a standard header
 * followed only by the new data.
 */
#include "storage/resource_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/console.h"
#include "storage/accessible_header.h"
#include "storage/stream_error.h"
#include "temp_dir.h"

namespace belno::storage {
namespace {

// Three 32-byte lines, each ending in CR LF, make the 96-byte header that MakeHeader produces and
// that writers leave at the start of a file.
const std::string kHeader =
    "BELNO_ACCESSIBLE_FILE_0001____\r\nREADABLE_WRITEABLE____________\r\n"
    "MEMORYCARD_0001_______________\r\n";

class ResourceStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConsoleHooks().lineListener = [this](const std::string& s) { lines_.push_back(s); };
  }
  void TearDown() override { ConsoleHooks().lineListener = nullptr; }
  std::vector<std::string> lines_;
  testing::TempDir tmp_;
};

// MakeHeader fills 96 bytes of Text and zero-terminates it; CheckHeader then sets Valid and prints
// nothing.
TEST_F(ResourceStreamTest, StandardHeaderIsTheDocumentedBytes) {
  TfHeader h;
  MakeHeader(h);
  ASSERT_EQ(kHeader.size(), 96u);
  EXPECT_EQ(std::string(h.Text, 96), kHeader);
  EXPECT_EQ(h.Text[96], '\0');
  CheckHeader(h);
  EXPECT_TRUE(h.Valid);
  EXPECT_TRUE(lines_.empty());
}

// Only the 21-byte magic at offset 0 is compared, with case counting; the version and the later
// lines are ignored. An embedded zero ends the text early.
TEST_F(ResourceStreamTest, HeaderValidityLooksOnlyAtTheMagic) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {kHeader, true},
      {"BELNO_ACCESSIBLE_FILE_0099____\r\nsomething else entirely", true},
      {"BELNO_ACCESSIBLE_FILE", true},
      {"BELNO_ACCESSIBLE_FIL", false},
      {"belno_accessible_file_0001", false},                    // letter case counts
      {std::string("BELNO_\0CCESSIBLE_FILE_0001", 26), false},  // text ends at a zero byte
      {"", false},
      {" BELNO_ACCESSIBLE_FILE", false},
  };
  for (const Case& c : cases) {
    lines_.clear();
    TfHeader h;
    // At most 96 bytes are copied, so rows longer than a header are cut to header size.
    std::memcpy(h.Text, c.text.data(), std::min<size_t>(c.text.size(), 96));
    CheckHeader(h);
    EXPECT_EQ(h.Valid, c.valid) << c.text;
    std::vector<std::string> expected;
    if (!c.valid) expected.push_back("warning: not a belno accessible");
    EXPECT_EQ(lines_, expected);
  }
}

// Whether the old file holds a full header with lots of data or only a 40-byte header that still
// has the magic, the result is the standard header plus the new bytes; old data is discarded.
TEST_F(ResourceStreamTest, WriterOnAnyAccessibleFileLeavesHeaderPlusData) {
  for (std::string old : {kHeader, kHeader + std::string(5000, 'x'), kHeader.substr(0, 40)}) {
    tmp_.Put("save.dat", old);
    auto out = OpenResourceWriter(tmp_.Win("save.dat"));
    ASSERT_TRUE(out);
    for (uint8_t b : {1, 2, 3}) WriteByte(*out, b);
    out->Close();
    EXPECT_EQ(tmp_.Get("save.dat"), kHeader + "\x01\x02\x03");
  }
}

// 0x12345678 is stored as 78 56 34 12 right after the header. A fourth ReadInt at the end of the
// data returns nullopt.
TEST_F(ResourceStreamTest, IntegersAreLittleEndianAndRoundTrip) {
  tmp_.Put("d.dat", kHeader);
  auto out = OpenResourceWriter(tmp_.Win("d.dat"));
  ASSERT_TRUE(out);
  for (int32_t v : {0x12345678, -1, INT32_MIN}) WriteInt(*out, v);
  out->Close();
  EXPECT_EQ(tmp_.Get("d.dat").substr(96, 4), "\x78\x56\x34\x12");
  auto in = OpenResourceReader(tmp_.Win("d.dat"));
  ASSERT_TRUE(in);
  EXPECT_EQ(ReadInt(*in), 0x12345678);
  EXPECT_EQ(ReadInt(*in), -1);
  EXPECT_EQ(ReadInt(*in), INT32_MIN);
  EXPECT_EQ(ReadInt(*in), std::nullopt);
}

TEST_F(ResourceStreamTest, HeaderOnlyFileReadsNothing) {
  tmp_.Put("h.dat", kHeader);
  auto in = OpenResourceReader(tmp_.Win("h.dat"));
  ASSERT_TRUE(in);
  EXPECT_EQ(ReadByte(*in), std::nullopt);
  EXPECT_TRUE(in->Eof());
}

// With only two bytes left ReadInt fails, and those bytes are consumed rather than left for
// ReadByte.
TEST_F(ResourceStreamTest, ShortIntegerConsumesTheLastBytes) {
  tmp_.Put("s.dat", kHeader + "\x07\x08");
  auto in = OpenResourceReader(tmp_.Win("s.dat"));
  ASSERT_TRUE(in);
  EXPECT_EQ(ReadInt(*in), std::nullopt);
  EXPECT_EQ(ReadByte(*in), std::nullopt);
}

// 9000 bytes force reads past the first buffer. A period of 251 does not line up with power-of-two
// buffer sizes, so a misplaced block shows as wrong bytes.
TEST_F(ResourceStreamTest, DataBeyondTheFirstBufferReadsBack) {
  std::string data;
  for (int i = 0; i < 9000; ++i) data += static_cast<char>(i % 251);
  tmp_.Put("big.dat", kHeader + data);
  auto in = OpenResourceReader(tmp_.Win("big.dat"));
  ASSERT_TRUE(in);
  std::string got;
  while (auto b = ReadByte(*in)) got += static_cast<char>(*b);
  EXPECT_EQ(got, data);
}

// A .map file without the magic is read from byte 0 after one warning. A writer replaces its
// contents with the header plus the new data.
TEST_F(ResourceStreamTest, MapFileWithoutHeaderIsReadFromItsStart) {
  tmp_.Put("level.map", std::string("\x05\x00\x00\x00\x09", 5));
  auto in = OpenResourceReader(tmp_.Win("level.map"));
  ASSERT_TRUE(in);
  EXPECT_EQ(ReadInt(*in), 5);
  EXPECT_EQ(ReadByte(*in), 9);
  EXPECT_EQ(ReadByte(*in), std::nullopt);
  EXPECT_EQ(lines_, std::vector<std::string>{"warning: not a belno accessible"});

  auto out = OpenResourceWriter(tmp_.Win("level.map"));
  ASSERT_TRUE(out);
  WriteByte(*out, 9);
  out->Close();
  EXPECT_EQ(tmp_.Get("level.map"), kHeader + "\x09");
}

// For any other extension both openers refuse, print two lines and leave the bytes alone. The
// names show that the ".map" match is exact and case-sensitive.
TEST_F(ResourceStreamTest, InvalidFileIsRefusedAndLeftAlone) {
  const std::string junk = "not an accessible file at all";
  // The extension must be exactly ".map"; the letter case of the rest of the path does not
  // matter for finding the file.
  for (std::string name : {"junk.dat", "junk.MAP", "junk.map.bak", "junkmap"}) {
    tmp_.Put(name, junk);
    lines_.clear();
    EXPECT_EQ(OpenResourceReader(tmp_.Win(name)), nullptr) << name;
    EXPECT_EQ(lines_, (std::vector<std::string>{"warning: not a belno accessible",
                                                "not a valid file. read aborted"}));
    lines_.clear();
    EXPECT_EQ(OpenResourceWriter(tmp_.Win(name)), nullptr) << name;
    EXPECT_EQ(lines_, (std::vector<std::string>{"warning: not a belno accessible",
                                                "not a valid file. not wrote"}));
    EXPECT_EQ(tmp_.Get(name), junk);
  }
}

// Exactly the 24 bytes holding the magic are accepted with no data. An empty file is refused by
// both openers and is not given a header.
TEST_F(ResourceStreamTest, TruncatedHeaders) {
  // Shorter than the magic: not valid, and nothing of the short read leaks into the check.
  tmp_.Put("t1.dat", "BELNO_ACC");
  EXPECT_EQ(OpenResourceReader(tmp_.Win("t1.dat")), nullptr);
  // The magic and nothing more: accepted, with no data after it.
  tmp_.Put("t2.dat", "BELNO_ACCESSIBLE_FILE_00");
  auto in = OpenResourceReader(tmp_.Win("t2.dat"));
  ASSERT_TRUE(in);
  EXPECT_EQ(ReadByte(*in), std::nullopt);
  // An empty file.
  tmp_.Put("t3.dat", "");
  EXPECT_EQ(OpenResourceReader(tmp_.Win("t3.dat")), nullptr);
  EXPECT_EQ(OpenResourceWriter(tmp_.Win("t3.dat")), nullptr);
  EXPECT_EQ(tmp_.Get("t3.dat"), "");
}

// The unary + turns the captureless lambdas into function pointers so one loop can cover both
// openers. Each must throw EStreamError naming the path.
TEST_F(ResourceStreamTest, MissingFileRaisesTheFileSystemError) {
  for (auto open : {+[](const std::string& p) { (void)OpenResourceReader(p); },
                    +[](const std::string& p) { (void)OpenResourceWriter(p); }}) {
    try {
      open(tmp_.Win("nothere.dat"));
      ADD_FAILURE() << "no error";
    } catch (const EStreamError& e) {
      EXPECT_NE(std::string(e.what()).find("nothere.dat"), std::string::npos) << e.what();
    }
  }
  EXPECT_FALSE(tmp_.Has("nothere.dat"));                       // the writer does not create it
  // A directory path throws as well, instead of yielding a stream.
  EXPECT_THROW(OpenResourceReader(tmp_.Win()), EStreamError);  // a directory
}

// The file is stored as Data/Save.DAT and opened in lower case with "\" separators.
TEST_F(ResourceStreamTest, FindsFilesIgnoringLetterCase) {
  tmp_.Put("Data/Save.DAT", kHeader + "z");
  auto in = OpenResourceReader(tmp_.Win("data\\save.dat"));
  ASSERT_TRUE(in);
  EXPECT_EQ(ReadByte(*in), 'z');
}

// The extension is taken from the last dot after the last "\" only. A dot in a directory name
// gives empty, a drive prefix is not a separator, and a trailing dot gives ".".
TEST(FileExtensionTest, LastComponentOnly) {
  EXPECT_EQ(FileExtension("C:\\a\\b.map"), ".map");
  EXPECT_EQ(FileExtension("C:\\a.map\\b"), "");
  EXPECT_EQ(FileExtension("x.tar.map"), ".map");
  EXPECT_EQ(FileExtension("C:x.map"), ".map");
  EXPECT_EQ(FileExtension("noext"), "");
  EXPECT_EQ(FileExtension("dot."), ".");
}

}  // namespace
}  // namespace belno::storage
