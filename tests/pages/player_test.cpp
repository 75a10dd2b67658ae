// Pages, generators, modules and markup as the player runs them.
#include <gtest/gtest.h>

#include <filesystem>

#include "pages/player_fixture.h"

namespace belno {
namespace {

using testing::PlayerTest;

// The constructor and onGenerate print, so the order of creation and setup shows in stdout. The
// top-level body is the object's process, one step per frame between update() calls, reading the
// global $lives.
const std::vector<std::string> kShip = {
    "extends Object;",
    "constructor Ship(size) {",
    "  x = 0;",
    "  y = 0;",
    "  name = \"?\";",
    "  print(\"new Ship\");",
    "}",
    "function onGenerate() {",
    "  print(\"onGenerate \" + name + \" x=\" + x + \" y=\" + y);",
    "}",
    "print(name + \" step 1\");",
    "update();",
    "print(name + \" step 2 lives=\" + $lives);",
    "update();",
    "print(name + \" done\");",
};

// Decrements $lives once per frame for two frames, then ends.
const std::vector<std::string> kCounter = {
    "extends Object;",
    "n = 0;",
    "while (n < 2) {",
    "  n = n + 1;",
    "  $lives = $lives - 1;",
    "  print(\"counter \" + n + \" lives=\" + $lives);",
    "  update();",
    "}",
};

// A page whose top element is not named "usr", with a global initial value, two
// generators directly under "gen" and one a level deeper.
const std::vector<std::string> kPage = {
    "<resourcelist name=\"main\">",
    " <resourcelist name=\"classes\">",
    "  <class name=\"Ship\" src=\"Ship.belno\"/>",
    "  <class name=\"Counter\" src=\"Counter.belno\"/>",
    " </resourcelist>",
    " <resourcelist name=\"global\">",
    "  <globalvalue name=\"$lives\" value=\"3\"/>",
    " </resourcelist>",
    " <resourcelist name=\"gen\">",
    "  <generator className=\"Ship\" name=\"$a\" inst_x=\"10\" inst_name=\"%22alpha%22\" "
    "const_size=\"2\"/>",
    "  <resourcelist name=\"wave\">",
    "   <generator className=\"Ship\" name=\"$b\" inst_y=\"5\" inst_name=\"%22beta%22\" "
    "inst_speed=\"9\"/>",
    "  </resourcelist>",
    "  <generator className=\"Counter\" name=\"$c\"/>",
    " </resourcelist>",
    "</resourcelist>",
};

// Every Pages test starts with the two classes and kPage below game/.
class Pages : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    Put("game/Ship.belno", kShip);
    Put("game/Counter.belno", kCounter);
    Put("game/page.cmml", kPage);
  }
};

// Counter neither prints at creation nor defines onGenerate, so only Ships show in the first part.
// $b lives under gen.wave, so it is created and set up but never steps. Each frame, alpha steps
// before counter, in tree order. $lives starts at 3 from the global value, and alpha's second step
// sees the 2 counter left in frame 1.
TEST_F(Pages, GeneratorsCreateSetUpAndShowTheObjectsThenTheyStep) {
  Run r = Play("--frames 4 --console " + root.Posix("game/page.cmml"));
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> expected = {
      // The placement program: creations (the globals' initial values first, in tree
      // order), then per generator its fields, its generator and onGenerate.
      "new Ship",
      "new Ship",
      "onGenerate alpha x=10 y=0",
      "onGenerate beta x=0 y=5",
      // Only the objects directly under usr.gen appear and step.
      "alpha step 1",
      "counter 1 lives=2",
      "alpha step 2 lives=2",
      "counter 2 lives=1",
      "alpha done",
  };
  EXPECT_EQ(Lines(r.out), expected);
  // The counted message appears once per placement program built, as the caching test below shows.
  EXPECT_EQ(Count(r.err, "ページ再構築中"), 1u) << r.err;
  EXPECT_TRUE(Has(r.err, "---LoadPage--")) << r.err;
  EXPECT_TRUE(Has(r.err, "--/LoadPage--")) << r.err;
  EXPECT_TRUE(Has(r.err, "Loading Page ")) << r.err;
  // The page's directory became the project, with one entry per page.
  EXPECT_TRUE(root.Has("game/default.belnoprj"));
}

// A run caches the placement program as a single file in Temp. A second run on the unchanged page
// builds nothing and prints the same output. Editing the page, or giving a class source a later
// time than the program, makes the next run build again.
TEST_F(Pages, TheCachedPlacementProgramIsUsedUntilThePageChanges) {
  Run first = Play("--frames 4 --console " + root.Posix("game/page.cmml"));
  ASSERT_EQ(Count(first.err, "ページ再構築中"), 1u) << first.err;
  std::vector<std::string> programs;
  // rfind with position 0 is a prefix test on the file name.
  for (const auto& e : std::filesystem::directory_iterator(root.Posix("Temp")))
    if (e.path().filename().string().rfind("i116_", 0) == 0) programs.push_back(e.path());
  ASSERT_EQ(programs.size(), 1u);
  EXPECT_EQ(std::filesystem::path(programs[0]).extension(), ".belno");

  Run second = Play("--frames 4 --console " + root.Posix("game/page.cmml"));
  EXPECT_EQ(Count(second.err, "ページ再構築中"), 0u) << second.err;
  EXPECT_EQ(second.out, first.out);

  // An edited page is placed anew.
  std::vector<std::string> edited = kPage;
  // kPage[9] is the $a generator line. The edit changes x to 20 and drops const_size.
  edited[9] =
      "  <generator className=\"Ship\" name=\"$a\" inst_x=\"20\" inst_name=\"%22alpha%22\"/>";
  Put("game/page.cmml", edited);
  Run third = Play("--frames 1 --console " + root.Posix("game/page.cmml"));
  EXPECT_EQ(Count(third.err, "ページ再構築中"), 1u) << third.err;
  EXPECT_TRUE(Has(third.out, "onGenerate alpha x=20 y=0")) << third.out;

  // So is a page one of whose classes changed after the program was written: a field
  // it set may have come or gone. (Later than the program by the clock, whatever time
  // the runs above took.)
  std::filesystem::last_write_time(
      root.Posix("game/Ship.belno"),
      std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
  Run fourth = Play("--frames 1 --console " + root.Posix("game/page.cmml"));
  EXPECT_EQ(Count(fourth.err, "ページ再構築中"), 1u) << fourth.err;
}

// kPage[12] is the Counter generator line. The missing class is reported, the Ship generators are
// still placed and step, and the exit status becomes 1.
TEST_F(Pages, AGeneratorOfAMissingClassIsReportedAndTheOthersArePlaced) {
  std::vector<std::string> page = kPage;
  page[12] = "  <generator className=\"Nothing\" name=\"$c\"/>";
  Put("game/page.cmml", page);
  Run r = Play("--frames 2 " + root.Posix("game/page.cmml"));
  EXPECT_EQ(r.status, 1) << "the game plays on; the exit code tells";
  EXPECT_TRUE(Has(r.err, "$cのクラスNothingはありません。オブジェクトの作成を中止します")) << r.err;
  EXPECT_TRUE(Has(r.out, "onGenerate alpha x=10 y=0")) << r.out;
  EXPECT_TRUE(Has(r.out, "alpha step 2")) << r.out;
}

// A syntax error in one class fails the page's initialisation. No object is created, so stdout
// stays empty.
TEST_F(Pages, AClassThatDoesNotCompileStopsThePageButNotThePlayer) {
  Put("game/Counter.belno", {"extends Object;", "n = = 1;"});
  Run r = Play("--frames 3 " + root.Posix("game/page.cmml"));
  EXPECT_EQ(r.status, 1) << "the page has no boot process: nothing to play";
  EXPECT_TRUE(Has(r.err, "文法エラー:")) << r.err;
  EXPECT_TRUE(Has(r.err, "初期化に失敗しました")) << r.err;
  EXPECT_EQ(r.out, "");
}

// A missing page is reported and no project file is created next to it.
TEST_F(Pages, AMissingPageIsSaidSoAndNothingIsWritten) {
  Run r = Play("--frames 2 " + root.Posix("game/none.cmml"));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, "none.cmmlはありません")) << r.err;
  EXPECT_FALSE(root.Has("game/default.belnoprj"));
}

// Both plain text and markup whose top element is not a resource list are rejected. No project
// file is written and the class source is not created.
TEST_F(Pages, AFileThatIsNoPageIsSaidSoAndNothingIsWritten) {
  Put("junk/notes.cmml", {"These are notes, not markup."});
  Put("junk/other.cmml", {"<class name=\"X\" src=\"X.belno\"/>"});
  for (const char* page : {"junk/notes.cmml", "junk/other.cmml"}) {
    Run r = Play("--frames 2 " + root.Posix(page));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "はページファイルではありません")) << r.err;
  }
  EXPECT_FALSE(root.Has("junk/default.belnoprj"));
  EXPECT_FALSE(root.Has("junk/X.belno"));
}

// Each run opens its own page again, so the line after update() never prints. $count keeps growing
// across the reloads. The placement program is built only once in the run. Each reload destroys
// the generator while its object is still hooked, hence the matched message.
TEST_F(Pages, APageThatOpensItselfEveryStepKeepsReloading) {
  Put("game/Again.belno",
      {"extends Object;", "$count = $count + 1;", "print(\"run \" + $count);", "p = new Page();",
       "p.open(\"again.cmml\");", "update();", "print(\"never\");"});
  Put("game/again.cmml",
      {"<resourcelist name=\"usr\">", " <resourcelist name=\"classes\">",
       "  <class name=\"Again\" src=\"Again.belno\"/>", " </resourcelist>",
       " <resourcelist name=\"gen\">", "  <generator className=\"Again\" name=\"$again\"/>",
       " </resourcelist>", "</resourcelist>"});
  Run r = Play("--frames 5 --console " + root.Posix("game/again.cmml"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"run 1", "run 2", "run 3", "run 4", "run 5"}));
  EXPECT_EQ(Count(r.err, "ページ再構築中"), 1u) << r.err;
  EXPECT_TRUE(Has(r.err, "TGenerator.Destroy :$again matched.")) << r.err;
}

// Page a's Hello opens b only once, guarded by $opened. Page b's Hello names HelloB, but b runs
// page a's class, so "hello from A" prints twice.
TEST_F(Pages, APageDoesNotReplaceAClassTheProjectHasAlready) {
  // Both pages name a class Hello; the second page's source is another file.
  Put("two/HelloA.belno", {"extends Object;", "print(\"hello from A\");", "if (!$opened) {",
                           "  $opened = 1;", "  p = new Page();", "  p.open(\"b.cmml\");", "}"});
  Put("two/HelloB.belno", {"extends Object;", "print(\"hello from B\");"});
  // Writes a.cmml and b.cmml, which differ only in the Hello source file.
  for (const char* page : {"a", "b"}) {
    Put(std::string("two/") + page + ".cmml",
        {"<resourcelist name=\"usr\">", " <resourcelist name=\"classes\">",
         std::string("  <class name=\"Hello\" src=\"Hello") + (*page == 'a' ? "A" : "B") +
             ".belno\"/>",
         " </resourcelist>", " <resourcelist name=\"gen\">",
         "  <generator className=\"Hello\" name=\"$hello\"/>", " </resourcelist>",
         "</resourcelist>"});
  }
  Run r = Play("--frames 3 " + root.Posix("two/a.cmml"));
  EXPECT_EQ(r.status, 0) << r.err;
  // Page b ran (it does not open another page) with the project's Hello, page a's.
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"hello from A", "hello from A"}));
}

// A one-class page with a generator for that class.
std::vector<std::string> OneClassPage(const std::string& cls) {
  // A usr list with the class cls from cls.belno and one generator named "$" + cls.
  return {"<resourcelist name=\"usr\">", " <resourcelist name=\"classes\">",
          "  <class name=\"" + cls + "\" src=\"" + cls + ".belno\"/>", " </resourcelist>",
          " <resourcelist name=\"gen\">",
          "  <generator className=\"" + cls + "\" name=\"$" + cls + "\"/>", " </resourcelist>",
          "</resourcelist>"};
}

// Keeper keeps one object in $held, drops one, and keeps one in a local. After a frame it opens a
// page of another directory, which unloads the project and runs the destructors. Reader must find
// $kept, $made and $held all null and still be able to create objects. The second case is expected
// to report the endless unloading, and neither case may warn about leftover objects.
TEST_F(Pages, DestructorsThatStoreOrMakeObjectsWhileAProjectUnloadsLeaveNothingBehind) {
  // Opening a page of another project forgets every object. A destructor that keeps its
  // object in a global (cleared already) left that global naming a destroyed object of a
  // class that was gone (a use after free in the next project); one that also makes a
  // new object each time kept the unloading going for ever. The next project must find
  // its globals empty and play.
  struct Case {
    std::string destructor;
    bool endless;
  };
  // Only the case whose destructor also creates a new Keeper is expected to report endless object
  // creation.
  for (const Case& c : {Case{"$kept = this;", false},
                        Case{"$kept = this; $made = new Keeper();", true}}) {
    SCOPED_TRACE(c.destructor);
    Put("one/Keeper.belno", {"extends Object;", "destructor d() { " + c.destructor + " }",
                             "function hi() { return 1; }", "a = new Keeper();", "$held = a;",
                             "b = new Keeper();", "b = null;", "c = new Keeper();", "update();",
                             "p = new Page();", "p.open(\"../two/b.cmml\");", "update();"});
    Put("one/a.cmml", OneClassPage("Keeper"));
    Put("two/Reader.belno",
        {"extends Object;", "print(\"kept=\" + ($kept == null) + \" made=\" + ($made == null) +",
         "      \" held=\" + ($held == null));", "x = new Object();", "print(\"alive\");"});
    Put("two/b.cmml", OneClassPage("Reader"));
    Run r = Play("--frames 6 --console " + root.Posix("one/a.cmml"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"kept=1 made=1 held=1", "alive"})) << r.err;
    EXPECT_EQ(Has(r.err, "destructors kept making objects"), c.endless) << r.err;
    EXPECT_FALSE(Has(r.err, "オブジェクトがまだ残っています")) << r.err;
  }
}

// With no page argument, the player opens the page named by the mainPage parameter of
// Usr/default.belnoprj. The ProjectManager generator $pm then reports that entry's name.
TEST_F(Pages, TheProjectsStartPageOpensWithoutAnArgument) {
  Put("Usr/Title.belno", {"extends Object;", "print(\"title of \" + $pm.currentPageName());"});
  Put("Usr/title.cmml",
      {"<resourcelist name=\"usr\">", " <resourcelist name=\"classes\">",
       "  <class name=\"Title\" src=\"Title.belno\"/>", " </resourcelist>",
       " <resourcelist name=\"gen\">", "  <generator className=\"ProjectManager\" name=\"$pm\"/>",
       "  <generator className=\"Title\" name=\"$t\"/>", " </resourcelist>", "</resourcelist>"});
  Put("Usr/other.cmml", {"<resourcelist name=\"usr\">", "</resourcelist>"});
  Put("Usr/default.belnoprj",
      {"<resourcelist name=\"project\">", " <resourcelist name=\"pages\">",
       "  <page name=\"$page_other\" src=\"other.cmml\"/>",
       "  <page name=\"$page_title\" src=\"title.cmml\"/>", " </resourcelist>",
       " <resourcelist name=\"params\">", "  <param name=\"mainPage\" value=\"$page_title\"/>",
       " </resourcelist>", "</resourcelist>"});
  Run r = Play("--frames 2");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"title of $page_title"}));
}

// gen has one child, and a generator has no sub-resources, so the print between "leaf " and "." is
// empty. The project entry for page.cmml is named $page_page. getCustomRes returns the entry
// itself, and its URL is the page's Windows path. The CMML object parses markup, appends items,
// gives an empty string for an absent attribute, and writes itself back as text.
TEST_F(Pages, ScriptsSeeResourcesProjectParametersAndMarkup) {
  Put("game/Probe.belno",
      {
          "extends Object;",
          "gen = getResource(\"usr.gen\");",
          "kids = gen.getSubRes();",
          "print(\"gen has \" + kids.size());",
          "print(\"leaf \" + getResource(\"usr.gen.$probe\").getSubRes() + \".\");",
          "pm = new ProjectManager();",
          "print(\"page \" + pm.currentPageName());",
          "pm.setParam(\"title\", \"Probe\");",
          "print(\"title \" + pm.getParam(\"title\") + \" version \" + "
          "pm.getParam(\"savedVersion\"));",
          // A custom resource's script object is its own object, no wrapper.
          "entry = getResource(\"project.pages.$page_page\");",
          "print(\"entry \" + entry.getName() + \" \" + entry.getFullPath());",
          "w = new BuiltInResource(getResource(\"project.pages\").getSubRes().get(0));",
          "print(\"same \" + (w.getCustomRes() == entry) + \" \" + w.getCustomRes().getURL());",
          "m = new CMML(null);",
          "m.load(\"<menu title=\\\"Main\\\"><item/></menu>\");",
          "print(\"tag \" + m.getTagName() + \" title \" + m.getAttr(\"title\"));",
          "item = m.addSubItem(\"item\");",
          "item.setAttr(\"label\", \"Quit\");",
          "items = m.getSubItems();",
          "print(\"items \" + items.size() + \" \" + items.get(1).getAttr(\"label\"));",
          "print(\"none \" + item.getSubItems().size() + \" [\" + item.getAttr(\"x\") + \"]\");",
          "print(m.toText());",
          "m.free();",
      });
  Put("game/page.cmml",
      {"<resourcelist name=\"usr\">", " <resourcelist name=\"classes\">",
       "  <class name=\"Probe\" src=\"Probe.belno\"/>", " </resourcelist>",
       " <resourcelist name=\"gen\">", "  <generator className=\"Probe\" name=\"$probe\"/>",
       " </resourcelist>", "</resourcelist>"});
  Run r = Play("--frames 1 " + root.Posix("game/page.cmml"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                              "gen has 1",
                              "leaf .",
                              "page $page_page",
                              "title Probe version 1160",
                              "entry $page_page project.pages.$page_page",
                              "same 1 " + root.Win("game/page.cmml"),
                              "tag menu title Main",
                              "items 2 Quit",
                              "none 0 []",
                              "<menu title=\"Main\">",
                              " <item/> <item label=\"Quit\"/></menu>",
                          }));
  // The run must write nothing to stderr.
  EXPECT_EQ(r.err, "");
}

// Modules: a library from kernel\modules binds natives to the module's class.
class Modules : public PlayerTest {
 protected:
  // The Sample class reaches the natives only through its own methods. The two built libraries are
  // copied next to it. use.belno calls each method once, the last with a non-integer.
  void SetUp() override {
    PlayerTest::SetUp();
    // Natives are called by the class's own methods, as the kernel's are.
    Put("kernel/modules/sample/Sample.belno",
        {"extends Object;", "native _n_twice;", "native _n_same;", "function twice(n) {",
         "  return _n_twice(n);", "}", "function same(v) {", "  return _n_same(v);", "}"});
    std::filesystem::copy_file(BELNO_SAMPLE_MODULE, root.Posix("kernel/modules/sample/sample.so"));
    std::filesystem::copy_file(BELNO_EMPTY_MODULE, root.Posix("kernel/modules/sample/empty.so"));
    Put("use.belno", {"extends Object;", "s = new Sample();", "print(s.twice(21));",
                      "print(s.same(\"abc\"));", "print(s.twice(\"x\"));"});
  }
  // Writes the module's resource file: the Sample class, then one module element per library in
  // the given order.
  void Module(const std::vector<std::string>& libraries) {
    std::vector<std::string> file = {"<resourcelist name=\"anything\">",
                                     " <class name=\"Sample\" src=\"Sample.belno\"/>"};
    for (const std::string& lib : libraries)
      file.push_back(" <module name=\"lib\" src=\"" + lib + "\"/>");
    file.push_back("</resourcelist>");
    Put("kernel/modules/sample/sample.belnores", file);
  }
};

// 21 gives 42, "abc" comes back as itself, and "x" gives 0. Registering by the short name and by
// the full path both bind. The registration for the unknown class adds nothing to stderr.
TEST_F(Modules, AModuleLibraryBindsNativesThatScriptsCall) {
  Module({"sample.so"});
  Run r = Script("use.belno");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"42", "abc", "0"}));
  EXPECT_EQ(r.err, "");
}

// Each bad library is reported and the others are still tried. The class loads, but calling its
// unbound natives is an error, and the exit status is 2.
TEST_F(Modules, AMissingLibraryOrOneWithoutInitModuleIsReportedAndStartUpGoesOn) {
  Module({"gone.so", "empty.so"});
  Run r = Script("use.belno");
  EXPECT_TRUE(Has(r.err, "gone.so: モジュールを読み込めません")) << r.err;
  EXPECT_TRUE(Has(r.err, "empty.so: initModuleがありません")) << r.err;
  // The class is there; its natives are not bound.
  EXPECT_TRUE(Has(r.err, "native関数が実装されていません")) << r.err;
  EXPECT_EQ(r.status, 2);
}

// A module directory without its resource file is passed over without any message.
TEST_F(Modules, ADirectoryWithoutItsResourceFileIsSkipped) {
  Put("kernel/modules/stray/readme.txt", {"nothing here"});
  Module({"sample.so"});
  Run r = Script("use.belno");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace belno
