// Class files, as the class-file cache reads them from Temp: the fuzzer's bytes get a
// matching time stamp, source digest and file check (so that mutations reach the records
// instead of stopping at the checksum), are read into a class record, and when the record
// is accepted its main code runs under a step budget: the checks of loaded code must keep
// anything that would crash the interpreter out.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "compiler/class_file.h"
#include "fuzz_support.h"
#include "platform/crc32.h"
#include "resources/resource_list.h"
#include "vm/interpreter.h"
#include "vm/process.h"
#include "vm/resource.h"
#include "vm/rtti.h"

using namespace belno;

namespace {

constexpr std::string_view kSource = "extends Object;\r\n";

uint32_t Word(const std::string& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void SetWord(std::string& b, size_t at, uint32_t v) {
  std::memcpy(b.data() + at, &v, 4);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::BootKernelOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  int32_t time = 0;
  if (bytes.size() >= 16) {
    time = static_cast<int32_t>(Word(bytes, 4));
    SetWord(bytes, bytes.size() - 8, platform::Crc32(kSource));
    SetWord(bytes, bytes.size() - 4, platform::Crc32(bytes.data(), bytes.size() - 4));
  }
  static int counter = 0;
  auto* cls = new TRTTI("FzClass" + std::to_string(++counter), "");
  fuzz::UsrClasses()->AddChild(cls);
  bool read = false;
  try {
    read = ReadClassFile(cls, bytes, time, kSource);
  } catch (const std::exception&) {
  }
  if (read && cls->Compiled) fuzz::RunBounded(cls, 200'000);
  // A class whose objects live on (stored in a global by its code) stays; forcing them
  // away would leave those references dangling.
  if (cls->LiveInstanceCount() > 0) return 0;
  try {
    cls->Uncompile();
    DestroyResource(cls);
  } catch (const std::exception&) {
  }
  return 0;
}
