// The "cpattern" resource: one pattern sheet of a project or of the kernel.
//
// Initialising it sets the global it is named after to the number its sheet's first
// pattern gets and adds the sheet to the pattern list. A missing sheet file is said so
// and the picture kernel\images\404.bmp stands in for it.
#pragma once

#include <string>

#include "vm/resource.h"

namespace belno::graphics {

class TCPat : public TResource {
 public:
  TCPat(std::string name, std::string src) : TResource(std::move(name), std::move(src)) {}
  std::string HostClassName() const override { return "TCPat"; }

  void InitStep(TInitContext& ctx) override;
  void WriteMarkup(TStringList& lines, const std::string& indent) override;

 private:
  // Where this resource's sheet went in the pattern list, so that a second pass of the
  // same initialisation does not add it again.
  uint32_t addedGeneration_ = UINT32_MAX;
  size_t addedIndex_ = 0;
};

// The substitute of a missing sheet, under the program directory.
inline constexpr const char* k404Image = "Kernel\\images\\404.bmp";

// Registers the loader's factory for the tag "cpattern".
void InstallPatternResources();

}  // namespace belno::graphics
