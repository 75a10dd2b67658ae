// The player's version: the one place that holds it. Everything that carries the version
// (the start-up line, --version, System.version(), a project's "savedVersion", the
// version word and name prefix of class files, the name prefix of placement programs)
// is made from these two numbers. CMakeLists.txt reads them from here too.
#pragma once

#include <cstdint>

#define BELNO_VERSION_MAJOR 1
#define BELNO_VERSION_MINOR 16

#define BELNO_VERSION_STR2(x) #x
#define BELNO_VERSION_STR(x) BELNO_VERSION_STR2(x)
// "116" for 1.16: major and minor written one after the other.
#define BELNO_VERSION_DIGITS \
  BELNO_VERSION_STR(BELNO_VERSION_MAJOR) BELNO_VERSION_STR(BELNO_VERSION_MINOR)

namespace belno {

static_assert(BELNO_VERSION_MINOR >= 10 && BELNO_VERSION_MINOR < 100,
              "the version digits (\"116\") assume a two-digit minor number");

// "1.16".
inline constexpr const char* kVersionText =
    BELNO_VERSION_STR(BELNO_VERSION_MAJOR) "." BELNO_VERSION_STR(BELNO_VERSION_MINOR);
// 116 for 1.16.
inline constexpr int32_t kVersionDigits = BELNO_VERSION_MAJOR * 100 + BELNO_VERSION_MINOR;
// What System.version() returns: 1160 for 1.16.
inline constexpr int32_t kVersionNumber = kVersionDigits * 10;
// A project's param "savedVersion": "1160".
inline constexpr const char* kSavedVersion = BELNO_VERSION_DIGITS "0";
// The first word of a class file: 11600.
inline constexpr int32_t kClassFileVersion = kVersionDigits * 100;
// Name prefixes of the files kept in Temp/: class files "c116_", placement programs "i116_".
inline constexpr const char* kClassFilePrefix = "c" BELNO_VERSION_DIGITS "_";
inline constexpr const char* kPlacementFilePrefix = "i" BELNO_VERSION_DIGITS "_";

}  // namespace belno
