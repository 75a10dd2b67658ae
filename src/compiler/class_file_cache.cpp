#include "compiler/class_file_cache.h"

#include <unistd.h>

#include <exception>
#include <stdexcept>

#include "base/console.h"
#include "base/paths.h"
#include "compiler/class_file.h"
#include "platform/file_age.h"
#include "platform/fs.h"
#include "vm/rtti.h"

namespace belno {

std::string ClassFileName(const std::string& src) {
  if (src.empty()) return std::string();
  return TempFileName(src, kClassFilePrefix);
}

bool LoadCachedClass(TRTTI* cls, const std::string& source) {
  if (cls->Src.empty() || ProgramDir().empty()) return false;
  const std::string file = ClassFileName(cls->Src);
  if (file.empty()) return false;
  // Reached in the Temp directory held open: a link there cannot lead out.
  const platform::ConfinedDir temp = OpenTempDir();
  const std::string name = LastPathComponent(file);
  struct stat st;
  if (!temp.Stat(name, st) || !S_ISREG(st.st_mode)) return false;  // no class file (yet)
  try {
    if (st.st_size > static_cast<off_t>(kMaxClassFileBytes))
      throw std::runtime_error("the class file is too large: " + file);
    std::string bytes;
    if (!temp.ReadWholeFile(name, bytes))
      throw std::runtime_error("the class file cannot be read: " + file);
    return ReadClassFile(cls, bytes, platform::FileAge(cls->Src), source);
  } catch (const std::exception& e) {
    ConsolePrint("not a valid Class File");
    ConsolePrint(e.what());
    // What the partial read left goes: the compiler starts from a clean record.
    cls->Uncompile();
    cls->SuperClass = nullptr;
    return false;
  }
}

void SaveCachedClass(TRTTI* cls, const std::string& source) {
  if (cls->Src.empty() || !cls->Compiled || ProgramDir().empty()) return;
  // A source without a time stamp could never be checked against the file.
  const int32_t stamp = platform::FileAge(cls->Src);
  if (stamp == -1) return;
  const std::string file = ClassFileName(cls->Src);
  if (file.empty()) return;
  std::string bytes;
  try {
    bytes = WriteClassFile(cls, stamp, source);
  } catch (const std::exception& e) {
    ConsolePrint(std::string("no Class File for ") + cls->Name + ": " + e.what());
    return;
  }
  if (bytes.size() > kMaxClassFileBytes) return;
  // Written beside it and moved into place, so that a reader never meets half a file;
  // the name is the process's own, so two players sharing the directory never write
  // into one file at the same time.
  const platform::ConfinedDir temp = OpenTempDir();
  const std::string name = LastPathComponent(file);
  const std::string part = name + "." + std::to_string(getpid()) + ".part";
  bool ok = temp.WriteWholeFile(part, bytes);
  if (ok) {
    temp.RemoveFile(name);
    ok = temp.RenameFile(part, name);
  }
  if (!ok) {
    temp.RemoveFile(part);
    ConsolePrint("cannot write the Class File " + platform::ShownPath(file));
  }
}

}  // namespace belno
