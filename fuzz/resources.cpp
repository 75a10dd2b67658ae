// Resource loading: any markup text turned into resources as the kernel file, module,
// project and page files are (lists, classes, globals, parameters, links, pattern sheets,
// generators, custom resources), then written back as markup and destroyed. Relative
// "src" paths resolve in an empty scratch directory.
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "platform/fs.h"
#include "resources/loader.h"
#include "resources/sgml.h"
#include "vm/resource.h"

using namespace belno;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::BootKernelOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = [] {
    const auto dir =
        std::filesystem::temp_directory_path() / ("belno_fuzz_res_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return platform::ToWindowsPath(dir.string());
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  TResource* made = nullptr;
  try {
    made = LoadResourceText(text, base);
  } catch (const std::exception&) {
    return 0;  // a load error of the text (nesting too deep, a broken link)
  }
  if (!made) return 0;
  try {
    TStringList lines;
    made->WriteMarkup(lines, "");
  } catch (const std::exception&) {
  }
  try {
    DestroyResource(made);
  } catch (const std::exception&) {
  }
  return 0;
}
