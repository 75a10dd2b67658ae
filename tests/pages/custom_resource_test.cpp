/*
 * Checks how a tag named after a class registered under customres becomes a TCustomResource that
 * holds an object of that class. String resinst values fill the object's fields, and WriteMarkup
 * writes string fields back in the class's field order, with quote and greater-than
 * percent-encoded. Initialize asks the object's onInit through the fixture's answer hook until it
 * reports ready, and fails on other answers. An old Ranking tag keeps no object and is written
 * back unchanged. A tag with no class is rejected with a message box.
 */
#include "resources/custom_resource.h"

#include <gtest/gtest.h>

#include "pages/pages_fixture.h"
#include "resources/sgml.h"

namespace belno {
namespace {

using testing::MakeClass;
using testing::PagesTest;

class CustomResources : public PagesTest {
 protected:
  // Attaches usr under root so loaded resources get a parent.
  void SetUp() override {
    PagesTest::SetUp();
    // classes.customres.menu, a custom class with two string fields and a number.
    menu = MakeClass("menu", {"title", "note", "count"}, pageClass);
    customres->AddChild(menu);
    usr = new TResourceList("usr", "");
    root->AddChild(usr);
  }

  // Parses the markup with dir as its base directory. The result joins usr even when it is not a
  // custom resource, and in that case null is returned after a recorded failure.
  TCustomResource* Load(const std::string& markup) {
    TResource* r = LoadResourceText(markup, dir.Win());
    auto* custom = dynamic_cast<TCustomResource*>(r);
    EXPECT_NE(custom, nullptr) << markup;
    if (r) usr->AddChild(r);
    return custom;
  }

  // The text form of the named field slot of the resource's object.
  std::string Field(TCustomResource* r, const char* name) {
    return ValueToText(FieldSlotByName(r->Object(), name));
  }

  TRTTI* menu = nullptr;
  TResourceList* usr = nullptr;
};

TEST_F(CustomResources, StringFieldsComeFromResinstAndGoBackWithTheClassName) {
  TCustomResource* r = Load(
      "<menu name=\"main\" src=\"menu.txt\">"
      " <resinst type=\"string\" name=\"title\" value=\"Start\"/>"
      " <resinst type=\"number\" name=\"count\" value=\"3\"/>"
      " <resinst type=\"string\" name=\"note\" value=\"a %22quote%22 &gt;\"/>"
      "</menu>");
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->Object(), nullptr);
  EXPECT_EQ(r->Object()->Class(), menu);
  EXPECT_EQ(r->Name, "main");
  EXPECT_EQ(r->Src, dir.Win("menu.txt"));
  EXPECT_EQ(Field(r, "title"), "Start");
  // %22 becomes a quote while &gt; stays as written.
  EXPECT_EQ(Field(r, "note"), "a \"quote\" &gt;");
  EXPECT_EQ(FieldSlotByName(r->Object(), "count")->tag, vkUnset) << "only strings are read";
  // _generator names the resource.
  const TValue* self = FieldSlotByName(r->Object(), "_generator");
  EXPECT_EQ(ResourceOf(self), r);

  // A field that holds a string now is written too; the quote survives.
  StoreString(FieldSlotByName(r->Object(), "count"), "x>\"y\"");
  // Src is kept as a full path, but with the base set here it is written back as "menu.txt".
  ResourceBaseDir = dir.Win();
  TStringList out;
  r->WriteMarkup(out, "  ");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0],
            "<menu name=\"main\" src=\"menu.txt\">\r\n"
            " <resinst type=\"string\" name=\"title\" value=\"Start\"/>"
            " <resinst type=\"string\" name=\"note\" value=\"a %22quote%22 &gt;\"/>"
            " <resinst type=\"string\" name=\"count\" value=\"x%3e%22y%22\"/></menu>");
  TCustomResource* again = Load(out[0]);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Field(again, "count"), "x>\"y\"");
  EXPECT_EQ(Field(again, "note"), "a \"quote\" &gt;");
}

TEST_F(CustomResources, OnInitDecidesTheCount) {
  TCustomResource* r = Load("<menu name=\"m\"/>");
  ASSERT_NE(r, nullptr);
  // The object answers 1 (ask again), then 2 (ready).
  static int asked;
  asked = 0;
  answer = [](const std::string& text) {
    EXPECT_EQ(text, "$_tmp_val2=$_tmp_val1.onInit();");
    const TValue* asker = FindGlobal("$_tmp_val1");
    EXPECT_EQ(asker->tag, vkObject);
    const TValue v = TValue::Int(++asked);
    SetGlobal("$_tmp_val2", &v);
    return 0;
  };
  EXPECT_TRUE(r->Initialize());
  EXPECT_EQ(asked, 2);
  // After asking, $_tmp_val1 no longer holds the object.
  EXPECT_EQ(FindGlobal("$_tmp_val1")->tag, vkInt) << "the object is let go after asking";

  // Answers of 3 fail; answers of 0 with nothing else progressing are a circular reference.
  for (int value : {3, 0}) {
    static int fixed;
    fixed = value;
    answer = [](const std::string&) {
      const TValue v = TValue::Int(fixed);
      SetGlobal("$_tmp_val2", &v);
      return 0;
    };
    EXPECT_THROW(r->Initialize(), EResourceError) << value;
  }
  // An onInit that does not run is not taken for the answer of the resource asked before.
  answer = [](const std::string&) { return 2; };
  try {
    r->Initialize();
    ADD_FAILURE() << "no error";
  } catch (const EResourceError& e) {
    EXPECT_EQ(std::string(e.what()), SJ("循環参照があります"));
  }
  // Cleared so that no later call reaches these lambdas.
  answer = nullptr;
}

TEST_F(CustomResources, AnOldRankingHasNoObjectAndIsKeptAsRead) {
  TRTTI* ranking = MakeClass("Ranking", {}, pageClass);
  customres->AddChild(ranking);
  // With browserURL the resource keeps no object, shows one message box, and writes its tag back
  // exactly as read.
  TCustomResource* r = Load("<Ranking name=\"r\" browserURL=\"http://example.invalid/\"/>");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Object(), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            SJ("このページファイルはバージョンが古いため、ネットランキング機能が利用できません"));
  TStringList out;
  r->WriteMarkup(out, "");
  EXPECT_EQ(out, (TStringList{"<Ranking name=\"r\" browserURL=\"http://example.invalid/\"/>"}));
  // Without browserURL it is a ranking object.
  TCustomResource* current = Load("<Ranking name=\"r2\"/>");
  ASSERT_NE(current, nullptr);
  EXPECT_NE(current->Object(), nullptr);
}

// Loading fails with null, and the single message box names the tag.
TEST_F(CustomResources, ATagWithoutItsClassIsNoResource) {
  EXPECT_EQ(LoadResourceText("<sprocket name=\"s\"/>"), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "sprocket" + SJ("は不正なタグ名です"));
}

}  // namespace
}  // namespace belno
