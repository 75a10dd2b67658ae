#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "base/console.h"
#include "platform/text.h"
#include "resources/resource_list.h"
#include "storage/binary_natives.h"
#include "storage/file_natives.h"
#include "storage/host_handles.h"
#include "storage/resource_stream_natives.h"
#include "support/vm_fixture.h"
#include "temp_dir.h"
#include "vm/globals.h"
#include "vm/kernel_classes.h"
#include "vm/resource.h"
#include "vm/rtti.h"
#include "vm/runtime_error.h"

namespace belno::storage {
namespace {

const std::string kHeader =
    "BELNO_ACCESSIBLE_FILE_0001____\r\nREADABLE_WRITEABLE____________\r\n"
    "MEMORYCARD_0001_______________\r\n";

// What the fake interpreter saw and what getURL() yields.
std::vector<std::string> snippets;
std::string url;
bool urlRuns = true;

// Plays the interpreter for "$_tmp_valueOf=$_tmp_rrdr.getURL();": stores `url`.
int FakeEvalSnippet(const std::string& source) {
  snippets.push_back(source);
  if (!urlRuns) return 1;
  if (TValue* slot = FindGlobal("$_tmp_valueOf")) StoreString(slot, url);
  return 0;
}

// A kernel tree with a "usrglobal" list, a page directory, and a way to call natives the
// way the interpreter does: the receiver slot above its arguments.
class StorageNativesTest : public testing::VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    root_ = new TResourceList("", "");
    auto* usrglobal = new TResourceList("usrglobal", "");
    root_->AddChild(usrglobal);
    ResourceRoot = root_;
    GlobalValueList = usrglobal;
    savedBaseDir_ = ResourceBaseDir;
    ResourceBaseDir = tmp_.Win("page");
    tmp_.Put("page/page.cmml", "<page/>");
    ScriptHooks().evalSnippet = &FakeEvalSnippet;
    snippets.clear();
    urlRuns = true;
    ConsoleHooks().lineListener = [this](const std::string& s) { lines_.push_back(s); };
    handlesAtStart_ = LiveHandleCount();
  }
  void TearDown() override {
    EXPECT_EQ(LiveHandleCount(), handlesAtStart_) << "handles left behind";
    ConsoleHooks().lineListener = nullptr;
    ScriptHooks().evalSnippet = nullptr;
    ResourceBaseDir = savedBaseDir_;
    for (TValue& v : keep_) StoreNull(&v);
    DestroyResource(root_);
    VmTest::TearDown();
  }

  // A String argument, released at tear-down.
  TValue Str(const std::string& text) {
    keep_.emplace_back(TValue::Null());
    StoreString(&keep_.back(), text);
    return keep_.back();
  }

  // Calls `proc` with a receiver and arguments; returns the receiver slot's value after
  // the call. A String result is returned as its text in `text`.
  TValue Call(NativeProc proc, std::initializer_list<TValue> args,
              TValue receiver = TValue::Int(-77)) {
    std::vector<TValue> frame(args.size() + 1);
    size_t i = args.size();
    for (const TValue& a : args) frame[--i] = a;  // argument 1 lies right below the receiver
    frame.back() = receiver;
    proc(&frame.back(), static_cast<int32_t>(args.size()), 0);
    TValue result = frame.back();
    text.clear();
    if (ValueToObject(&result)) {
      text = ValueToText(&result);
      StoreNull(&frame.back());
      result = TValue::Null();
      isString = true;
    } else {
      isString = false;
    }
    return result;
  }

  testing::TempDir tmp_;
  TResourceList* root_ = nullptr;
  std::vector<std::string> lines_;
  std::string text;
  bool isString = false;

 private:
  std::vector<TValue> keep_;
  std::string savedBaseDir_;
  size_t handlesAtStart_ = 0;
};

TEST_F(StorageNativesTest, BinWriterAndBinReader) {
  TValue w = Call(&BinWriterInit, {});
  ASSERT_EQ(w.tag, vkHost);
  EXPECT_EQ(ValueToText(&w), "TBinaryOutputStream");
  Call(&BinWriterWriteInt, {w, TValue::Int(1)});
  Call(&BinWriterWriteInt, {w, TValue::Float(-1.9f)});  // ValueToInt truncates
  Call(&BinWriterToB64, {w});
  ASSERT_TRUE(isString);
  EXPECT_EQ(text, "AQAAAP////8=");
  Call(&BinWriterFree, {w});

  TValue r = Call(&BinReaderInit, {Str("AQAAAP////8=")});
  ASSERT_EQ(r.tag, vkHost);
  EXPECT_EQ(Call(&BinReaderReadInt, {r}).i, 1);
  EXPECT_EQ(Call(&BinReaderReadInt, {r}).i, -1);
  EXPECT_EQ(Call(&BinReaderReadInt, {r}).i, 0);
  Call(&BinReaderFree, {r});

  // The argument is read through its display text: an integer is its digits.
  TValue n = Call(&BinReaderInit, {TValue::Int(1234)});
  EXPECT_EQ(Call(&BinReaderReadInt, {n}).i, 0xF86DD7);  // "1234" decodes to D7 6D F8
  Call(&BinReaderFree, {n});
}

TEST_F(StorageNativesTest, TooFewArgumentsLeaveTheReceiver) {
  struct Case {
    NativeProc proc;
    int needed;
  } cases[] = {
      {&BinWriterWriteInt, 2},   {&BinWriterToB64, 1},         {&BinWriterFree, 1},
      {&BinReaderInit, 1},       {&BinReaderReadInt, 1},       {&BinReaderFree, 1},
      {&ResourceReaderRead, 1},  {&ResourceReaderReadInt, 1},  {&ResourceReaderClose, 1},
      {&ResourceWriterWrite, 2}, {&ResourceWriterWriteInt, 2}, {&ResourceWriterClose, 1},
      {&ObjectFileExists, 1},    {&ObjectMoveFile, 2},         {&ObjectDeleteFile, 1},
      {&FileReaderOpen, 2},      {&FileReaderClose, 1},        {&FileReaderEof, 1},
      {&FileReaderRead, 1},      {&FileReaderReadLn, 1},       {&FileWriterOpen, 2},
      {&FileWriterClose, 1},     {&FileWriterWrite, 2},        {&FileWriterWriteLn, 2},
  };
  for (const Case& c : cases) {
    std::vector<TValue> args(c.needed - 1, TValue::Int(0));
    std::vector<TValue> frame = args;
    frame.push_back(TValue::Int(-77));
    c.proc(&frame.back(), c.needed - 1, 0);
    EXPECT_EQ(frame.back().tag, vkInt);
    EXPECT_EQ(frame.back().i, -77);
  }
  EXPECT_FALSE(tmp_.Has("page/files"));
}

TEST_F(StorageNativesTest, InvalidHandlesAreRefusedNotFollowed) {
  TValue w = Call(&BinWriterInit, {});
  Call(&BinWriterFree, {w});
  Call(&BinWriterFree, {w});  // freeing twice does nothing
  int32_t local = 5;
  TValue forged = TValue::Make(vkHost, LowAddress(&local));  // what TObject(n) can make
  TValue reader = Call(&BinReaderInit, {Str("AAAA")});
  for (TValue bad : {w, forged, TValue::Int(0), TValue::Null(), reader}) {
    try {
      Call(&BinWriterWriteInt, {bad, TValue::Int(1)});
      ADD_FAILURE() << "accepted " << ValueToText(&bad);
    } catch (const ERuntimeError& e) {
      EXPECT_EQ(std::string(e.what()), "BinWriter._n_writeInt" + SJ(":無効なハンドルです"));
    }
  }
  EXPECT_THROW(Call(&FileReaderEof, {TValue::Int(0)}), ERuntimeError);  // a failed open's 0
  EXPECT_THROW(Call(&FileWriterWriteLn, {reader, Str("x")}), ERuntimeError);
  EXPECT_THROW(Call(&ResourceReaderRead, {reader}), ERuntimeError);
  Call(&FileReaderClose, {forged});
  Call(&ResourceWriterClose, {TValue::Int(0)});
  Call(&BinReaderFree, {reader});
}

TEST_F(StorageNativesTest, ScriptFilesRoundTrip) {
  TValue w = Call(&FileWriterOpen, {TValue::Null(), Str("save\\slot:1/.txt")});
  ASSERT_EQ(w.tag, vkHost);
  EXPECT_EQ(ValueToText(&w), "TFileWriter");
  Call(&FileWriterWriteLn, {w, Str("ab\rc")});
  Call(&FileWriterWrite, {w, TValue::Int(0x10D)});  // low 8 bits: CR
  Call(&FileWriterWrite, {w, TValue::Int(10)});
  Call(&FileWriterWriteLn, {w, TValue::Int(42)});
  Call(&FileWriterClose, {w});
  EXPECT_EQ(tmp_.Get("page/files/saveslot1.txt"), "ab\rc\r\n42");

  EXPECT_EQ(Call(&ObjectFileExists, {Str("saveslot1.txt")}).i, 1);
  TValue r = Call(&FileReaderOpen, {TValue::Null(), Str("SAVESLOT1.TXT")});
  ASSERT_EQ(r.tag, vkHost);
  EXPECT_EQ(Call(&FileReaderEof, {r}).i, 0);
  Call(&FileReaderReadLn, {r});
  EXPECT_TRUE(isString);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(Call(&FileReaderRead, {r}).i, '4');
  Call(&FileReaderReadLn, {r});
  EXPECT_EQ(text, "2");
  EXPECT_EQ(Call(&FileReaderEof, {r}).i, 1);
  EXPECT_EQ(Call(&FileReaderReadLn, {r}).tag, vkNull);
  EXPECT_EQ(Call(&FileReaderRead, {r}).tag, vkNull);
  Call(&FileReaderClose, {r});

  EXPECT_EQ(Call(&ObjectMoveFile, {Str("saveslot1.txt"), Str("old.txt")}).i, 1);
  EXPECT_EQ(Call(&ObjectMoveFile, {Str("saveslot1.txt"), Str("old.txt")}).i, 0);
  EXPECT_EQ(Call(&ObjectDeleteFile, {Str("old.txt")}).i, 1);
  EXPECT_EQ(Call(&ObjectDeleteFile, {Str("old.txt")}).i, 0);
  EXPECT_EQ(Call(&ObjectFileExists, {Str("old.txt")}).i, 0);
}

TEST_F(StorageNativesTest, ScriptFileOpeningFailuresGiveZero) {
  EXPECT_EQ(Call(&FileReaderOpen, {TValue::Null(), Str("missing")}).i, 0);
  EXPECT_FALSE(tmp_.Has("page/files"));  // reading never creates the directory
  EXPECT_EQ(Call(&FileWriterOpen, {TValue::Null(), Str("..")}).i, 0);
  EXPECT_TRUE(tmp_.Has("page/files"));  // writing does, before looking at the name
  EXPECT_EQ(Call(&ObjectFileExists, {Str("..\\page.cmml")}).i, 0);
  EXPECT_EQ(Call(&ObjectDeleteFile, {Str("..")}).i, 0);
  EXPECT_EQ(Call(&ObjectMoveFile, {Str(".."), Str("x")}).i, 0);
  EXPECT_EQ(tmp_.Get("page/page.cmml"), "<page/>");

  TValue w = Call(&FileWriterOpen, {TValue::Null(), Str("")});  // "untitled"
  ASSERT_EQ(w.tag, vkHost);
  Call(&FileWriterWriteLn, {w, Str("x")});
  Call(&FileWriterClose, {w});
  EXPECT_EQ(tmp_.Get("page/files/untitled"), "x");
}

TEST_F(StorageNativesTest, TheDirectoryFollowsTheLoadedPage) {
  tmp_.Put("page/files/a.txt", "1");
  tmp_.Put("other/files/b.txt", "2");
  EXPECT_EQ(Call(&ObjectFileExists, {Str("a.txt")}).i, 1);
  ResourceBaseDir = tmp_.Win("other");
  EXPECT_EQ(Call(&ObjectFileExists, {Str("a.txt")}).i, 0);
  EXPECT_EQ(Call(&ObjectFileExists, {Str("b.txt")}).i, 1);
}

TEST_F(StorageNativesTest, ResourceReaderAndWriterUseTheReceiversUrl) {
  tmp_.Put("page/data/save.dat", kHeader + std::string("\x07\x00\x00\x00\x09", 5));
  url = tmp_.Win("page/data/save.dat");
  TValue in = Call(&ResourceReaderInit, {});
  ASSERT_EQ(snippets.size(), 1u);
  EXPECT_EQ(snippets[0], "extends Object; $_tmp_valueOf=$_tmp_rrdr.getURL();");
  ASSERT_EQ(in.tag, vkHost);
  EXPECT_EQ(Call(&ResourceReaderReadInt, {in}).i, 7);
  EXPECT_EQ(Call(&ResourceReaderRead, {in}).i, 9);
  EXPECT_EQ(Call(&ResourceReaderRead, {in}).tag, vkNull);
  EXPECT_EQ(Call(&ResourceReaderReadInt, {in}).tag, vkNull);
  Call(&ResourceReaderClose, {in});

  TValue out = Call(&ResourceWriterInit, {});
  EXPECT_EQ(snippets.back(), "extends Object; $_tmp_valueOf=$_tmp_rwrt.getURL();");
  ASSERT_EQ(out.tag, vkHost);
  TValue b = Call(&ResourceWriterWrite, {out, TValue::Int(0x1FF)});
  EXPECT_EQ(b.tag, vkInt);
  EXPECT_EQ(b.i, 0xFF);
  EXPECT_EQ(Call(&ResourceWriterWriteInt, {out, TValue::Int(-2)}).i, -2);
  Call(&ResourceWriterClose, {out});
  EXPECT_EQ(tmp_.Get("page/data/save.dat"), kHeader + "\xFF\xFE\xFF\xFF\xFF");
}

TEST_F(StorageNativesTest, ResourceStreamFailures) {
  // An invalid file: the console lines, no handle, the receiver stays the result.
  tmp_.Put("page/data/junk.dat", "junk");
  url = tmp_.Win("page/data/junk.dat");
  TValue r = Call(&ResourceReaderInit, {});
  EXPECT_EQ(r.tag, vkInt);
  EXPECT_EQ(r.i, -77);
  EXPECT_EQ(Call(&ResourceWriterInit, {}).i, -77);
  EXPECT_EQ(lines_, (std::vector<std::string>{
                        "warning: not a belno accessible", "not a valid file. read aborted",
                        "warning: not a belno accessible", "not a valid file. not wrote"}));
  EXPECT_EQ(tmp_.Get("page/data/junk.dat"), "junk");

  // A missing file: the file system's error as a run-time error.
  url = tmp_.Win("page/data/none.dat");
  try {
    Call(&ResourceReaderInit, {});
    ADD_FAILURE() << "no error";
  } catch (const ERuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot open file"), std::string::npos);
  }
  EXPECT_THROW(Call(&ResourceWriterInit, {}), ERuntimeError);
  EXPECT_FALSE(tmp_.Has("page/data/none.dat"));

  // getURL() that does not run must not reuse the URL of the call before.
  tmp_.Put("page/data/good.dat", kHeader);
  url = tmp_.Win("page/data/good.dat");
  TValue ok = Call(&ResourceReaderInit, {});
  ASSERT_EQ(ok.tag, vkHost);
  Call(&ResourceReaderClose, {ok});
  urlRuns = false;
  EXPECT_THROW(Call(&ResourceWriterInit, {}), ERuntimeError);
  EXPECT_EQ(tmp_.Get("page/data/good.dat"), kHeader);
}

// Accessible files stay inside the project's tree: a URL that leaves it (an absolute
// path elsewhere, "..", a link placed inside that leads out) is refused with a console
// line, and the file is left as it was.
TEST_F(StorageNativesTest, ResourceStreamsStayInsideTheProject) {
  tmp_.Put("page/in.map", "abc");
  tmp_.Put("outside.map", "keep");
  std::filesystem::create_symlink(tmp_.Posix("outside.map"), tmp_.Posix("page/link.map"));
  std::filesystem::create_symlink("..", tmp_.Posix("page/up"));
  for (const std::string& u :
       {tmp_.Win("outside.map"), std::string("..\\outside.map"), std::string("../outside.map"),
        std::string("/etc/passwd"), std::string("link.map"), std::string("up\\outside.map")}) {
    url = u;
    lines_.clear();
    EXPECT_EQ(Call(&ResourceReaderInit, {}).i, -77) << u;
    EXPECT_EQ(Call(&ResourceWriterInit, {}).i, -77) << u;
    ASSERT_EQ(lines_.size(), 2u) << u;
    EXPECT_EQ(lines_[0], "outside the project: access refused: " + u);
  }
  EXPECT_EQ(tmp_.Get("outside.map"), "keep");
  // A relative URL resolves against the project's directory.
  url = "in.map";
  TValue r = Call(&ResourceReaderInit, {});
  ASSERT_EQ(r.tag, vkHost);
  EXPECT_EQ(Call(&ResourceReaderRead, {r}).i, 'a');
  Call(&ResourceReaderClose, {r});
}

// A sub-folder of the project swapped with a link to the outside and back, over and over,
// while a script opens an accessible file in it: each opening reaches the file inside or
// is refused as today (the console line, or the error of a file that is not there), and
// the file outside keeps its bytes.
TEST_F(StorageNativesTest, ASubFolderSwappedForALinkLeadsNowhere) {
  tmp_.Put("outside/save.map", kHeader + "keep");
  tmp_.Put("page/data/save.map", kHeader + "own");
  const std::string data = tmp_.Posix("page/data"), swap = tmp_.Posix("page/swap");
  std::filesystem::create_symlink("../outside", swap);
  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    while (!stop)
      ASSERT_EQ(renameat2(AT_FDCWD, data.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE), 0);
  });
  url = "data\\save.map";
  int opened = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < end &&
         tmp_.Get("outside/save.map") == kHeader + "keep") {
    lines_.clear();
    try {
      TValue out = Call(&ResourceWriterInit, {});
      if (out.tag == vkHost) {
        Call(&ResourceWriterWrite, {out, TValue::Int('w')});
        Call(&ResourceWriterClose, {out});
        ++opened;
      } else {
        EXPECT_EQ(lines_, std::vector<std::string>{"outside the project: access refused: " + url});
      }
    } catch (const ERuntimeError& e) {
      EXPECT_NE(std::string(e.what()).find("Cannot open file"), std::string::npos) << e.what();
    }
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(tmp_.Get("outside/save.map"), kHeader + "keep");
  EXPECT_GT(opened, 0);
}

// When a run ends with writers still open, what they were given reaches the disk.
TEST_F(StorageNativesTest, OpenStreamsAreFlushedWhenTheRunEnds) {
  TValue w = Call(&FileWriterOpen, {TValue::Null(), Str("kept.txt")});
  ASSERT_EQ(w.tag, vkHost);
  Call(&FileWriterWriteLn, {w, Str("important")});
  CloseOpenStreams();
  EXPECT_EQ(tmp_.Get("page/files/kept.txt").substr(0, 9), "important");
  EXPECT_EQ(LiveHandleCount(), 0u);
  Call(&FileWriterClose, {w});  // its handle is gone: nothing happens
}

TEST_F(StorageNativesTest, WriteErrorsAtCloseAreReported) {
  // A file-size limit makes the disk refuse the bytes, as a full disk would.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  TValue w = Call(&FileWriterOpen, {TValue::Null(), Str("big.txt")});
  ASSERT_EQ(w.tag, vkHost);
  Call(&FileWriterWriteLn, {w, Str(std::string(100, 'x'))});
  struct rlimit small = {10, saved.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool raised = false;
  try {
    Call(&FileWriterClose, {w});
  } catch (const ERuntimeError& e) {
    raised = true;
    EXPECT_NE(std::string(e.what()).find("write error"), std::string::npos) << e.what();
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(raised);
  Call(&FileWriterClose, {w});  // the handle is gone all the same
}

// Classes as the kernel declares them: native methods that start unbound.
TRTTI* KernelClass(TResourceList* list, const std::string& name,
                   std::initializer_list<const char*> natives) {
  auto* cls = new TRTTI(name, "");
  list->AddChild(cls);
  for (const char* n : natives) cls->AddMethod(new TNativeFunction(cls, InternSymbol(n)));
  cls->Compiled = true;
  return cls;
}

bool AllBound(TRTTI* cls) {
  for (TFunction* fn : cls->Methods)
    if (auto* native = dynamic_cast<TNativeFunction*>(fn); native && !native->Bound()) return false;
  return true;
}

TEST_F(StorageNativesTest, RegistrationBindsEveryNativeByClassName) {
  auto* classes = new TResourceList("classes", "");
  root_->AddChild(classes);
  TRTTI* object = KernelClass(classes, "Object", {"fileExists", "moveFile", "deleteFile"});
  std::vector<TRTTI*> kernel = {
      KernelClass(classes, "BinWriter", {"_n_init", "_n_writeInt", "_n_toB64", "_n_free"}),
      KernelClass(classes, "BinReader", {"_n_init", "_n_readInt", "_n_free"}),
      KernelClass(classes, "ResourceReader", {"_n_close", "_n_init", "_n_read", "_n_readInt"}),
      KernelClass(classes, "ResourceWriter", {"_n_close", "_n_init", "_n_write", "_n_writeInt"}),
      KernelClass(classes, "FileReader",
                  {"_n_FileReader", "_n_close", "_n_eof", "_n_read", "_n_readLn"}),
      KernelClass(classes, "FileWriter", {"_n_FileWriter", "_n_close", "_n_write", "_n_writeLn"}),
  };
  TRTTI* savedObject = ObjectClass;
  ObjectClass = object;
  RegisterObjectFileNatives();
  RegisterBinaryNatives();
  RegisterResourceStreamNatives();
  RegisterFileNatives();
  ObjectClass = savedObject;
  EXPECT_TRUE(AllBound(object));
  for (TRTTI* cls : kernel) EXPECT_TRUE(AllBound(cls)) << cls->Name;
  EXPECT_TRUE(boxes.empty());

  // Bound to the right procedure: BinReader's _n_readInt reads.
  auto* readInt = dynamic_cast<TNativeFunction*>(kernel[1]->FindMethod("_n_readInt"));
  TValue r = Call(&BinReaderInit, {Str("BwAAAA==")});
  EXPECT_EQ(Call(readInt->Proc, {r}).i, 7);
  Call(&BinReaderFree, {r});
}

TEST_F(StorageNativesTest, RegistrationWithoutTheClassesOrMethods) {
  RegisterBinaryNatives();  // the kernel has none of the classes: nothing, no message
  RegisterFileNatives();
  RegisterResourceStreamNatives();
  EXPECT_TRUE(boxes.empty());
  auto* classes = new TResourceList("classes", "");
  root_->AddChild(classes);
  KernelClass(classes, "BinReader", {"_n_init", "_n_free"});  // _n_readInt missing
  RegisterBinaryNatives();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], SJ("クラスBinReaderのnative関数_n_readIntは未定義です"));
}

}  // namespace
}  // namespace belno::storage
