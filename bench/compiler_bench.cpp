// Compiling a class: parse plus code generation, the cost every class initialisation and
// every evaluated snippet pays.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "compiler/class_compiler.h"
#include "resources/resource_list.h"
#include "vm/kernel_classes.h"
#include "vm/rtti.h"

namespace {

using namespace belno;

// Reads the sample class once into a function-local static. The path is built from the
// BELNO_SOURCE_DIR macro. If the file cannot be opened, nothing is streamed and the text stays
// empty.
const std::string& Sample() {
  static const std::string text = [] {
    std::ifstream in(std::string(BELNO_SOURCE_DIR) + "/bench/data/Sample.belno", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }();
  return text;
}

// The classes the sample uses, compiled once: classes.lang.{Object, Chara, Array, ...}
// and Item.Key.
TResourceList* SampleTree() {
  // Builds the tree once and installs it as ResourceRoot and GlobalValueList. It is never freed,
  // so every benchmark in this process shares the same tree and globals.
  static TResourceList* root = [] {
    auto* r = new TResourceList("", "");
    auto* globals = new TResourceList("usrglobal", "");
    auto* classes = new TResourceList("classes", "");
    auto* lang = new TResourceList("lang", "");
    auto* item = new TResourceList("Item", "");
    r->AddChild(globals);
    r->AddChild(classes);
    r->AddChild(item);
    classes->AddChild(lang);
    ResourceRoot = r;
    GlobalValueList = globals;
    auto add = [](TResourceList* list, const char* name, const char* source) {
      auto* cls = new TRTTI(name, "");
      list->AddChild(cls);
      // Any compile failure aborts the whole run, because the benchmarks rely on these classes
      // existing.
      if (CompileClassSource(cls, source, false)) std::abort();
      return cls;
    };
    // Object is compiled first and stored in ObjectClass before any of the classes that extend it.
    ObjectClass = add(lang, "Object", "native print; native getkey; native rnd; native getTime;");
    add(lang, "Chara",
        "extends Object; native playSE; native drawText; native drawSprite; native sqrt; native "
        "atan2;"
        "constructor Chara(x, y) { } function update() { }");
    for (const char* name : {"Array", "Hashtable", "Bullet", "Particle", "File"})
      add(lang, name, "extends Object;");
    add(item, "Key", "extends Object;");
    return r;
  }();
  return root;
}

void BM_CompileClass(benchmark::State& state) {
  TResourceList* root = SampleTree();
  const std::string& text = Sample();
  // Each pass creates a fresh class, attaches it under the root, compiles the sample, then
  // destroys it, so the work per pass stays the same.
  for (auto _ : state) {
    auto* cls = new TRTTI("Player", "");
    root->AddChild(cls);
    TCompileError error;
    if (CompileClassSource(cls, text, false, &error)) {
      // The failure message comes from the compile error. The break ends timing at the first
      // failure, since every later pass would fail the same way.
      state.SkipWithError(("sample does not compile: " + error.Message).c_str());
      break;
    }
    DestroyResource(cls);
  }
  // Bytes are the sample size times the iteration count, so the rate reads as source bytes
  // compiled per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CompileClass);

// A snippet as the host evaluates it many times a frame.
void BM_CompileSnippet(benchmark::State& state) {
  TResourceList* root = SampleTree();
  // The snippet class is never added to the tree. Only SampleTree's side effect of installing
  // ObjectClass and the globals is needed, which is why root is otherwise unused.
  const std::string text = "extends Object; $_tmp_valueOf=$_1 + 2 * $_2;";
  for (auto _ : state) {
    auto* cls = new TRTTI("eval", "");
    // Unlike the class benchmark, a failure here records an error but does not leave the loop.
    if (CompileClassSource(cls, text, false)) state.SkipWithError("snippet does not compile");
    DestroyResource(cls);
  }
  (void)root;
}
BENCHMARK(BM_CompileSnippet);

}  // namespace
