#include "vm/rtti.h"

#include <algorithm>
#include <exception>

#include "base/console.h"
#include "base/markup_text.h"
#include "base/paths.h"
#include "base/text_file.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "vm/alias.h"
#include "vm/collector.h"
#include "vm/collector_hooks.h"
#include "vm/compile_class.h"
#include "vm/host_registry.h"
#include "vm/instances.h"
#include "vm/runtime_error.h"
#include "vm/symbols.h"
#include "vm/value_ops.h"

namespace belno {
namespace {

// Deeper superclass chains than this can only be a loop (a damaged class file).
constexpr int kMaxClassDepth = 4096;

// Every class record: destroying one finds the classes derived from it here.
std::vector<TRTTI*>& ClassRecords() {
  static auto* records = new std::vector<TRTTI*>;  // never destroyed: records outlive exit
  return *records;
}

}  // namespace

TRTTI::TRTTI(std::string name, std::string src) : TResource(std::move(name), std::move(src)) {
  ClassRecords().push_back(this);
  ClassValue = HostValue(this);
  if (AliasRegistration && !Name.empty() && !Aliases().Get(Name)) {
    Aliases().Add(Name, this);
    Aliased = true;
  }
}

TRTTI::~TRTTI() {
  // Normally BeforeDestroy has done this; a record deleted directly still lets go of
  // everything it holds.
  ReleaseMethods();
  FreeInstanceBlocks();
  delete Info;
  Aliases().Delete(this);
  std::vector<TRTTI*>& records = ClassRecords();
  auto it = std::find(records.begin(), records.end(), this);
  if (it != records.end()) {
    *it = records.back();
    records.pop_back();
  }
}

TRTTI* TRTTI::FromValue(const TValue* v) {
  return LiveHost<TRTTI>(v);
}

TInstance* FindInstanceBlock(uint32_t identity) {
  if (identity == 0) return nullptr;
  TInstance* found = nullptr;
  ForEachLiveHost([&](THostObject* host) {
    if (found) return;
    if (const auto* cls = dynamic_cast<const TRTTI*>(host))
      for (TInstance* block : cls->InstanceBlocks())
        if (ObjectIdentity(block) == identity) found = block;
  });
  return found;
}

template <class Pred>
TRTTI* TRTTI::FindDerived(Pred wanted) const {
  for (TRTTI* cls : ClassRecords())
    if (cls != this && cls->InheritsFrom(this) && wanted(cls)) return cls;
  return nullptr;
}

void TRTTI::DestroyReleasedInstances() {
  const size_t n = Instances.size();
  for (size_t i = 0; i < n; ++i)
    if (Instances[i]->refCount == 0) DestroyInstance(Instances[i]);
}

void TRTTI::BeforeDestroy() {
  // Objects released but not destroyed yet are destroyed first: a destructor may store
  // its object somewhere, and the class must then stay, as for any object still alive
  // (freeing its block now would leave that reference dangling). The same holds for the
  // objects of derived classes, whose methods and members are partly this class's: their
  // destructor may be this class's code. The list of classes is read afresh after each
  // destructor, which may have made or destroyed classes.
  DestroyReleasedInstances();
  std::vector<TRTTI*> done;
  auto notDone = [&](TRTTI* cls) {
    return std::find(done.begin(), done.end(), cls) == done.end();
  };
  while (TRTTI* cls = FindDerived(notDone)) {
    done.push_back(cls);
    cls->DestroyReleasedInstances();
  }
  if (LiveInstanceCount() > 0)
    throw EResourceError(DisplayName() + SJ(":オブジェクトがまだ残っています"));
  if (TRTTI* cls = FindDerived([](TRTTI* c) { return c->LiveInstanceCount() > 0; }))
    throw EResourceError(cls->DisplayName() + SJ(":オブジェクトがまだ残っています"));
  // The derived classes keep their records, uncompiled: compiling one again finds its
  // superclass by name.
  done.clear();
  while (TRTTI* cls = FindDerived(notDone)) {
    done.push_back(cls);
    cls->Uncompile();
  }
  for (TRTTI* cls : ClassRecords())
    if (cls->SuperClass == this) cls->SuperClass = nullptr;
  Uncompile();
  Aliases().Delete(this);
  Aliased = false;
  TResource::BeforeDestroy();
}

// --- Initialisation and the tree ------------------------------------------------

void TRTTI::InitStep(TInitContext& ctx) {
  if (!Compiled) {
    Uncompile();
    std::string source;
    bool readable = true;
    if (!Src.empty()) {
      try {
        source = ReadTextFile(Src);
      } catch (const std::exception& e) {
        // A missing file was named by a message box already; any other reason is shown
        // now. The class counts as failed.
        ReportErrorNoTrace(e.what(), platform::FileExists(Src));
        CompileFailed = true;
        readable = false;
      }
    }
    if (readable) CompileClass(this, source, true);
  }
  if (CompileFailed) {
    ++ctx.Failed;
  } else if (Compiled) {
    ++ctx.Done;
  } else {
    ++ctx.Pending;
  }
}

void TRTTI::WriteMarkup(TStringList& lines, const std::string& indent) {
  lines.push_back(indent + "<class name=\"" + MarkupValue(Name) + "\" src=\"" +
                  MarkupValue(RelativePath(Src, ResourceBaseDir)) + "\"/>");
}

void TRTTI::ForgetObjects() {
  ForgetTogether([this] {
    TResource::ForgetObjects();
    // Destructors may create instances of this class: only the blocks present now.
    const size_t n = Instances.size();
    for (size_t i = 0; i < n; ++i)
      if (Instances[i]->refCount >= 0) ForgetInstance(Instances[i]);
  });
}

void TRTTI::MarkObjects() {
  TResource::MarkObjects();
  if (!CheckMode) return;
  const size_t n = Instances.size();
  for (size_t i = 0; i < n; ++i)
    if (Instances[i]->refCount >= 0) MarkInstance(Instances[i]);
}

void TRTTI::Sweep() {
  ConsolePrintDetail("sweeping " + Name);
  const size_t n = Instances.size();
  for (size_t i = 0; i < n; ++i) {
    TInstance* inst = Instances[i];
    if (inst->refCount < 0) continue;
    SweepInstance(inst);
    if (inst->refCount < 0) NoteUnreferenced(inst);
  }
}

// --- Members --------------------------------------------------------------------

int32_t TRTTI::AddField(std::string_view name) {
  int32_t symbol = InternSymbol(name);
  int32_t index = FieldNames.Find(symbol);
  return index >= 0 ? index : FieldNames.AddSymbol(symbol);
}

bool TRTTI::InheritsFrom(const TRTTI* other) const {
  const TRTTI* c = this;
  for (int depth = 0; c && depth < kMaxClassDepth; ++depth, c = c->SuperClass)
    if (c == other) return true;
  return false;
}

void TRTTI::InheritFields() {
  if (!SuperClass) return;
  for (int32_t i = 0; i < SuperClass->FieldNames.Count(); ++i)
    FieldNames.AddSymbol(SuperClass->FieldNames.SymbolAt(i));
}

// --- Methods --------------------------------------------------------------------

void TRTTI::ClearMethodCaches() {
  CachedConstructor = nullptr;
  CachedDestructor = nullptr;
  ConstructorSearched = false;
  DestructorSearched = false;
}

void TRTTI::AddMethod(TFunction* fn) {
  Methods.push_back(fn);
  methodSlots_.try_emplace(fn->Name, static_cast<int32_t>(Methods.size() - 1));
  ++fn->RefCount;
  ClearMethodCaches();
}

void TRTTI::DefineMethod(TFunction* fn) {
  const int32_t i = MethodIndex(fn->Name);
  if (i < 0) {
    AddMethod(fn);
    return;
  }
  TFunction*& slot = Methods[static_cast<size_t>(i)];
  if (slot == fn) return;
  TFunction* old = slot;
  slot = fn;  // the same name in the same slot: the index stays right
  ++fn->RefCount;
  if (--old->RefCount <= 0) delete old;
  ClearMethodCaches();
}

void TRTTI::InheritMethods() {
  if (!SuperClass || SuperClass == this) return;
  if (Methods.empty() && methodSlots_.empty()) {
    // The usual case (a class being compiled or read starts empty): the table and its
    // index are the superclass's, as adding its methods one by one would make them.
    Methods = SuperClass->Methods;
    methodSlots_ = SuperClass->methodSlots_;
    for (TFunction* fn : Methods) ++fn->RefCount;
    ClearMethodCaches();
    return;
  }
  // A copy: the superclass's table must not change under the loop.
  std::vector<TFunction*> inherited = SuperClass->Methods;
  Methods.reserve(Methods.size() + inherited.size());
  methodSlots_.reserve(methodSlots_.size() + inherited.size());
  for (TFunction* fn : inherited) AddMethod(fn);
}

TFunction* TRTTI::FindMethod(int32_t name) const {
  int32_t i = MethodIndex(name);
  return i < 0 ? nullptr : Methods[static_cast<size_t>(i)];
}

TFunction* TRTTI::FindMethod(std::string_view name) const {
  int32_t symbol = FindSymbol(name);
  return symbol < 0 ? nullptr : FindMethod(symbol);
}

int32_t TRTTI::MethodIndex(int32_t name) const {
  const auto it = methodSlots_.find(name);
  if (it == methodSlots_.end()) return -1;
  return it->second;
}

int32_t TRTTI::MethodIndex(std::string_view name) const {
  int32_t symbol = FindSymbol(name);
  return symbol < 0 ? -1 : MethodIndex(symbol);
}

TFunction* TRTTI::FindMethodFromEndSlow(int32_t symbol, int32_t& hint) const {
  for (size_t i = Methods.size(); i-- > 0;) {
    if (Methods[i]->Name == symbol) {
      hint = static_cast<int32_t>(i);
      return Methods[i];
    }
  }
  hint = -1;
  return nullptr;
}

TFunction* TRTTI::MethodAt(int32_t i) const {
  if (i < 0 || static_cast<size_t>(i) >= Methods.size()) return nullptr;
  return Methods[static_cast<size_t>(i)];
}

int32_t TRTTI::IndexOfMethod(const TFunction* fn) const {
  auto it = std::find(Methods.begin(), Methods.end(), fn);
  return it == Methods.end() ? -1 : static_cast<int32_t>(it - Methods.begin());
}

namespace {

// The last method of kind T in the table (the one that was added last wins); nullptr
// when there is none.
template <class T>
T* LastMethodOfKind(const std::vector<TFunction*>& methods) {
  for (size_t i = methods.size(); i-- > 0;)
    if (auto* m = dynamic_cast<T*>(methods[i])) return m;
  return nullptr;
}

}  // namespace

TConstructor* TRTTI::ConstructorMethod() {
  if (!ConstructorSearched) {
    CachedConstructor = LastMethodOfKind<TConstructor>(Methods);
    ConstructorSearched = true;
  }
  return CachedConstructor;
}

TDestructor* TRTTI::DestructorMethod() {
  if (!DestructorSearched) {
    CachedDestructor = LastMethodOfKind<TDestructor>(Methods);
    DestructorSearched = true;
  }
  return CachedDestructor;
}

void TRTTI::ReleaseMethods() {
  std::vector<TFunction*> methods;
  methods.swap(Methods);
  methodSlots_.clear();
  ClearMethodCaches();
  for (TFunction* fn : methods)
    if (--fn->RefCount <= 0) delete fn;
}

bool RegisterNative(TRTTI* cls, std::string_view name, NativeProc proc) {
  if (!cls) return false;
  TFunction* fn = cls->FindMethod(name);
  if (!fn) {
    platform::ShowMessageBox(SJ("クラス") + cls->Name + SJ("のnative関数") + std::string(name) +
                             SJ("は未定義です"));
    return false;
  }
  auto* native = dynamic_cast<TNativeFunction*>(fn);
  if (!native) {
    platform::ShowMessageBox(SJ("クラス") + cls->Name + SJ("のメソッド") + std::string(name) +
                             SJ("はnative関数ではありません"));
    return false;
  }
  native->Proc = proc ? proc : &TNativeFunction::UnboundNative;
  return true;
}

// --- Instances ------------------------------------------------------------------

void TRTTI::NoteUnreferenced(TInstance* inst) {
  reusable_.push_back(inst);
  // A block whose count goes 0 -> 1 -> 0 is noted each time; drop stale and repeated
  // entries before the list outgrows the pool.
  if (reusable_.size() > 2 * Instances.size() + 16) {
    std::erase_if(reusable_, [](const TInstance* b) { return b->refCount > 0; });
    std::sort(reusable_.begin(), reusable_.end());
    reusable_.erase(std::unique(reusable_.begin(), reusable_.end()), reusable_.end());
  }
}

TInstance* TRTTI::TakeReusableBlock() {
  while (!reusable_.empty()) {
    TInstance* b = reusable_.back();
    reusable_.pop_back();
    if (b->refCount <= 0) return b;  // still unreferenced (or destroyed)
  }
  return nullptr;
}

TInstance* TRTTI::NewInstance() {
  if (!Compiled)
    throw ERuntimeError(SJ("クラス") + DisplayName() +
                        SJ("はコンパイルが完了していないため、インスタンスを生成できません"));
  if (InstanceSize < 0) InstanceSize = 12 + 8 * FieldNames.Count();
  TInstance* block = TakeReusableBlock();
  // Released but not destroyed yet: its destructor runs and its fields are released now.
  // A destructor that keeps its object alive leaves the block in use: a fresh block is
  // taken instead of trying the next one, whose destructor could revive its own object in
  // turn and release the last one (two such objects would take turns for ever).
  if (block && block->refCount == 0 && !DestroyInstance(block)) block = nullptr;
  if (!block) {
    // Room first, so that a failure cannot lose the block; growing by half keeps a class
    // with many instances from copying its pool at every new block.
    if (Instances.size() == Instances.capacity())
      Instances.reserve(Instances.size() + Instances.size() / 2 + 16);
    block = static_cast<TInstance*>(LowAlloc(static_cast<size_t>(InstanceSize)));
    block->refCount = -1;
    block->marks = 0;
    block->classAddr = LowAddress(this);
    Instances.push_back(block);
  }
  ++InstanceCount;
  block->refCount = 0;
  block->marks = 0;
  block->classAddr = LowAddress(this);
  const int32_t fields = InstanceFieldCount();
  TValue* slots = block->Fields();
  for (int32_t i = 0; i < fields; ++i) slots[i] = TValue::Unset(FieldNames.SymbolAt(i));
  return block;
}

std::vector<TInstance*> TRTTI::LiveInstances() const {
  std::vector<TInstance*> live;
  for (TInstance* b : Instances)
    if (b->refCount > 0) live.push_back(b);
  return live;
}

int32_t TRTTI::LiveInstanceCount() const {
  int32_t n = 0;
  for (const TInstance* b : Instances)
    if (b->refCount > 0) ++n;
  return n;
}

std::string TRTTI::DisplayName() const {
  return Name + "@" + std::to_string(LowAddress(this));
}

void TRTTI::FreeInstanceBlocks() {
  for (TInstance* b : Instances) {
    ForgetRevived(b);
    LowFree(b, static_cast<size_t>(InstanceSize));
  }
  Instances.clear();
  reusable_.clear();
}

void TRTTI::Uncompile() {
  // Blocks whose last reference went but that were never destroyed still hold
  // references of their own: destroy them before their memory goes.
  const size_t n = Instances.size();
  for (size_t i = 0; i < n; ++i)
    if (Instances[i]->refCount == 0) DestroyInstance(Instances[i]);
  Compiled = false;
  FieldNames.Clear();
  ReleaseMethods();
  FreeInstanceBlocks();
  // The next compilation may declare other members: lay instances out afresh.
  InstanceSize = -1;
  InstanceCount = 0;
  delete Info;
  Info = nullptr;
}

}  // namespace belno
