// Global variables and project parameters as resources.
#pragma once

#include "vm/resource.h"

namespace belno {

// One global variable: its storage and the source text of its initial value.
class TGlobalValue : public TResource {
 public:
  // Value starts unset, carrying the interned symbol of the name.
  TGlobalValue(std::string name, std::string src, std::string initText);
  ~TGlobalValue() override;

  std::string HostClassName() const override { return "TGlobalValue"; }

  TValue* ValueRef() override { return &Value; }
  // Counts Done and, with an initial-value text, runs NAME + "=" + text + ";" (every pass).
  void InitStep(TInitContext& ctx) override;
  // Writes the current value as the initial value, which it also becomes: an integer,
  // a float, or a String as a string literal; other values write an empty text.
  void WriteMarkup(TStringList& lines, const std::string& indent) override;
  void ForgetObjects() override;
  void MarkObjects() override;
  void BeforeDestroy() override;

  TValue Value;
  std::string InitText;
};

// A project parameter (name and text value), read by the project manager.
class TfParam : public TResource {
 public:
  TfParam(std::string name, std::string src, std::string value)
      : TResource(std::move(name), std::move(src)), Value(std::move(value)) {}

  std::string HostClassName() const override { return "TfParam"; }
  void WriteMarkup(TStringList& lines, const std::string& indent) override;

  std::string Value;
};

}  // namespace belno
