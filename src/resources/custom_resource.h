// Custom resources: markup elements whose tag T names a kernel class
// "classes.customres." + T.
//
// Such a resource's behaviour is a script object of that class, held in ObjectValue
// (instead of the BuiltInResource wrapper other resources get). The object's field
// "_generator" holds a host reference to the resource, and "resinst" child elements
// carry its string fields. Page entries of a project file are custom resources.
#pragma once

#include <string>

#include "vm/resource.h"

namespace belno {

class TSGML;
class TRTTI;

class TCustomResource : public TResource {
 public:
  // Makes the object of the tag's class `cls` (by default "classes.customres." + the
  // tag) and fills its "_generator" and string fields from the element.
  TCustomResource(const TSGML& element, const std::string& baseDir, TRTTI* cls = nullptr);

  std::string HostClassName() const override { return "TCustomResource"; }

  // Asks the object's onInit: 2 done, 3 failed, 0 or 1 again in the next pass.
  void InitStep(TInitContext& ctx) override;
  // The object's class as the tag, name, src and one "resinst" per String field.
  void WriteMarkup(TStringList& lines, const std::string& indent) override;

  // The object, or nullptr when the resource has none.
  TInstance* Object() const;

 private:
  // Without an object the element is written back as it was read, so that saving a
  // page or project does not drop it.
  std::string originalMarkup_;
};

// Installs the loader's factory for tags that name a "classes.customres." class.
void InstallCustomResources();

}  // namespace belno
