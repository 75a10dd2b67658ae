// Methods: the records in a class's method table.
//
// A method table holds the very objects of its superclass's table (inherited methods
// first, then the class's own), so each function counts the tables that hold it and is
// freed when the last one lets go. Functions live in the low arena: instructions name
// them with a 32-bit word.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vm/compiled_info.h"
#include "vm/native.h"

namespace belno {

class TRTTI;
class TClassFileWriter;
class TClassFileReader;

class TFunction : public LowObject {
 public:
  TFunction(TRTTI* owner, int32_t name);
  virtual ~TFunction();
  TFunction(const TFunction&) = delete;
  TFunction& operator=(const TFunction&) = delete;

  // Virtual operations in slot order.
  virtual void GetName(std::string& out) const;
  // The class-file record of the method (kind, name and what the kind adds).
  virtual void WriteTo(TClassFileWriter& file) const;
  // Reads what follows kind and name in the record.
  virtual void ReadFrom(TClassFileReader& file, TRTTI* cls);

  // The kind's name as it appears in class files ("TNormalFunction", ...).
  virtual const char* KindName() const = 0;

  TRTTI* OwnerClass;
  int32_t RefCount = 0;  // method tables holding this function
  int32_t Name;          // interned method name
  // Set only by TNativeFunction: lets the interpreter tell the kinds apart without a cast.
  bool IsNative = false;

  const std::string& NameText() const;
};

// Live function records, for the collector's statistics line.
int32_t FunctionLiveCount();

class TNormalFunction : public TFunction {
 public:
  using TFunction::TFunction;
  ~TNormalFunction() override;
  void WriteTo(TClassFileWriter& file) const override;
  void ReadFrom(TClassFileReader& file, TRTTI* cls) override;
  const char* KindName() const override { return "TNormalFunction"; }

  std::vector<std::string> ArgNames;    // parameters, in order
  std::vector<std::string> LocalNames;  // local variables, in order
  TCompiledInfo* Code = nullptr;        // owned
};

class TConstructor : public TNormalFunction {
 public:
  using TNormalFunction::TNormalFunction;
  const char* KindName() const override { return "TConstructor"; }
};

class TDestructor : public TNormalFunction {
 public:
  using TNormalFunction::TNormalFunction;
  const char* KindName() const override { return "TDestructor"; }
};

class TNativeFunction : public TFunction {
 public:
  TNativeFunction(TRTTI* owner, int32_t name);
  const char* KindName() const override { return "TNativeFunction"; }

  NativeProc Proc;  // starts as UnboundNative
  bool Bound() const { return Proc != &UnboundNative; }

  // The procedure of a native method nothing was bound to: raises
  // "native関数が実装されていません".
  static void UnboundNative(TValue* receiver, int32_t argCount, int32_t reserved);
};

// Creates a function of the kind a class file names; nullptr for an unknown kind.
TFunction* NewFunctionOfKind(const std::string& kind, TRTTI* owner, int32_t name);

}  // namespace belno
