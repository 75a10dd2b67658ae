// Generators: the stored form of one placed object of a page.
//
// A generator says which class to instantiate, what to pass to its constructor
// ("const_" attributes) and what to put into its fields afterwards ("inst_"
// attributes). Its name is the variable the object is stored in. A page's generators
// are turned into script statements that create and set up the objects: either all at
// once by the boot object's native "generate" (a placement program cached in Temp), or
// one by one through the resource initialisation protocol.
#pragma once

#include <cstdint>
#include <string>

#include "vm/resource.h"

namespace belno {

class TSGML;
class TRTTI;

class TGenerator : public TResource {
 public:
  enum : uint8_t { kIdle = 0, kCreated = 1, kNoClass = 2, kFailed = 3 };

  TGenerator(const TSGML& element, const std::string& baseDir);

  std::string HostClassName() const override { return "TGenerator"; }

  // Creates the object (state 0), then sets it up (state 1).
  void InitStep(TInitContext& ctx) override;
  // Lets the live object copy its state into the generator (onSaveToGen), then writes
  // the one generator line.
  void WriteMarkup(TStringList& lines, const std::string& indent) override;
  // Unhooks the generator from the object named after it.
  void BeforeDestroy() override;

  // The class record ClassName names, or nullptr.
  TRTTI* ClassRecord() const;

  uint8_t State = kIdle;
  std::string ClassName;
  TStringList Consts;  // "F=V": constructor arguments by parameter name
  TStringList Insts;   // "F=V": field settings
};

// Replaces the field setting of `field` (matched ignoring case) by field=text; an empty
// text only removes it.
void SetInstAttr(TGenerator* generator, const std::string& field, const std::string& text);

// The generator a host reference names, when it names a live one.
TGenerator* GeneratorOf(const TValue* v);

// The "F=V" line's name and value parts.
std::string LineName(const std::string& line);
std::string LineValue(const std::string& line);

// True when `field` names a member of the class.
bool IsFieldOf(TRTTI* cls, const std::string& field);

// Registers the loader's factory for the tag "generator".
void InstallGenerators();

}  // namespace belno
