// The class record: a class at run time.
//
// A class record is a resource (made from <class name="..." src="..."/>) that holds the
// class's member-variable names, its method table, its compiled main code and the pool
// of its instances. The compiler fills it, the virtual machine creates instances
// through it and looks methods up in it, and native libraries bind procedures to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vm/compiled_info.h"
#include "vm/functions.h"
#include "vm/native.h"
#include "vm/rapid_string_list.h"
#include "vm/resource.h"

namespace belno {

class TRTTI : public TResource {
 public:
  // Registers `name` as a class alias when alias registration is on and the name is free.
  TRTTI(std::string name, std::string src);
  ~TRTTI() override;

  std::string HostClassName() const override { return "TRTTI"; }

  // The class record a vkHost value names, or nullptr when it names none (a value can
  // be forged by a script, or outlive its class).
  static TRTTI* FromValue(const TValue* v);

  TValue* ValueRef() override { return &ClassValue; }
  // Compiles the class when it is not compiled yet, then counts it: failed, done, or
  // pending (waiting for its superclass).
  void InitStep(TInitContext& ctx) override;
  // <class name="NAME" src="SRC relative to ResourceBaseDir"/>
  void WriteMarkup(TStringList& lines, const std::string& indent) override;
  // Also destroys every instance that is not free.
  void ForgetObjects() override;
  void MarkObjects() override;
  void Sweep() override;
  // Raises DisplayName + ":オブジェクトがまだ残っています" while instances of this
  // class, or of a class derived from it, are live; else uncompiles the derived classes
  // (their code and members are partly this class's).
  void BeforeDestroy() override;

  // --- Members ---
  // The slot of a member name: `hint` when it holds the name, else searching from the
  // last name to the first; -1 when absent. `hint` becomes the result.
  int32_t FieldIndex(int32_t symbol, int32_t& hint) const { return FieldNames.Find(symbol, hint); }
  int32_t FieldIndex(int32_t symbol) const { return FieldNames.Find(symbol); }
  // The slot of the name, appended when absent.
  int32_t AddField(std::string_view name);
  // True when `other` is this class or a class on its superclass chain.
  bool InheritsFrom(const TRTTI* other) const;
  // Appends the superclass's member names in order (on an empty list, so inherited
  // members keep their slots).
  void InheritFields();
  // Member slots in this class's instances: the laid-out count once instances exist.
  int32_t InstanceFieldCount() const {
    return InstanceSize < 0 ? FieldNames.Count() : (InstanceSize - 12) / 8;
  }

  // --- Methods ---
  void AddMethod(TFunction* fn);
  // Replaces the first method of the same name in place, or appends.
  void DefineMethod(TFunction* fn);
  void InheritMethods();
  // The first method with the name, from index 0.
  TFunction* FindMethod(int32_t name) const;
  TFunction* FindMethod(std::string_view name) const;
  int32_t MethodIndex(int32_t name) const;
  int32_t MethodIndex(std::string_view name) const;
  // `hint` when it is an index holding the name, else the last method with the name;
  // `hint` becomes its index (-1 when none).
  TFunction* FindMethodFromEnd(int32_t symbol, int32_t& hint) const {
    if (hint >= 0 && static_cast<size_t>(hint) < Methods.size() &&
        Methods[static_cast<size_t>(hint)]->Name == symbol)
      return Methods[static_cast<size_t>(hint)];
    return FindMethodFromEndSlow(symbol, hint);
  }
  TFunction* MethodAt(int32_t i) const;
  int32_t IndexOfMethod(const TFunction* fn) const;
  // The last constructor (destructor) in the table, remembered after the first call.
  TConstructor* ConstructorMethod();
  TDestructor* DestructorMethod();
  // Every method's count drops by one (freeing those no table holds); the table empties.
  void ReleaseMethods();

  // --- Instances ---
  // A fresh instance (RefCount 0, every field unset carrying its name); reuses a block
  // whose last reference was dropped, after destroying what it held.
  TInstance* NewInstance();
  std::vector<TInstance*> LiveInstances() const;  // RefCount > 0
  int32_t LiveInstanceCount() const;
  // Every block of the pool, free ones included (for the collector).
  const std::vector<TInstance*>& InstanceBlocks() const { return Instances; }
  // Name + "@" + a number identifying the class record.
  std::string DisplayName() const;
  // Called when an instance's last reference is dropped: its block may be reused.
  void NoteUnreferenced(TInstance* inst);

  // Back to the state before compilation: no members, no methods, no instances, no code.
  void Uncompile();

  TRTTI* SuperClass = nullptr;
  int32_t InstanceSize = -1;  // 12 + 8 x members; -1 until the first instance
  TRapidStringList FieldNames;
  // Changed only through AddMethod, DefineMethod and ReleaseMethods, which keep the
  // index by name below in step.
  std::vector<TFunction*> Methods;
  TConstructor* CachedConstructor = nullptr;
  TDestructor* CachedDestructor = nullptr;
  // The searches that found none are remembered too: most classes have no destructor,
  // and each object they free would otherwise search the whole method table again.
  bool ConstructorSearched = false;
  bool DestructorSearched = false;
  TCompiledInfo* Info = nullptr;  // owned
  TValue ClassValue;              // vkHost naming this record
  bool Compiled = false;
  bool CompileFailed = false;
  bool Aliased = false;
  int32_t InstanceCount = 0;  // instances handed out since compilation

 private:
  TFunction* FindMethodFromEndSlow(int32_t symbol, int32_t& hint) const;
  void ClearMethodCaches();
  void FreeInstanceBlocks();
  TInstance* TakeReusableBlock();
  void DestroyReleasedInstances();
  // A class record other than this one on whose superclass chain this one is; nullptr
  // when none is left that `wanted` accepts.
  template <class Pred>
  TRTTI* FindDerived(Pred wanted) const;

  // Name -> the first slot of that name in Methods. A class of thousands of methods
  // looked each one up by scanning the table: compiling it took quadratic time.
  std::unordered_map<int32_t, int32_t> methodSlots_;
  std::vector<TInstance*> Instances;  // the pool: every block ever allocated
  std::vector<TInstance*> reusable_;  // blocks whose count dropped to 0 or that were destroyed
};

// The instance block (live or free) of any class whose identity number is `identity`;
// nullptr when no class holds such a block. Nothing is read through an identity a
// script made up unless it names a real block.
TInstance* FindInstanceBlock(uint32_t identity);

// Binds `proc` to the native method `name` of `cls`. A class without such a method
// shows "クラス" + name + "のnative関数" + method + "は未定義です"; a method that is not
// native is left unchanged and reported. Returns whether the procedure was bound.
bool RegisterNative(TRTTI* cls, std::string_view name, NativeProc proc);

}  // namespace belno
