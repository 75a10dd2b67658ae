// The compile context: everything code generation passes between tree nodes while one
// class is compiled.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace belno {

class TProgWriter;
class TResource;
class TRTTI;
class TNormalFunction;

namespace lang {
struct TLexElem;
class TCutItems;
}  // namespace lang

// States of a member chain between its elements.
enum TChainState : uint8_t {
  csResource = 0,  // the elements so far name a resource (ChainResource); nothing on the stack
  csValue = 1,     // a value or a reference is on the stack
  csStart = 2,     // at the start of the chain
  csSuper = 3,     // after "super"
  csThis = 4,      // after "this", which is on the stack
};

struct TContext {
  TContext(TResource* root, TRTTI* objectClass, TRTTI* cls, std::string_view source)
      : Root(root), ObjectClass(objectClass), Class(cls), SourceStart(source) {}

  // The bytes of a token of the source being compiled.
  std::string_view Text(const lang::TLexElem* token) const;

  TProgWriter* Writer = nullptr;  // the code being generated: main code or current method
  TResource* Root;                // dotted names are looked up from here
  TRTTI* ObjectClass;             // carried for the generators; not read by them
  TRTTI* Class;                   // the class being compiled
  TNormalFunction* CurrentFunction = nullptr;  // none in the main code
  bool LValueMode = false;                     // the chain being generated must leave a reference
  uint8_t ChainState = csStart;
  TResource* ChainResource = nullptr;  // resource designated so far, or last lookup's result
  int Pass = 1;                        // 1: methods are declared; 2: bodies are compiled
  std::string ChainText;               // the dotted name last looked up (for messages)
  std::string_view SourceStart;        // the source text
  int32_t CurrentPos = 0;              // offset of the ";" of the current expression statement
  std::vector<int32_t>* BreakList = nullptr;  // pending breaks of the innermost loop
  // Declarations and statements the parse kept in part until their code is made (see
  // CompileClassSource); null when the tree is whole.
  lang::TCutItems* CutItems = nullptr;
};

}  // namespace belno
