/*
 * Groups symbolic operands by opcode and exact text, and keeps source points apart in call order.
 * A hash index of combined keys finds an existing group, so a repeated operand only adds a
 * position.
 */
#include "vm/sym_info.h"

#include "vm/opcodes.h"

namespace belno {
namespace {

// The NUL separator keeps kind and text apart: kind 12 with "3x" gives "12\0" "3x", never equal to
// kind 123 with "x".
std::string ElementKey(int32_t kind, const std::string& text) {
  std::string key = std::to_string(kind);
  key.push_back('\0');
  key += text;
  return key;
}

}  // namespace

void TSymInfoList::AddSymInfo(int32_t kind, int32_t pos, const std::string& text) {
  if (kind == Op_Point) {
    points_.push_back({text, pos});
    return;
  }
  auto [it, added] = index_.try_emplace(ElementKey(kind, text), elements_.size());
  if (added) {
    elements_.push_back({kind, text, {pos}});
  } else {
    elements_[it->second].Positions.push_back(pos);
  }
}

void TSymInfoList::Describe(std::vector<std::string>& lines) const {
  for (const TCInfoElem& e : elements_) {
    for (int32_t pos : e.Positions) {
      lines.push_back("op=" + OpcodeName(static_cast<uint32_t>(e.Kind)) +
                      " ,addr=" + std::to_string(pos) + " ,info=" + e.Text);
    }
  }
}

void TSymInfoList::Clear() {
  elements_.clear();
  points_.clear();
  index_.clear();
}

}  // namespace belno
