/*
 * Tests generator resources, which parse their attributes into constructor arguments (Consts) and
 * field settings (Insts). Script natives edit those settings. Generators write themselves back as
 * markup, create and set up their objects in Initialize, and unhook their object when destroyed.
 * BuildPlacementProgram walks the usr tree into a multi-line program of one statement per line.
 * Snippets evaluated by Initialize and WriteMarkup are recorded by the fixture, which can also
 * answer them to simulate failure.
 */
#include "resources/generator.h"

#include <gtest/gtest.h>

#include "compiler/eval_cache.h"
#include "natives/kernel_object_natives.h"
#include "natives/kernel_system_natives.h"
#include "natives/natives_fixture.h"
#include "pages/pages_fixture.h"
#include "resources/placement_program.h"
#include "vm/global_value.h"
#include "vm/resource_paths.h"
#include "vm/runtime_error.h"
#include "vm/symbols.h"

namespace belno {
namespace {

using testing::FindNative;
using testing::Host;
using testing::MakeClass;
using testing::NativeFrame;
using testing::PagesTest;
using testing::Str;

// Adds a Ship class with fields x and y and a constructor taking size and speed, plus an empty
// usr.gen list for the generators under test.
class Generators : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    // A class with a field x and a constructor taking size.
    ship = MakeClass("Ship", {"x", "y"}, ObjectClass);
    auto* ctor = new TConstructor(ship, InternSymbol("constructor"));
    ctor->ArgNames = {"size", "speed"};
    ship->AddMethod(ctor);
    classes->AddChild(ship);
    usr = new TResourceList("usr", "");
    gen = new TResourceList("gen", "");
    root->AddChild(usr);
    usr->AddChild(gen);
  }

  // Parses the markup, attaches the resource to the list and returns it as a generator. When the
  // markup is not a generator, it returns nullptr and the test fails.
  TGenerator* Add(TResourceList* list, const std::string& markup) {
    TResource* r = LoadResourceText(markup);
    list->AddChild(r);
    auto* g = dynamic_cast<TGenerator*>(r);
    EXPECT_NE(g, nullptr) << markup;
    return g;
  }

  // The statements of the placement program, without its header and checkpoints.
  std::vector<std::string> Program() {
    // Builds the program fresh on each call, from the usr list down.
    TMultiEvaluator program;
    BuildPlacementProgram(usr, program);
    std::vector<std::string> statements;
    // Starts at 1 to skip the header line and cuts each line at its first CR LF, which drops the
    // checkpoint that follows each statement.
    for (size_t i = 1; i < program.Lines.size(); ++i)
      statements.push_back(program.Lines[i].substr(0, program.Lines[i].find("\r\n")));
    return statements;
  }

  TRTTI* ship = nullptr;
  TResourceList *usr = nullptr, *gen = nullptr;
};

// inst_ and const_ attributes keep their markup order, and %22 decodes to a quote. "Inst_z" is
// capitalised differently and lands in neither list.
TEST_F(Generators, AttributesBecomeConstructorArgumentsAndFieldSettingsInOrder) {
  TGenerator* g = Add(gen,
                      "<generator className=\"Ship\" name=\"$ship\" inst_y=\"2\" const_size=\"3\" "
                      "inst_x=\"%22a%22\" Inst_z=\"9\" const_speed=\"null\"/>");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->ClassName, "Ship");
  EXPECT_EQ(g->Name, "$ship");
  EXPECT_EQ(g->State, TGenerator::kIdle);
  const TStringList insts = {"y=2", "x=\"a\""};
  const TStringList consts = {"size=3", "speed=null"};
  EXPECT_EQ(g->Insts, insts);
  EXPECT_EQ(g->Consts, consts);
  EXPECT_EQ(g->ClassRecord(), ship);
}

// Names match case-insensitively, so "X" replaces "x=1" and the entry moves to the end under the
// new spelling. An empty value removes the setting, and removing an absent one does nothing.
TEST_F(Generators, SetInstAttrReplacesOrRemovesTheSetting) {
  TGenerator* g = Add(gen, "<generator className=\"Ship\" name=\"$s\" inst_x=\"1\" inst_y=\"2\"/>");
  SetInstAttr(g, "X", "5");
  EXPECT_EQ(g->Insts, (TStringList{"y=2", "X=5"}));
  SetInstAttr(g, "y", "");
  EXPECT_EQ(g->Insts, (TStringList{"X=5"}));
  SetInstAttr(g, "z", "");
  EXPECT_EQ(g->Insts, (TStringList{"X=5"}));
}

TEST_F(Generators, SetGenAttrStoresTheValuesSourceText) {
  TGenerator* g = Add(gen, "<generator className=\"Ship\" name=\"$s\" inst_x=\"1\"/>");
  const NativeProc setGenAttr = FindNative(natives::ObjectVmNatives(), "_n_setGenAttr");
  struct Case {
    TValue value;
    const char* stored;  // nullptr: no setting
  };
  // The cases run in turn on the same generator, each replacing the "name" setting. A string is
  // stored quoted with its inner quotes as they are. An unset value has empty source text, so the
  // last case removes the setting.
  const Case cases[] = {
      {Str("Red \"One\""), "name=\"Red \"One\"\""},
      {TValue::Null(), "name=null"},
      {TValue::Int(7), "name=7"},
      {TValue::Float(2.5f), "name=2.5"},
      {TValue::Unset(InternSymbol("q")), nullptr},
  };
  for (const Case& c : cases) {
    NativeFrame frame(TValue::Null(), {Host(g), Str("name"), c.value});
    frame.Call(setGenAttr);
    if (c.stored) {
      EXPECT_EQ(g->Insts, (TStringList{"x=1", c.stored}));
    } else {
      EXPECT_EQ(g->Insts, (TStringList{"x=1"})) << "an empty source text removes the setting";
    }
  }
  // Too few arguments: nothing. No generator: an error of the script.
  NativeFrame few(TValue::Null(), {Host(g), Str("x")});
  few.Call(setGenAttr);
  EXPECT_EQ(g->Insts, (TStringList{"x=1"}));
  // A receiver that is null, a host value holding a class, or an integer raises a script error and
  // changes nothing.
  for (TValue notAGenerator : {TValue::Null(), Host(ship), TValue::Int(5)}) {
    NativeFrame none(TValue::Null(), {notAGenerator, Str("x"), TValue::Int(3)});
    EXPECT_THROW(none.Call(setGenAttr), ERuntimeError);
  }
  EXPECT_EQ(g->Insts, (TStringList{"x=1"}));
}

// RegisterCharNatives binds game.Char's _changeAttr. The frame holds the arguments below the
// result slot: generator in frame[2], name in frame[1], value in frame[0], and Proc receives a
// pointer to frame[3]. Unlike _n_setGenAttr, the string is stored unquoted.
TEST_F(Generators, ChangeAttrNeedsAGenerator) {
  TRTTI* chr = MakeClass("Char", {}, ObjectClass);
  chr->AddMethod(new TNativeFunction(chr, InternSymbol("_changeAttr")));
  auto* game = new TResourceList("game", "");
  classes->AddChild(game);
  game->AddChild(chr);
  natives::RegisterCharNatives();
  auto* fn = dynamic_cast<TNativeFunction*>(chr->FindMethod("_changeAttr"));
  ASSERT_NE(fn, nullptr);
  ASSERT_TRUE(fn->Bound());

  TGenerator* g = Add(gen, "<generator className=\"Ship\" name=\"$s\"/>");
  TValue frame[4] = {TValue::Null(), TValue::Null(), TValue::Null(), TValue::Null()};
  frame[2] = TValue::Make(vkHost, LowAddress(g));
  frame[1] = TValue::Make(vkObject, LowAddress(NewStringObject("x")));
  // Each string object gets a reference here, so the ValueRelease loop at the end balances it.
  ValueAddRef(&frame[1]);
  frame[0] = TValue::Make(vkObject, LowAddress(NewStringObject("a b")));
  ValueAddRef(&frame[0]);
  fn->Proc(&frame[3], 3, 0);
  EXPECT_EQ(g->Insts, (TStringList{"x=a b"}));

  // An integer in the generator slot gives an error with this exact message.
  frame[2] = TValue::Int(12345);
  try {
    fn->Proc(&frame[3], 3, 0);
    ADD_FAILURE() << "no error";
  } catch (const ERuntimeError& e) {
    EXPECT_STREQ(e.what(), "invalid generator at chattr");
  }
  for (TValue& s : frame) ValueRelease(&s);
}

// WriteMarkup writes Insts, then Consts, and percent-encodes quote, <, > and % in the values.
// Before writing, it evaluates a snippet that lets the object named by the generator save itself
// to the generator.
TEST_F(Generators, WritingBackEscapesValuesAndAsksTheObjectFirst) {
  ResourceBaseDir = dir.Win();
  TGenerator* g = Add(gen,
                      "<generator className=\"Ship\" name=\"$ship\" const_size=\"3\" "
                      "inst_x=\"10\"/>");
  SetInstAttr(g, "name", "\"<b>%\"");
  TStringList out;
  g->WriteMarkup(out, "   ");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0],
            "<generator className=\"Ship\" name=\"$ship\" inst_x=\"10\" "
            "inst_name=\"%22%3cb%3e%25%22\" const_size=\"3\"/>");
  EXPECT_EQ(snippets, (std::vector<std::string>{"if ($ship) $ship.onSaveToGen();"}));
  // And reads back as it was.
  TResource* copy = LoadResourceText(out[0]);
  auto* again = dynamic_cast<TGenerator*>(copy);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Insts, g->Insts);
  EXPECT_EQ(again->Consts, g->Consts);
  DestroyResource(copy);
}

// First pass: the header, the process reset, then every creation in tree order, including the
// nested $escort. $score's initial value comes next because it follows gen in usr; $unset has no
// value and gives no statement. Second pass: per generator its fields (w is no Ship field and is
// dropped), setGenerator and onGenerate. Only $ship, directly under gen, gets appear and refresh.
// Constructor arguments are not passed here.
TEST_F(Generators, ThePlacementProgramCreatesThenSetsUpThenShows) {
  // Visited in tree order: each list before its children, "gen" before the globals
  // that come after it.
  Put("page.cmml", {"<resourcelist name=\"usr\"></resourcelist>"});
  CurrentPageFile = Win("page.cmml");
  usr->AddChild(new TGlobalValue("$score", "", "100"));
  usr->AddChild(new TGlobalValue("$unset", "", ""));
  Add(gen,
      "<generator className=\"Ship\" name=\"$ship\" inst_x=\"10\" inst_w=\"4\" const_size=\"3\"/>");
  auto* deeper = new TResourceList("wave", "");
  gen->AddChild(deeper);
  Add(deeper, "<generator className=\"Ship\" name=\"$escort\" inst_y=\"5\"/>");

  // The page file's hash is embedded so that the script can compare it with the page's hash at run
  // time.
  const std::string hash = std::to_string(PageHashCode());
  const std::vector<std::string> expected = {
      "$_hashCode=getPageHashCode()-(" + hash + ");",
      "if (!$_design_mode) { for (p in $procs) p.kill();} $chars.clear();",
      "$ship=new Ship();",
      "$escort=new Ship();",
      "$score=100;",
      "$ship.x=10;",
      "$ship.setGenerator( getResource(\"usr.gen.$ship\").getTObject() );",
      "$ship.onGenerate();",
      "if ($_design_mode==0) { appear($ship); }else $chars.add($ship);",
      "_n_refresh();",
      "$escort.y=5;",
      "$escort.setGenerator( getResource(\"usr.gen.wave.$escort\").getTObject() );",
      "$escort.onGenerate();",
  };
  EXPECT_EQ(Program(), expected);
  // Checkpoints number the statements.
  TMultiEvaluator program;
  BuildPlacementProgram(usr, program);
  // The header line also resets the checkpoint to -1.
  EXPECT_EQ(program.Lines[0], "extends Object; $_exec_checkPoint=-1;");
  // Each statement is followed by a checkpoint equal to its own line index, here 5.
  EXPECT_EQ(program.Lines[5], "$score=100;\r\n$_exec_checkPoint=5;");
}

// A generator whose class is missing gets a message box. One whose class record was never compiled
// gets a console line. Neither gives any statement in either pass, while $c is placed normally.
TEST_F(Generators, MissingAndUncompiledClassesAreLeftOutOfBothPasses) {
  TRTTI* raw = new TRTTI("Raw", "");
  classes->AddChild(raw);
  Add(gen, "<generator className=\"Nothing\" name=\"$a\" inst_x=\"1\"/>");
  Add(gen, "<generator className=\"Raw\" name=\"$b\"/>");
  Add(gen, "<generator className=\"Ship\" name=\"$c\"/>");
  const std::vector<std::string> statements = Program();
  const std::vector<std::string> expected = {
      statements[0],      statements[1],
      "$c=new Ship();",   "$c.setGenerator( getResource(\"usr.gen.$c\").getTObject() );",
      "$c.onGenerate();", "if ($_design_mode==0) { appear($c); }else $chars.add($c);",
      "_n_refresh();",
  };
  EXPECT_EQ(statements, expected);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "$a" + SJ("のクラス") + "Nothing" + SJ("はありません。オブジェクトの作成を中止します"));
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Raw" + SJ("はコンパイルされていないので、オブジェクトを生成できません")),
            lines.end());
}

// Initialize evaluates two snippets. The creation passes Consts as constructor arguments in the
// constructor's order, with speed unset becoming null. The setup sets fields, dropping w, and
// hands over the generator through the global $_tmp_gen, which afterwards still refers to g.
TEST_F(Generators, InitialisationCreatesWithConstructorArgumentsThenSetsUp) {
  TGenerator* g = Add(gen,
                      "<generator className=\"Ship\" name=\"$ship\" inst_x=\"10\" inst_w=\"4\" "
                      "const_size=\"3\"/>");
  EXPECT_TRUE(gen->Initialize());
  const std::vector<std::string> expected = {
      "extends classes.lang.Object;\r\n$ship=new Ship(3,null);\r\n",
      "extends classes.lang.Object;\r\n$ship.x=10;\r\n$ship.setGenerator($_tmp_gen);\r\n"
      "$ship.onGenerate();\r\n",
  };
  EXPECT_EQ(snippets, expected);
  EXPECT_EQ(g->State, TGenerator::kIdle);
  const TValue* handed = FindGlobal("$_tmp_gen");
  ASSERT_NE(handed, nullptr);
  EXPECT_EQ(GeneratorOf(handed), g);
}

// The cases share gen, so each failing generator is destroyed before the next Initialize. A
// missing class raises, sets kNoClass and shows a box without the "$name" prefix used by the
// placement program.
TEST_F(Generators, InitialisationStates) {
  // No class: reported, failed.
  TGenerator* missing = Add(gen, "<generator className=\"Gone\" name=\"$g\"/>");
  EXPECT_THROW(gen->Initialize(), EResourceError);
  EXPECT_EQ(missing->State, TGenerator::kNoClass);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], SJ("クラス") + "Gone" + SJ("はありません。オブジェクトの作成を中止します"));
  DestroyResource(missing);

  // A creation that does not run: failed.
  TGenerator* broken = Add(gen, "<generator className=\"Ship\" name=\"$b\"/>");
  // An answer of 1 makes the creation snippet fail, so the generator ends in kFailed.
  answer = [](const std::string&) { return 1; };
  EXPECT_THROW(gen->Initialize(), EResourceError);
  EXPECT_EQ(broken->State, TGenerator::kFailed);
  DestroyResource(broken);

  // An uncompiled class raises.
  classes->AddChild(new TRTTI("Raw", ""));
  Add(gen, "<generator className=\"Raw\" name=\"$r\"/>");
  try {
    gen->Initialize();
    ADD_FAILURE() << "no error";
  } catch (const EResourceError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Raw" + SJ("はコンパイルされていないので、オブジェクトを生成できません"));
  }
}

// Both globals hold the same object, whose _generator refers to g. Destroying $other prints
// UNmatched and leaves the field alone. Destroying g prints matched and clears the field to null.
// The two messages differ in spacing.
TEST_F(Generators, DestructionUnhooksTheObjectNamedAfterIt) {
  TGenerator* g = Add(gen, "<generator className=\"Ship\" name=\"$ship\"/>");
  TGenerator* other = Add(gen, "<generator className=\"Ship\" name=\"$other\"/>");
  TInstance* obj = ship->NewInstance();
  TValue made = TValue::Make(vkObject, LowAddress(obj));
  SetGlobal("$ship", &made);
  SetGlobal("$other", &made);
  const TValue host = TValue::Make(vkHost, LowAddress(g));
  SetFieldByName(obj, "_generator", &host);

  DestroyResource(other);
  DestroyResource(g);
  const std::vector<std::string> expected = {"TGenerator.Destroy : $other UNmatched.",
                                             "TGenerator.Destroy :$ship matched."};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(FieldSlotByName(obj, "_generator")->tag, vkNull);
  // A generator whose global holds nothing prints nothing, and creates no global.
  const size_t globals = usrglobal->Children.size();
  DestroyResource(Add(gen, "<generator className=\"Ship\" name=\"$never\"/>"));
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(usrglobal->Children.size(), globals);
}

}  // namespace
}  // namespace belno
