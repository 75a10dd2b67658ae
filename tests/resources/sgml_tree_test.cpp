// The element tree: attribute lookup and replacement, children ownership, the depth bound.
#include <gtest/gtest.h>

#include "resources/sgml.h"
#include "sgml_test_util.h"

namespace belno {
namespace {

using testing::Dump;

std::unique_ptr<TSGML> Element(const std::string& tag) {
  return std::make_unique<TSGML>(tag);
}

TEST(SgmlTree, GetAttrIgnoresCaseAndTakesTheFirstMatch) {
  TSGML e("x");
  e.SetAttr("Name", "first");
  e.SetAttr("NAME", "second");
  e.SetAttr("src", "a=b");
  EXPECT_EQ(e.GetAttr("name"), "first");
  EXPECT_EQ(e.GetAttr("NAME"), "first");
  EXPECT_EQ(e.GetAttr("src"), "a=b");  // the name ends at the first "="
  EXPECT_EQ(e.GetAttr("missing"), "");
  EXPECT_EQ(e.GetAttr("nam"), "");
}

TEST(SgmlTree, GetAttrComparesDoubleByteNamesExactly) {
  // "ア" is 83 41 and "ャ" is 83 61: folding the second byte would make them one name.
  TSGML e("x");
  e.SetAttr("\x83\x41", "katakana-a");
  EXPECT_EQ(e.GetAttr("\x83\x61"), "");
  EXPECT_EQ(e.GetAttr("\x83\x41"), "katakana-a");
}

TEST(SgmlTree, SetAttrReplacesTheExactNameAndAppends) {
  TSGML e("x");
  e.SetAttr("w", "1");
  e.SetAttr("x", "2");
  e.SetAttr("w", "3");
  EXPECT_EQ(Dump(e), "x[x=2|w=3]");
  // Case-sensitive: "X" is another line, and GetAttr still finds the first of the two.
  e.SetAttr("X", "4");
  EXPECT_EQ(Dump(e), "x[x=2|w=3|X=4]");
  EXPECT_EQ(e.GetAttr("X"), "2");
  // Only the first of duplicate lines goes.
  TSGML d("d");
  d.SetAttr("a", "1");
  d.SetAttr("b", "2");
  d.SetAttr("a", "1");  // moves a to the end
  EXPECT_EQ(Dump(d), "d[b=2|a=1]");
}

TEST(SgmlTree, AttrNameAndValueByIndex) {
  TSGML e("x");
  e.SetAttr("name", "n");
  e.SetAttr("", "anon");
  e.SetAttr("eq", "a=b");
  ASSERT_EQ(e.AttrCount(), 3u);
  EXPECT_EQ(e.AttrName(0), "name");
  EXPECT_EQ(e.AttrName(1), "");
  EXPECT_EQ(e.AttrValue(1), "anon");
  EXPECT_EQ(e.AttrValue(2), "a=b");
  EXPECT_THROW(e.AttrName(3), EMarkupError);
  EXPECT_THROW(e.AttrValue(99), EMarkupError);
}

TEST(SgmlTree, ChildrenAreAbsentUntilTheFirstChild) {
  TSGML e("list");
  EXPECT_EQ(e.Children(), nullptr);
  TSGML* child = e.AddElement(Element("item"));
  ASSERT_NE(e.Children(), nullptr);
  ASSERT_EQ(e.Children()->size(), 1u);
  EXPECT_EQ((*e.Children())[0].get(), child);
  EXPECT_EQ(child->Parent(), &e);
  EXPECT_EQ(child->Level(), 2);
  e.SetTagName("renamed");
  EXPECT_EQ(Dump(e), "renamed[]{item[]}");
}

TEST(SgmlTree, AddElementRefusesNullSharedAndCyclicChildren) {
  auto root = Element("root");
  TSGML* mid = root->AddElement(Element("mid"));
  std::unique_ptr<TSGML> none;
  EXPECT_THROW(root->AddElement(std::move(none)), EMarkupError);

  // Adding the root under its own grandchild would make a cycle; the caller keeps the root.
  TSGML* leaf = mid->AddElement(Element("leaf"));
  EXPECT_THROW(leaf->AddElement(std::move(root)), EMarkupError);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Dump(*root), "root[]{mid[]{leaf[]}}");

  // A child that already belongs to a tree cannot be given a second parent.
  std::unique_ptr<TSGML> alias(leaf);
  TSGML other("other");
  EXPECT_THROW(other.AddElement(std::move(alias)), EMarkupError);
  (void)alias.release();  // still owned by `mid`
}

TEST(SgmlTree, AddElementKeepsTreesWithinTheDepthLimit) {
  // A chain grown one level at a time stops at the limit, like a script adding sub-items.
  auto root = Element("a");
  TSGML* tip = root.get();
  for (int level = 2; level <= kMaxMarkupDepth; ++level) tip = tip->AddElement(Element("a"));
  EXPECT_EQ(root->Height(), kMaxMarkupDepth);
  EXPECT_THROW(tip->AddElement(Element("a")), EMarkupError);
  for (int i = 0; i < 2000; ++i) {
    try {
      tip = tip->AddElement(Element("a"));
    } catch (const EMarkupError&) {
    }
  }
  EXPECT_EQ(root->Height(), kMaxMarkupDepth);

  // Joining two trees checks the combined depth: 600 + 600 levels do not fit, 600 + 400 do.
  auto chain = [](int levels) {
    auto top = Element("c");
    TSGML* t = top.get();
    for (int i = 1; i < levels; ++i) t = t->AddElement(Element("c"));
    return std::pair{std::move(top), t};
  };
  auto [upper, upperTip] = chain(600);
  auto lower = chain(600).first;
  try {
    upperTip->AddElement(std::move(lower));
    FAIL() << "a 1200-level tree was built";
  } catch (const EMarkupError& e) {
    EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos);
  }
  ASSERT_NE(lower, nullptr);
  upperTip->AddElement(chain(400).first);
  EXPECT_EQ(upper->Height(), kMaxMarkupDepth);
}

TEST(SgmlTree, DestroyingAWideAndDeepTreeFreesEverything) {
  // Run under the sanitizers, this shows every element is freed exactly once.
  auto root = Element("r");
  TSGML* tip = root.get();
  for (int level = 2; level <= kMaxMarkupDepth; ++level) {
    for (int sibling = 0; sibling < 3; ++sibling)
      tip->AddElement(Element("leaf"))->SetAttr("k", "v");
    tip = tip->AddElement(Element("r"));
  }
  root.reset();
  SUCCEED();
}

TEST(SgmlTree, BodilessTagsAreExactlyFive) {
  for (const char* tag : {"class", "globalvalue", "link", "generator", "cpattern"}) {
    EXPECT_TRUE(IsBodilessTag(tag)) << tag;
  }
  for (const char* tag : {"Class", "classlist", "resourcelist", "param", "module", "", "LINK"}) {
    EXPECT_FALSE(IsBodilessTag(tag)) << tag;
  }
}

}  // namespace
}  // namespace belno
