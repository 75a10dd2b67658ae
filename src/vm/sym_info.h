// Symbol information of a piece of compiled code.
//
// Beside the instruction words the writer records, for every operand that only makes
// sense in the running system (a method, a class, a value slot, a symbol number, a
// member slot), which instruction holds it and what it stands for by name. That lets
// code read back from a class file be relinked to the objects of the current run, and
// lets the debugger list what a piece of code refers to. Source points map code
// positions back to byte offsets in the class's source.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace belno {

// Every instruction of one kind (its opcode) with one symbolic operand text.
struct TCInfoElem {
  int32_t Kind = 0;                // opcode of the instructions concerned
  std::string Text;                // a name, a dotted class path, or empty for constants
  std::vector<int32_t> Positions;  // code byte positions of those instructions
};

// A source point: from code position `Position` on, the code belongs to the statement
// at source byte offset `Offset` (kept as its decimal text, as class files store it).
struct TSourcePoint {
  std::string Offset;
  int32_t Position = 0;
};

class TSymInfoList {
 public:
  // Op_Point appends a source point (text, pos); any other kind adds pos to the element
  // with the same kind and exactly the same text, or appends a new element.
  void AddSymInfo(int32_t kind, int32_t pos, const std::string& text);

  const std::vector<TCInfoElem>& Elements() const { return elements_; }
  // Source points, in code order.
  const std::vector<TSourcePoint>& Points() const { return points_; }

  // One line per element and position: "op=" + opcode name + " ,addr=" + position +
  // " ,info=" + text (the debugger's symbol listing).
  void Describe(std::vector<std::string>& lines) const;

  void Clear();

 private:
  std::vector<TCInfoElem> elements_;
  std::vector<TSourcePoint> points_;
  // kind and text -> index in elements_, so a long method adds in constant time.
  std::unordered_map<std::string, size_t> index_;
};

}  // namespace belno
