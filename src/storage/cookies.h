// The settings store: lines "env:" + NAME + "=" + VALUE read from Kernel\Cookies.ini
// at start-up and kept in memory for one run. It is never written back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace belno {

// Replaces the store with the lines of `file` (LF, CR LF or CR line ends). A file
// that does not exist or cannot be read leaves the store empty. The file is read below
// the directory `dir` (by default its own) and never through a link that leads out of it.
void LoadCookies(std::string_view file, std::string_view dir = {});

// The value of the first line "env:NAME=..." whose name equals `name` ignoring letter
// case; empty when there is none.
std::string GetCookie(std::string_view name);

// Removes every line of `name` (letter case ignored, as GetCookie reads them) and
// appends "env:" + name + "=" + value.
void SetCookie(std::string_view name, std::string_view value);

// The lines of the store, in order.
const std::vector<std::string>& CookieLines();

}  // namespace belno
