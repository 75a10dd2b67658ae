/*
 * Resource loading and saving are checked against real files in a temporary directory. The Loader
 * fixture creates the directory, points ResourceBaseDir at its backslash form, and in TearDown
 * destroys whatever ResourceRoot holds, restores the old base and deletes the directory. Tests
 * therefore hand ownership of any tree they place in ResourceRoot to the fixture. Each test writes
 * markup with Write, loads it through LoadRoot, which also sets ResourceRoot and GlobalValueList,
 * then checks the tree, resolved Src paths, saved bytes, messages collected in boxes, and
 * LowBytesInUse to see that failed loads free what they built.
 */
#include "resources/loader.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "base/paths.h"
#include "base/time_analyzer.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "resources/resource_list.h"
#include "resources/resource_natives.h"
#include "support/vm_fixture.h"
#include "vm/global_value.h"
#include "vm/globals.h"
#include "vm/resource_paths.h"
#include "vm/rtti.h"

namespace belno {
namespace {

// A directory of real resource files; ResourceBaseDir points at it.
class Loader : public testing::VmTest {
 protected:
  // mkdtemp creates a unique directory and returns the filled template. ToWindowsPath turns it
  // into the backslash form that every expected Src below is built from.
  void SetUp() override {
    VmTest::SetUp();
    char tmpl[] = "/tmp/belno-loader-XXXXXX";
    posixDir_ = mkdtemp(tmpl);
    dir = platform::ToWindowsPath(posixDir_);
    savedBase_ = ResourceBaseDir;
    ResourceBaseDir = dir;
  }
  // The tree is destroyed before ResourceBaseDir is restored and the directory removed, so no
  // loaded resource outlives the test. Restoring the base leaves the global as later tests expect
  // it.
  void TearDown() override {
    if (ResourceRoot) DestroyResource(ResourceRoot);
    ResourceBaseDir = savedBase_;
    std::filesystem::remove_all(posixDir_);
    VmTest::TearDown();
  }
  // Writes a file (relative to the directory) with CR LF line ends.
  void Write(const std::string& rel, const std::vector<std::string>& lines) {
    ASSERT_TRUE(platform::WriteWholeFile(Path(rel), JoinLines(lines)));
  }
  // rel may itself contain backslashes, as in "sub\\part.belnores".
  std::string Path(const std::string& rel) { return dir + "\\" + rel; }
  std::string Read(const std::string& rel) {
    std::string text;
    // EXPECT rather than ASSERT because the helper returns a value. On failure it returns empty
    // text.
    EXPECT_TRUE(platform::ReadWholeFile(Path(rel), text));
    return text;
  }
  // Loads a file as the root of the tree, with a "usrglobal" list when it has one.
  TResourceList* LoadRoot(const std::string& rel) {
    // The cast gives null when the top element is not a list, and also when loading returned null.
    // GlobalValueList is then null as well.
    auto* root = dynamic_cast<TResourceList*>(LoadResourceFile(rel));
    ResourceRoot = root;
    GlobalValueList = root ? root->FindChild("usrglobal") : nullptr;
    return root;
  }

  std::string dir;

 private:
  // Kept in POSIX form for std::filesystem removal in TearDown.
  std::string posixDir_;
  std::string savedBase_;
};

// Indentation grows by one space per level, as saving writes it, so a load followed by a save can
// be compared byte for byte. The "..\\shared" source checks relative paths that leave the
// directory.
const std::vector<std::string> kKernelLines = {
    "<resourcelist name=\"kernel\">",
    " <resourcelist name=\"classes\">",
    "  <class name=\"Obj\" src=\"lang\\Obj.belno\"/>",
    "  <class name=\"Up\" src=\"..\\shared\\Up.belno\"/>",
    " </resourcelist>",
    " <resourcelist name=\"usrglobal\">",
    " </resourcelist>",
    " <globalvalue name=\"$speed\" value=\"\"/>",
    " <param name=\"mainPage\" value=\"title\"/>",
    "</resourcelist>",
};

TEST_F(Loader, AFileLoadedAndSavedBackGivesTheSameLines) {
  Write("kernel.belnores", kKernelLines);
  TResourceList* root = LoadRoot("kernel.belnores");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Src, Path("kernel.belnores"));
  // "classes.obj" finds the class named "Obj", so path lookup ignores case. The same holds for
  // "usr.RENAMED" further down.
  auto* obj = dynamic_cast<TRTTI*>(root->FindPath("classes.obj"));
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->Src, dir + "\\lang\\Obj.belno");
  // ".." resolves against the parent of the temporary directory.
  EXPECT_EQ(root->FindPath("classes.up")->Src, ParentDir(dir) + "\\shared\\Up.belno");
  EXPECT_FALSE(obj->Compiled) << "loading compiles nothing";
  auto* param = dynamic_cast<TfParam*>(root->FindPath("mainpage"));
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param->Value, "title");

  // An empty path saves the root to its own Src. Equal bytes show that sources are written back
  // relative, with the same indentation and CR LF endings.
  SaveResourceAt("");
  EXPECT_EQ(Read("kernel.belnores"), JoinLines(kKernelLines));
}

TEST_F(Loader, GlobalValuesSaveTheirCurrentValue) {
  Write("g.belnores", {"<resourcelist name=\"r\">", " <globalvalue name=\"$a\" value=\"3\"/>",
                       "</resourcelist>"});
  TResourceList* root = LoadRoot("g.belnores");
  auto* g = dynamic_cast<TGlobalValue*>(root->FindChild("$a"));
  ASSERT_NE(g, nullptr);
  // The loaded text is kept as InitText, while Value stays unset until something assigns it.
  EXPECT_EQ(g->InitText, "3");
  EXPECT_EQ(g->Value.tag, vkUnset);
  struct Case {
    TValue value;
    std::string text;
  };
  TValue str = TValue::Null();
  StoreString(&str, "say \"C:\\x\" <now> 100%");
  // A float with no fraction is written as "2.0". A string is quoted, with its quotes and
  // backslashes escaped. Null and Error write an empty value.
  const Case cases[] = {
      {TValue::Int(-12), "-12"},    {TValue::Float(2.0f), "2.0"},
      {TValue::Float(0.5f), "0.5"}, {str, "\"say \\\"C:\\\\x\\\" <now> 100%\""},
      {TValue::Null(), ""},         {TValue::Error(1), ""},
  };
  for (const Case& c : cases) {
    AssignValue(&g->Value, &c.value);
    TStringList lines;
    g->WriteMarkup(lines, "  ");
    ASSERT_EQ(lines.size(), 1u);
    // MarkupValue escapes the text for the attribute, so quotes, < and % in the string survive.
    EXPECT_EQ(lines[0], "  <globalvalue name=\"$a\" value=\"" + MarkupValue(c.text) + "\"/>");
    // Writing also replaces InitText with the text just saved.
    EXPECT_EQ(g->InitText, c.text) << "the saved text becomes the initial value";
    // Read back, the initial value is the same text.
    std::unique_ptr<TResource> back(LoadResourceText(lines[0]));
    EXPECT_EQ(dynamic_cast<TGlobalValue*>(back.get())->InitText, c.text);
  }
  // Releases the string stored in str.
  StoreNull(&str);
}

// A classlist tag is read as an ordinary list, and a self-closing child becomes an empty list.
// Writing uses the resourcelist tag with explicit open and close lines.
TEST_F(Loader, ClasslistLoadsAsAListAndSavesAsResourcelist) {
  Write("c.belnores",
        {"<classlist name=\"cl\">", " <resourcelist name=\"empty\"/>", "</classlist>"});
  TResourceList* root = LoadRoot("c.belnores");
  ASSERT_NE(root, nullptr);
  auto* empty = dynamic_cast<TResourceList*>(root->FindChild("empty"));
  ASSERT_NE(empty, nullptr) << "a self-closing list is an empty list";
  EXPECT_TRUE(empty->Children.empty());
  TStringList lines;
  root->WriteMarkup(lines, "");
  EXPECT_EQ(lines, (TStringList{"<resourcelist name=\"cl\">", " <resourcelist name=\"empty\">",
                                " </resourcelist>", "</resourcelist>"}));
}

// The link element is replaced by the linked file's top element. The link's own name attribute is
// ignored, and sources inside the linked file resolve against that file's directory.
TEST_F(Loader, ALinkBecomesTheLinkedFilesTopElement) {
  std::filesystem::create_directories(platform::ToPosixPath(Path("sub")));
  Write("sub\\part.belnores", {"<resourcelist name=\"partName\">",
                               " <class name=\"C\" src=\".\\C.belno\"/>", "</resourcelist>"});
  Write("main.belnores",
        {"<resourcelist name=\"main\">", " <link src=\"sub\\part.belnores\" name=\"ignored\"/>",
         "</resourcelist>"});
  TResourceList* root = LoadRoot("main.belnores");
  ASSERT_EQ(root->Children.size(), 1u);
  TResource* part = root->Children[0];
  EXPECT_EQ(part->Name, "partName");
  EXPECT_EQ(part->Src, Path("sub\\part.belnores"));
  EXPECT_EQ(root->FindPath("partname.c")->Src, Path("sub\\C.belno"))
      << "src resolves against the linked file's directory";
}

// "A.BELNORES" is recognised as the file already being read, so the file comparison ignores case.
// The cycle raises, and the arena byte count shows the partial tree was freed.
TEST_F(Loader, ALinkBackToAFileBeingReadIsAnError) {
  Write("a.belnores",
        {"<resourcelist name=\"a\">", " <link src=\"b.belnores\"/>", "</resourcelist>"});
  Write("b.belnores",
        {"<resourcelist name=\"b\">", " <link src=\"A.BELNORES\"/>", "</resourcelist>"});
  const size_t arena = LowBytesInUse();
  EXPECT_THROW(LoadResourceFile("a.belnores"), EResourceError);
  EXPECT_EQ(LowBytesInUse(), arena) << "the partly built tree is freed";
}

// A missing file gives exactly one message: its shown path followed by an SJ text. It then raises.
TEST_F(Loader, AMissingFileIsShownAndRaised) {
  EXPECT_THROW(LoadResourceFile("nothing.belnores"), EResourceError);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], platform::ShownPath(Path("nothing.belnores")) + SJ("が見つかりません"));
  // A link to a missing file is the same error, and nothing of the list survives.
  Write("l.belnores", {"<resourcelist name=\"l\">", " <resourcelist name=\"x\"/>",
                       " <link src=\"gone.belnores\"/>", "</resourcelist>"});
  const size_t arena = LowBytesInUse();
  EXPECT_THROW(LoadResourceFile("l.belnores"), EResourceError);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(LowBytesInUse(), arena);
}

// Tag names are case-sensitive, so "Param" is rejected like "sprite". Each unknown tag gives one
// message and is skipped while its siblings still load. Text with no markup yields null.
TEST_F(Loader, AnUnknownTagIsSkippedWithOneMessage) {
  std::unique_ptr<TResource> list(
      LoadResourceText("<resourcelist name=\"r\"><param name=\"a\"/><sprite name=\"s\"/>"
                       "<Param name=\"b\"/><param name=\"c\"/></resourcelist>"));
  auto* r = dynamic_cast<TResourceList*>(list.get());
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->Children.size(), 2u);
  EXPECT_EQ(r->Children[0]->Name, "a");
  EXPECT_EQ(r->Children[1]->Name, "c");
  EXPECT_EQ(boxes, (std::vector<std::string>{"sprite" + SJ("は不正なタグ名です"),
                                             "Param" + SJ("は不正なタグ名です")}));
  EXPECT_EQ(LoadResourceText("no markup here"), nullptr);
}

// The factory gets the name and the src already resolved against the base directory. Registering
// nullptr removes it, after which "cpattern" is an unknown tag that yields null and one message.
TEST_F(Loader, RegisteredTagsAreMadeByTheirFactory) {
  RegisterResourceTag(
      "cpattern",
      [](const TSGML&, const std::string&, std::string name, std::string src) -> TResource* {
        return new TfParam(std::move(name), std::move(src), "made");
      });
  std::unique_ptr<TResource> r(LoadResourceText("<cpattern name=\"p\" src=\"img.bmp\"/>"));
  RegisterResourceTag("cpattern", nullptr);
  auto* made = dynamic_cast<TfParam*>(r.get());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Value, "made");
  EXPECT_EQ(made->Src, dir + "\\img.bmp");
  EXPECT_EQ(LoadResourceText("<cpattern name=\"p\"/>"), nullptr);
  EXPECT_EQ(boxes.size(), 1u);
}

// A drive path and a root-relative path are kept as written. A relative one is resolved against
// the given base with "." and ".." collapsed, so x\..\.\c.belno becomes D:\game\pages\c.belno.
TEST_F(Loader, AbsoluteSourcesStayAsTheyAre) {
  std::unique_ptr<TResource> list(
      LoadResourceText("<resourcelist><class name=\"a\" src=\"C:\\lib\\a.belno\"/>"
                       "<class name=\"b\" src=\"\\lib\\b.belno\"/>"
                       "<class name=\"c\" src=\"x\\..\\.\\c.belno\"/></resourcelist>",
                       "D:\\game\\pages"));
  TResource* l = list.get();
  EXPECT_EQ(l->FindPath("a")->Src, "C:\\lib\\a.belno");
  EXPECT_EQ(l->FindPath("b")->Src, "\\lib\\b.belno");
  EXPECT_EQ(l->FindPath("c")->Src, "D:\\game\\pages\\c.belno");
}

// The checkpoint's pass count is read first so the calls below can be measured against it.
TEST_F(Loader, CreateResourceAtMakesEachKind) {
  ResourceRoot = new TResourceList("", "");
  const int64_t timed = Profiler().Passes(66);
  TResource* usr = CreateResourceAt("", "usr", rkList);
  ASSERT_NE(usr, nullptr);
  EXPECT_EQ(usr->Parent, ResourceRoot) << "a path without \".\" attaches to the root";

  const std::string classFile = Path("Hero.belno");
  TResource* hero = CreateResourceAt(classFile, "usr.Hero", rkClass);
  ASSERT_NE(dynamic_cast<TRTTI*>(hero), nullptr);
  EXPECT_EQ(hero->Name, "Hero");
  EXPECT_EQ(hero->Src, classFile);
  // A new class file gets a default extends line ending in CR LF.
  EXPECT_EQ(Read("Hero.belno"), "extends classes.lang.Object;\r\n");
  // An existing source file is left alone.
  Write("Kept.belno", {"extends Hero;"});
  CreateResourceAt(Path("Kept.belno"), "usr.Kept", rkClass);
  EXPECT_EQ(Read("Kept.belno"), "extends Hero;\r\n");

  auto* g = dynamic_cast<TGlobalValue*>(CreateResourceAt("", "usr.$lives", rkGlobalValue));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Name, "$lives");
  EXPECT_EQ(g->InitText, "0");

  TResource* link = CreateResourceAt(Path("stage 100%.belnores"), "usr.stage", rkLink);
  ASSERT_NE(dynamic_cast<TResourceList*>(link), nullptr);
  EXPECT_EQ(link->Name, "stage");
  EXPECT_EQ(link->Src, Path("stage 100%.belnores"));
  EXPECT_EQ(Read("stage 100%.belnores"), "<resourcelist name=\"stage\">\r\n</resourcelist>\r\n");

  // A path whose parent does not exist gives null, and so does kind 7, which names no known kind.
  EXPECT_EQ(CreateResourceAt("", "nowhere.at.all", rkList), nullptr);
  EXPECT_EQ(CreateResourceAt("", "usr.odd", 7), nullptr);
  EXPECT_EQ(Profiler().Passes(66), timed + 6) << "profiler checkpoint 66 brackets each creation";
  EXPECT_EQ(Profiler().Depth(66), 0);

  // A list without a file cannot be saved; one with a file can.
  SaveResourceAt("usr");
  EXPECT_EQ(boxes, std::vector<std::string>{"usr" + SJ("は保存できません")});
  // The param added to the linked list is written into its file. The space and % in the file name
  // are kept as they are.
  link->AddChild(new TfParam("speed", "", "3"));
  SaveResourceAt("usr.stage");
  EXPECT_EQ(Read("stage 100%.belnores"),
            "<resourcelist name=\"stage\">\r\n <param name=\"speed\" value=\"3\"/>\r\n"
            "</resourcelist>\r\n");
}

// AttachAt renames the piece to the last path segment. When the parent is missing it returns false
// and the caller still owns the piece, hence the delete.
TEST_F(Loader, AttachDetachAndMerge) {
  ResourceRoot = new TResourceList("", "");
  auto* usr = new TResourceList("usr", "");
  ResourceRoot->AddChild(usr);
  auto* piece = new TfParam("old", "", "v");
  EXPECT_TRUE(AttachAt("usr.renamed", piece));
  EXPECT_EQ(piece->Name, "renamed");
  EXPECT_EQ(ResourceRoot->FindPath("usr.renamed"), piece);
  auto* orphan = new TfParam("o", "", "");
  EXPECT_FALSE(AttachAt("missing.o", orphan));
  delete orphan;
  // Detaching a missing name changes nothing, and detaching matches names regardless of case.
  DetachAt("usr.nothing");
  DetachAt("usr.RENAMED");
  EXPECT_TRUE(usr->Children.empty());

  // Merging adds clones of what the target lacks, in order.
  auto* source = new TResourceList("source", "");
  source->AddChild(new TfParam("a", "", "from source"));
  auto* inner = new TResourceList("b", "");
  inner->AddChild(new TfParam("deep", "", "1"));
  source->AddChild(inner);
  usr->AddChild(new TfParam("A", "", "kept"));
  // "a" is skipped because "A" exists, so merging compares names without case. "b" is added as a
  // deep clone, and source keeps its own children.
  EXPECT_TRUE(MergeMissing(usr, source));
  ASSERT_EQ(usr->Children.size(), 2u);
  EXPECT_EQ(dynamic_cast<TfParam*>(usr->Children[0])->Value, "kept");
  TResource* clone = usr->Children[1];
  EXPECT_NE(clone, inner);
  EXPECT_EQ(clone->Name, "b");
  EXPECT_EQ(dynamic_cast<TfParam*>(clone->FindPath("deep"))->Value, "1");
  EXPECT_FALSE(MergeMissing(usr, source)) << "nothing left to add";
  EXPECT_EQ(inner->Parent, source);
  DestroyResource(source);
}

// The clone has no parent, writes the same markup and keeps absolute Src values. Destroying it
// brings arena use back to the count taken before cloning.
TEST_F(Loader, AClonedListIsAttachedNowhere) {
  Write("k.belnores", kKernelLines);
  TResourceList* root = LoadRoot("k.belnores");
  TResource* classes = root->FindChild("classes");
  const size_t arena = LowBytesInUse();
  TResource* copy = classes->Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Parent, nullptr);
  TStringList a, b;
  classes->WriteMarkup(a, "");
  copy->WriteMarkup(b, "");
  EXPECT_EQ(a, b);
  EXPECT_EQ(dynamic_cast<TRTTI*>(copy->FindPath("obj"))->Src, dir + "\\lang\\Obj.belno");
  DestroyResource(copy);
  EXPECT_EQ(LowBytesInUse(), arena);
}

// A quote in a name, and %, <, > and quotes in a value, come back unchanged after a save and
// reload.
TEST_F(Loader, NamesAndValuesWithMarkupCharactersSurviveASave) {
  ResourceRoot = new TResourceList("", "");
  TResource* list = CreateResourceAt(Path("odd.belnores"), "odd", rkLink);
  list->AddChild(new TfParam("a\"b", "", "50% <off> \"now\""));
  SaveResourceAt("odd");
  std::unique_ptr<TResource> back(LoadResourceFile(Path("odd.belnores")));
  auto* p = dynamic_cast<TfParam*>(back->FindPath("a\"b"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Value, "50% <off> \"now\"");
}

// The passed directory is narrowed to the deepest directory shared with every child's Src. The
// param, which has no src, does not affect it.
TEST_F(Loader, CommonSourceDirectory) {
  std::unique_ptr<TResource> list(LoadResourceText(
      "<resourcelist><class name=\"a\" src=\"C:\\g\\x\\a.belno\"/>"
      "<class name=\"b\" src=\"C:\\g\\y\\b.belno\"/><param name=\"p\"/></resourcelist>"));
  std::string common = "C:\\g\\x";
  list->CommonSrcDir(common);
  EXPECT_EQ(common, "C:\\g");
}

// A missing path gives Int 0. A found list with no interpreter leaves the result null. Init
// returns 1 for a missing path or a list, and 0 for a class with an empty src, without raising.
TEST_F(Loader, ResourceNativeHelpers) {
  Write("n.belnores", {"<resourcelist name=\"n\">", " <resourcelist name=\"usrglobal\"/>",
                       " <class name=\"Broken\" src=\"\"/>", "</resourcelist>"});
  LoadRoot("n.belnores");
  TValue result = TValue::Null();
  NativeGetResource(&result, "nothing.here");
  EXPECT_EQ(result.tag, vkInt);
  EXPECT_EQ(result.i, 0);
  NativeGetResource(&result, "usrglobal");  // no interpreter: the wrapper stays null
  EXPECT_EQ(result.tag, vkNull);
  EXPECT_EQ(NativeInitResource("nothing"), 1);
  EXPECT_EQ(NativeInitResource("usrglobal"), 1);
  EXPECT_EQ(NativeInitResource("broken"), 0) << "the error is swallowed";
}

// LF, CR LF and a lone CR all become CR LF, and a final line without an ending gets one. An empty
// file stays empty, and "x\n\n" keeps its blank line without adding another.
TEST_F(Loader, ReadTextFileEndsEveryLineWithCrLf) {
  ASSERT_TRUE(platform::WriteWholeFile(Path("mixed.txt"), "a\nb\r\nc\rd"));
  EXPECT_EQ(ReadTextFile(Path("mixed.txt")), "a\r\nb\r\nc\r\nd\r\n");
  ASSERT_TRUE(platform::WriteWholeFile(Path("empty.txt"), ""));
  EXPECT_EQ(ReadTextFile(Path("empty.txt")), "");
  ASSERT_TRUE(platform::WriteWholeFile(Path("blank.txt"), "x\n\n"));
  EXPECT_EQ(ReadTextFile(Path("blank.txt")), "x\r\n\r\n");
}

}  // namespace
}  // namespace belno
