// What the about window shows: the running project's credits and the two
// identification numbers, one for the project and one for the kernel library.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace belno::ui {

// The identification number shown for the hash h: the script random generator's fifth
// value after its state is set to h xor 123459876 (0 .. 2^30 - 1). It is computed on a
// copy of the generator of its own, so showing it never moves the sequence scripts see.
uint32_t DisplayId(uint32_t h);

// Texts in Shift-JIS, as the project parameters hold them.
struct TAboutInfo {
  std::string title, version, author, mail, web, cond;
  std::string appId, kernelId;  // DisplayId of the project's and the kernel's hash
  std::string labelTitle;       // "Belno System ver " + the version
};

// `param` reads a project parameter ("" when missing).
TAboutInfo MakeAboutInfo(const std::function<std::string(const std::string&)>& param,
                         uint32_t projectHash, uint32_t kernelHash);
// From the loaded project and kernel.
TAboutInfo CurrentAboutInfo();

}  // namespace belno::ui
