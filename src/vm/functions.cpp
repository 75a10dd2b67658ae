#include "vm/functions.h"

#include "platform/text.h"
#include "vm/class_file_stream.h"
#include "vm/runtime_error.h"
#include "vm/symbols.h"

namespace belno {
namespace {
// Raised by every TFunction constructor and lowered by every destructor, so it counts records of
// all kinds.
int32_t liveFunctions = 0;
}

int32_t FunctionLiveCount() {
  return liveFunctions;
}

TFunction::TFunction(TRTTI* owner, int32_t name) : OwnerClass(owner), Name(name) {
  ++liveFunctions;
}

TFunction::~TFunction() {
  --liveFunctions;
}

const std::string& TFunction::NameText() const {
  return SymbolName(Name);
}

void TFunction::GetName(std::string& out) const {
  out = NameText();
}

void TFunction::WriteTo(TClassFileWriter& file) const {
  file.WriteString(KindName());
  file.WriteString(NameText());
}

// The caller has already consumed kind and name, and a base function adds nothing to the record.
void TFunction::ReadFrom(TClassFileReader&, TRTTI*) {}

TNormalFunction::~TNormalFunction() {
  delete Code;
}

void TNormalFunction::WriteTo(TClassFileWriter& file) const {
  TFunction::WriteTo(file);
  file.WriteStringList(ArgNames);
  file.WriteStringList(LocalNames);
  if (Code) {
    Code->WriteTo(file);
  } else {
    // An empty code record is still written because ReadFrom always reads one after the name
    // lists.
    TCompiledInfo().WriteTo(file);
  }
}

void TNormalFunction::ReadFrom(TClassFileReader& file, TRTTI* cls) {
  ArgNames = file.ReadStringList();
  LocalNames = file.ReadStringList();
  // The code is read into a fresh object first. A damaged record then throws without touching the
  // existing Code, and the partial object is deleted before the exception is rethrown.
  auto* code = new TCompiledInfo;
  try {
    code->ReadFrom(file);
  } catch (...) {
    delete code;
    throw;
  }
  code->Class = cls;
  delete Code;
  Code = code;
}

TNativeFunction::TNativeFunction(TRTTI* owner, int32_t name)
    : TFunction(owner, name), Proc(&UnboundNative) {
  // Set here so that NewFunctionOfKind("TNativeFunction") and direct construction both mark it.
  IsNative = true;
}

void TNativeFunction::UnboundNative(TValue*, int32_t, int32_t) {
  throw ERuntimeError(SJ("native関数が実装されていません"));
}

TFunction* NewFunctionOfKind(const std::string& kind, TRTTI* owner, int32_t name) {
  if (kind == "TNormalFunction") return new TNormalFunction(owner, name);
  if (kind == "TConstructor") return new TConstructor(owner, name);
  if (kind == "TDestructor") return new TDestructor(owner, name);
  if (kind == "TNativeFunction") return new TNativeFunction(owner, name);
  return nullptr;
}

}  // namespace belno
