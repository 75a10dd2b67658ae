#include "compiler/class_file.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "compiler/code_verifier.h"
#include "platform/crc32.h"
#include "platform/text.h"
#include "vm/class_file_stream.h"
#include "vm/functions.h"
#include "vm/resource.h"
#include "vm/resource_paths.h"
#include "vm/rtti.h"
#include "vm/symbols.h"

namespace belno {
namespace {

constexpr size_t kTrailerBytes = 8;  // source digest, file check

[[noreturn]] void Broken(const TRTTI* cls, const std::string& why) {
  throw std::runtime_error(SJ("クラスファイル") + cls->Name + SJ("は壊れています。") + " (" + why +
                           ")");
}

uint32_t WordAt(const std::string& bytes, size_t at) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

bool IsClean(const TRTTI* cls) {
  return !cls->Compiled && !cls->Info && cls->Methods.empty() && cls->FieldNames.Count() == 0;
}

// What the file holds, read completely before the class record is touched.
struct TClassImage {
  std::string superPath;
  std::vector<std::string> members;
  std::vector<std::unique_ptr<TFunction>> methods;
  std::unique_ptr<TCompiledInfo> main;
};

TClassImage ReadImage(TRTTI* cls, TClassFileReader& file) {
  TClassImage image;
  image.superPath = file.ReadString();
  image.members = file.ReadStringList();
  for (const std::string& name : image.members)
    if (name.empty()) Broken(cls, "a member without a name");
  // A method record holds at least its kind and its name.
  const int32_t methods = file.ReadCount(10);
  for (int32_t i = 0; i < methods; ++i) {
    const std::string kind = file.ReadString();
    const std::string name = file.ReadString();
    if (name.empty()) Broken(cls, "a method without a name");
    std::unique_ptr<TFunction> fn(NewFunctionOfKind(kind, cls, InternSymbol(name)));
    if (!fn) Broken(cls, "a method of the kind " + kind);
    fn->ReadFrom(file, cls);
    image.methods.push_back(std::move(fn));
  }
  image.main = std::make_unique<TCompiledInfo>();
  image.main->ReadFrom(file);
  if (!file.AtEnd()) Broken(cls, "bytes after the main code");
  return image;
}

// Relinks code read for `cls` and checks it before anything may run it.
void Prepare(TRTTI* cls, TCompiledInfo* code, TNormalFunction* fn) {
  if (!code || code->Code.empty()) Broken(cls, "a method without code");
  code->Relink(cls, fn);
  if (fn) {
    VerifyLoadedCode(*code, fn->ArgNames.size(), fn->LocalNames.size());
  } else {
    VerifyLoadedCode(*code, 0, 0);
  }
}

}  // namespace

std::string WriteClassFile(const TRTTI* cls, int32_t sourceTime, std::string_view source) {
  std::string superPath;
  if (TRTTI* super = cls->SuperClass) {
    superPath = FullPath(super);
    // The reader finds the superclass by this path; a class it could not find there
    // would only make a file that never loads.
    if (!ResourceRoot || ResourceRoot->FindPath(superPath) != super)
      throw std::runtime_error("the superclass " + superPath + " is not reachable by its path");
  }
  TClassFileWriter file;
  file.WriteInt(kClassFileVersion);
  file.WriteInt(sourceTime);
  file.WriteString(superPath);

  // Own members: those the superclass does not have, in slot order.
  std::vector<std::string> own;
  for (int32_t i = 0; i < cls->FieldNames.Count(); ++i) {
    const int32_t symbol = cls->FieldNames.SymbolAt(i);
    if (!cls->SuperClass || cls->SuperClass->FieldNames.Find(symbol) < 0)
      own.push_back(cls->FieldNames.NameAt(i));
  }
  file.WriteStringList(own);

  int32_t methods = 0;
  for (const TFunction* fn : cls->Methods)
    if (fn->OwnerClass == cls) ++methods;
  file.WriteInt(methods);
  for (const TFunction* fn : cls->Methods)
    if (fn->OwnerClass == cls) fn->WriteTo(file);

  if (cls->Info) {
    cls->Info->WriteTo(file);
  } else {
    TCompiledInfo().WriteTo(file);
  }

  file.WriteInt(static_cast<int32_t>(platform::Crc32(source)));
  const std::string& body = file.Bytes();
  file.WriteInt(static_cast<int32_t>(platform::Crc32(body.data(), body.size())));
  return file.Take();
}

bool ReadClassFile(TRTTI* cls, const std::string& bytes, int32_t sourceTime,
                   std::string_view source) {
  TClassFileReader file(bytes);
  if (file.ReadInt() != kClassFileVersion) return false;
  // -1 stands for a missing source file: nothing to compare with.
  const int32_t stamp = file.ReadInt();
  if (stamp == -1 || stamp != sourceTime) return false;

  file.ExcludeTail(kTrailerBytes);
  const size_t checkAt = bytes.size() - 4;
  if (WordAt(bytes, checkAt) != platform::Crc32(bytes.data(), checkAt))
    Broken(cls, "its check does not match its contents");
  if (WordAt(bytes, checkAt - 4) != platform::Crc32(source)) return false;

  TClassImage image = ReadImage(cls, file);

  // Reading starts from a record as after Uncompile, as compiling does.
  if (!IsClean(cls)) cls->Uncompile();
  cls->SuperClass = nullptr;
  TRTTI* super = nullptr;
  if (!image.superPath.empty()) {
    super = dynamic_cast<TRTTI*>(ResourceRoot ? ResourceRoot->FindPath(image.superPath) : nullptr);
    if (!super) throw std::runtime_error(SJ("親クラス") + image.superPath + SJ("はありません。"));
    // Not compiled yet (or the class itself): compiling the source waits for it.
    if (!super->Compiled) return false;
  }

  cls->SuperClass = super;
  cls->InheritMethods();
  cls->InheritFields();
  for (const std::string& name : image.members) cls->AddField(name);
  for (std::unique_ptr<TFunction>& fn : image.methods) {
    TFunction* method = fn.release();
    // As the compiler does: a native is appended even over an inherited name, any
    // other method replaces the first of its name.
    if (method->IsNative) {
      cls->AddMethod(method);
    } else {
      cls->DefineMethod(method);
    }
  }
  cls->Info = image.main.release();

  const std::vector<TFunction*> table = cls->Methods;
  for (TFunction* fn : table) {
    if (fn->OwnerClass != cls || fn->IsNative) continue;
    auto* normal = static_cast<TNormalFunction*>(fn);
    Prepare(cls, normal->Code, normal);
  }
  Prepare(cls, cls->Info, nullptr);
  cls->Compiled = true;
  cls->CompileFailed = false;
  return true;
}

}  // namespace belno
