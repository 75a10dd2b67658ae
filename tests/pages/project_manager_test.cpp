/*
 * Exercises the project manager through the pages fixture: opening a page or a project file,
 * naming and finding page entries, reading and writing project parameters and the flags they
 * drive, and building lists on demand. Each test stages files with Put, opens through
 * OpenProjectFor or OpenProject, and then checks three things: the resource tree under "project",
 * the text on disk, and the message boxes recorded in boxes. Paths are passed in backslash form
 * through Win. A project file that a test expects the manager to create must not be staged
 * beforehand.
 */
#include "resources/project_manager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pages/pages_fixture.h"
#include "resources/custom_resource.h"
#include "vm/global_value.h"

namespace belno {
namespace {

using testing::PagesTest;

using Project = PagesTest;

// Minimal page body used for every staged .cmml file: an empty resource list named usr.
const std::string kPage = "<resourcelist name=\"usr\"></resourcelist>";

// There is no project file beside the page, so opening it writes default.belnoprj with CRLF line
// ends and an empty pages list, then scans the directory. Only .cmml files become entries, each
// named $page_ plus its base name. Here stage1 comes before title, and notes.txt is skipped.
TEST_F(Project, OpeningAPageCreatesTheFourLineProjectFileAndListsEveryPage) {
  Put("game/title.cmml", {kPage});
  Put("game/stage1.cmml", {kPage});
  Put("game/notes.txt", {"not a page"});
  OpenProjectFor(Win("game\\title.cmml"));

  EXPECT_EQ(dir.Get("game/default.belnoprj"),
            "<resourcelist name=\"project\">\r\n <resourcelist name=\"pages\">\r\n"
            " </resourcelist>\r\n</resourcelist>\r\n");
  // ProjectFile is kept in the same backslash form that Win produces.
  EXPECT_EQ(PrjManager().ProjectFile, Win("game\\default.belnoprj"));
  EXPECT_TRUE(ProjectOpened);
  const std::vector<std::string> names = {"$page_stage1", "$page_title"};
  EXPECT_EQ(PageNames(), names);
  TResourceList* pages = PrjManager().PageList();
  ASSERT_NE(pages, nullptr);
  // Index 1 is title because stage1 is listed ahead of it, and Src keeps the page's full path.
  EXPECT_EQ(pages->Children[1]->Src, Win("game\\title.cmml"));
  // Page entries are custom resources of the kernel's page class.
  auto* entry = dynamic_cast<TCustomResource*>(pages->Children[1]);
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->Object(), nullptr);
  EXPECT_EQ(entry->Object()->Class(), pageClass);
  // The page that was opened becomes the current page, and opening it shows no message box.
  EXPECT_EQ(PrjManager().CurrentPageName, "$page_title");
  EXPECT_TRUE(boxes.empty());
}

// Title.cmml and title.cmml can coexist on a case-sensitive disk. Names are compared without
// regard to case, so the second one gets _1 appended to stay unique.
TEST_F(Project, PageNamesDifferingInCaseGetAUniqueSuffix) {
  Put("game/Title.cmml", {kPage});
  Put("game/title.cmml", {kPage});
  OpenProjectFor(Win("game\\title.cmml"));
  const std::vector<std::string> names = {"$page_Title", "$page_title_1"};
  EXPECT_EQ(PageNames(), names);
  // The entry of exactly this file, not the one that differs in case.
  PrjManager().FindCurrentPage(Win("game\\title.cmml"));
  EXPECT_EQ(PrjManager().CurrentPageName, "$page_title_1");
  PrjManager().FindCurrentPage(Win("game\\Title.cmml"));
  EXPECT_EQ(PrjManager().CurrentPageName, "$page_Title");
}

// Loading raises an older savedVersion, here 1100, to 1160 and keeps the other stored parameters.
// It fills an absent commentID with digits, and an unknown name reads as an empty string. Names
// are looked up without regard to case, so SOUND_STOPONPAGELOAD reads the stored 0.
TEST_F(Project, EveryLoadStampsTheVersionAndFillsTheDefaults) {
  Put("game/default.belnoprj",
      {"<resourcelist name=\"project\">", " <resourcelist name=\"params\">",
       "  <param name=\"sound_stopOnPageLoad\" value=\"0\"/>",
       "  <param name=\"savedVersion\" value=\"1100\"/>", " </resourcelist>", "</resourcelist>"});
  OpenProject(Win("game\\default.belnoprj"));
  EXPECT_EQ(PrjManager().GetParam("savedVersion"), "1160");
  EXPECT_EQ(PrjManager().GetParam("SOUND_STOPONPAGELOAD"), "0");
  const std::string id = PrjManager().GetParam("commentID");
  ASSERT_FALSE(id.empty());
  EXPECT_TRUE(std::all_of(id.begin(), id.end(), ::isdigit)) << id;
  EXPECT_EQ(PrjManager().GetParam("nothing"), "");

  // A project with no params list gets one made, with sound_stopOnPageLoad defaulting to 1 and the
  // same version stamp.
  Put("other/default.belnoprj", {"<resourcelist name=\"project\">", "</resourcelist>"});
  OpenProject(Win("other\\default.belnoprj"));
  EXPECT_EQ(PrjManager().GetParam("savedVersion"), "1160");
  EXPECT_EQ(PrjManager().GetParam("sound_stopOnPageLoad"), "1");
  // An empty parameter list was made for them.
  EXPECT_NE(ResourceRoot->FindPath("project.params"), nullptr);
}

// A savedVersion above 1160 is left at 1200 unchanged, and exactly one message box is shown.
TEST_F(Project, AProjectOfANewerPlayerIsWarnedAboutAndKeepsItsVersion) {
  Put("game/default.belnoprj",
      {"<resourcelist name=\"project\">", " <resourcelist name=\"params\">",
       "  <param name=\"savedVersion\" value=\"1200\"/>", " </resourcelist>", "</resourcelist>"});
  OpenProject(Win("game\\default.belnoprj"));
  ASSERT_EQ(boxes.size(), 1u);
  // The expected warning is passed through SJ so it compares in the same form the boxes record.
  EXPECT_EQ(boxes[0], SJ("このプロジェクトは正常に動作しない可能性があります。Belnoの最新版をダウン"
                         "ロードしてください。"));
  EXPECT_EQ(PrjManager().GetParam("savedVersion"), "1200");
}

// SetParam both stores the parameter and sets the flag tied to it. A flag turns on only when the
// value is exactly 1, so true, 01, 0 and the empty string all leave it off, and the name matches
// in any case.
TEST_F(Project, FlagsFollowTheirParametersExactly) {
  Put("game/default.belnoprj", {"<resourcelist name=\"project\">", "</resourcelist>"});
  OpenProject(Win("game\\default.belnoprj"));
  struct Case {
    const char* name;
    const char* value;
    bool* flag;
    bool expected;
  };
  // Rows run in order against the same project, so Disable_Pause writes to the entry that the
  // first row created.
  const Case cases[] = {
      {"disable_pause", "1", &PauseDisabled, true},
      {"disable_pause", "true", &PauseDisabled, false},
      {"Disable_Pause", "1", &PauseDisabled, true},
      {"disable_pause", "01", &PauseDisabled, false},
      {"deactivation_pause", "1", &PauseWhenInactive, true},
      {"deactivation_pause", "", &PauseWhenInactive, false},
      {"deactivation_disablekey", "0", &::belno::Host().keysOffWhenInactive, false},
      {"deactivation_disablekey", "1", &::belno::Host().keysOffWhenInactive, true},
  };
  for (const Case& c : cases) {
    PrjManager().SetParam(c.name, c.value);
    EXPECT_EQ(*c.flag, c.expected) << c.name << "=" << c.value;
    // The value reads back exactly as written, even when it did not turn the flag on.
    EXPECT_EQ(PrjManager().GetParam(c.name), c.value);
  }
  // One parameter per name, whatever its case.
  auto* params = dynamic_cast<TResourceList*>(ResourceRoot->FindPath("project.params"));
  ASSERT_NE(params, nullptr);
  // Counts entries spelled exactly disable_pause after all the writes above; exactly one must
  // remain.
  EXPECT_EQ(std::count_if(params->Children.begin(), params->Children.end(),
                          [](TResource* p) { return p->Name == "disable_pause"; }),
            1);
}

// Flags are also set from the params read on load, with the same exactly-1 rule. An empty
// deactivation_disablekey leaves keysOffWhenInactive false, and an absent disable_pause leaves
// PauseDisabled false.
TEST_F(Project, FlagsAreReadFromTheFileOnLoad) {
  Put("game/default.belnoprj",
      {"<resourcelist name=\"project\">", " <resourcelist name=\"params\">",
       "  <param name=\"deactivation_pause\" value=\"1\"/>",
       "  <param name=\"deactivation_disablekey\" value=\"\"/>", " </resourcelist>",
       "</resourcelist>"});
  OpenProject(Win("game\\default.belnoprj"));
  EXPECT_TRUE(PauseWhenInactive);
  EXPECT_FALSE(::belno::Host().keysOffWhenInactive);
  EXPECT_FALSE(PauseDisabled);
}

// A name containing a dot and a value containing a quote and a percent sign must survive a save
// and reload as one parameter. The name must not turn into a path and the value must not be cut
// short.
TEST_F(Project, ParametersWithDotsAndQuotesAreOneParameterEach) {
  Put("game/default.belnoprj", {"<resourcelist name=\"project\">", "</resourcelist>"});
  OpenProject(Win("game\\default.belnoprj"));
  PrjManager().SetParam("a.b", "x\"y%z");
  EXPECT_EQ(PrjManager().GetParam("a.b"), "x\"y%z");
  SaveResourceAt("project");
  // Detaching the project and clearing ProjectFile before reopening makes the last check read back
  // what was saved.
  DetachAt("project");
  PrjManager().ProjectFile.clear();
  OpenProject(Win("game\\default.belnoprj"));
  EXPECT_EQ(PrjManager().GetParam("a.b"), "x\"y%z");
}

// An open project whose file is not named default.belnoprj stays open when a page in another
// directory is opened, and no default project is written beside that page.
TEST_F(Project, AProjectOfAnotherNameStaysWhenAPageElsewhereOpens) {
  Put("game/mygame.belnoprj", {"<resourcelist name=\"project\">", "</resourcelist>"});
  Put("other/page.cmml", {kPage});
  OpenProject(Win("game\\mygame.belnoprj"));
  EXPECT_TRUE(PrjManager().IsOtherProject(Win("other\\page.cmml")));
  OpenProjectFor(Win("other\\page.cmml"));
  EXPECT_EQ(PrjManager().ProjectFile, Win("game\\mygame.belnoprj"));
  EXPECT_FALSE(dir.Has("other/default.belnoprj"));
}

// A page counts as inside the current project only when its directory matches the project file's
// directory, with letter case ignored. A subdirectory counts as another project.
TEST_F(Project, IsOtherProjectComparesThePageDirectorysProjectFile) {
  Put("game/default.belnoprj", {"<resourcelist name=\"project\">", "</resourcelist>"});
  OpenProject(Win("game\\default.belnoprj"));
  EXPECT_FALSE(PrjManager().IsOtherProject(Win("game\\a.cmml")));
  EXPECT_FALSE(PrjManager().IsOtherProject(Win("GAME\\b.cmml")));
  EXPECT_TRUE(PrjManager().IsOtherProject(Win("game\\sub\\a.cmml")));
}

// A missing file loads nothing and shows no message. A file that is not a project list leaves
// ProjectFile empty and shows one box that names the path in POSIX form.
TEST_F(Project, AMissingProjectFileLoadsNothingAndABrokenOneIsReported) {
  OpenProject(Win("none\\default.belnoprj"));
  EXPECT_EQ(PrjManager().ProjectFile, "");
  EXPECT_FALSE(PrjManager().ProjectLoaded());
  EXPECT_TRUE(boxes.empty());

  Put("bad/default.belnoprj", {"just some text"});
  OpenProject(Win("bad\\default.belnoprj"));
  EXPECT_FALSE(PrjManager().ProjectLoaded());
  EXPECT_EQ(PrjManager().ProjectFile, "");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            dir.Posix("bad/default.belnoprj") + SJ("はプロジェクトファイルではありません"));
}

// With no project loaded, ClassList returns null and reports once. After loading, its first call
// creates project.classes and later calls return that same list. SoundList likewise makes a list
// named sounds.
TEST_F(Project, ClassAndSoundListsAreMadeOnDemand) {
  EXPECT_EQ(PrjManager().ClassList(), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "TPrjManager.getClassList :: !?");
  Put("game/default.belnoprj", {"<resourcelist name=\"project\">", "</resourcelist>"});
  OpenProject(Win("game\\default.belnoprj"));
  TResource* list = PrjManager().ClassList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list, ResourceRoot->FindPath("project.classes"));
  EXPECT_EQ(PrjManager().ClassList(), list);
  TResource* sounds = PrjManager().SoundList();
  ASSERT_NE(sounds, nullptr);
  EXPECT_EQ(sounds->Name, "sounds");
  // The page list of a project without "pages" is the project itself.
  EXPECT_EQ(PrjManager().PageList(), ResourceRoot->FindPath("project"));
}

// A pending request for a page that does not exist is dropped when it is served. The result is one
// message, no current page, and no project file made.
TEST_F(Project, APendingRequestForAMissingPageIsDroppedWithAMessage) {
  PrjManager().RequestPage(Win("nowhere.cmml"), false);
  EXPECT_TRUE(PrjManager().HasPendingPage());
  OpenPendingPage();
  EXPECT_FALSE(PrjManager().HasPendingPage());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], dir.Posix("nowhere.cmml") + SJ("はありません"));  // as users write paths
  EXPECT_EQ(CurrentPageFile, "");
  EXPECT_FALSE(dir.Has("default.belnoprj")) << "no project is made for a missing page";
}

// ScanPages rereads the directory and makes the given page current. It matches the .cmml extension
// without regard to case, so c.CMML is listed as $page_c.
TEST_F(Project, ScanPagesRebuildsTheListFromTheDirectory) {
  Put("game/a.cmml", {kPage});
  OpenProjectFor(Win("game\\a.cmml"));
  Put("game/b.cmml", {kPage});
  dir.Put("game/c.CMML", kPage);
  PrjManager().ScanPages(Win("game\\b.cmml"));
  const std::vector<std::string> names = {"$page_a", "$page_b", "$page_c"};
  EXPECT_EQ(PageNames(), names);
  EXPECT_EQ(PrjManager().CurrentPageName, "$page_b");
  // Saved, the entries are written by their class's name with paths relative to the
  // project.
  ResourceBaseDir = Win("game");
  SaveResourceAt("project");
  const std::string text = dir.Get("game/default.belnoprj");
  EXPECT_NE(text.find("<page name=\"$page_b\" src=\"b.cmml\"/>"), std::string::npos) << text;
}

}  // namespace
}  // namespace belno
