#include "compiler/code_verifier.h"

#include <cstdint>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "vm/compiled_info.h"
#include "vm/opcodes.h"
#include "vm/process.h"
#include "vm/value.h"

namespace belno {
namespace {

// What a stack slot holds, as far as the code's shape tells.
enum SlotKind : uint8_t {
  kValue = 1,    // a value (a constant, an object, a call's result, ...)
  kRef = 2,      // a reference to a variable: assigned to or dereferenced, never kept
  kForList = 3,  // the for-in loop's element list
  kForIndex = 4  // the for-in loop's position
};

// Far beyond what a process stack holds; deeper code could never run anyway.
constexpr size_t kMaxDepth = 1024;
// A call cannot take more arguments than the stack has slots.
constexpr uint32_t kMaxCallArgs = kStackSlots;

[[noreturn]] void Damaged(const std::string& what, size_t word) {
  throw std::runtime_error("damaged code at " + std::to_string(word * 4) + ": " + what);
}

// Whether a symbol element of `kind` may name the instruction `op`: an instruction with
// an operand linked by name, or a fused form that began as one (it keeps the operands).
bool NamesInstruction(int32_t kind, uint32_t op) {
  if (kind < 0 || static_cast<uint32_t>(kind) >= kOpcodeCount || op >= kOpcodeCount) return false;
  const uint32_t named = static_cast<uint32_t>(kind);
  return FusedFrom(named) == named && HasLinkedOperand(named) && FusedFrom(op) == named;
}

class Verifier {
 public:
  Verifier(const TCompiledInfo& info, size_t args, size_t locals)
      : info_(info),
        code_(info.Code.data()),
        words_(info.Code.size()),
        args_(args),
        locals_(locals),
        isStart_(words_, 0),
        named_(words_, 0) {}

  void Run() {
    WalkInstructions();
    CheckSymbols();
    CheckOperands();
    CheckPoints();
    FollowPaths();
  }

 private:
  // --- The instruction walk ---------------------------------------------------------

  void WalkInstructions() {
    size_t w = 0;
    while (w < words_) {
      const uint32_t op = code_[w];
      if (op >= kOpcodeCount) Damaged("unknown opcode " + std::to_string(op), w);
      if (op == Op_Point) Damaged("a source point instruction", w);
      const uint32_t n = InstructionWords(code_ + w, static_cast<uint32_t>(words_ - w));
      if (n == 0) Damaged("an instruction runs past the end", w);
      if (op == Op_PushString && !std::memchr(code_ + w + 2, 0, code_[w + 1]))
        Damaged("a string without its end", w);
      isStart_[w] = 1;
      starts_.push_back(w);
      w += n;
    }
    if (starts_.empty() || code_[starts_.back()] != Op_Halt)
      Damaged("the code does not end in Op_Halt", words_);
  }

  // The instruction a jump at `w` lands on, which must be an instruction start.
  size_t JumpTarget(size_t w) const {
    const int64_t target = static_cast<int64_t>(w) * 4 + static_cast<int32_t>(code_[w + 1]);
    if (target < 0 || target % 4 != 0 || target / 4 >= static_cast<int64_t>(words_) ||
        !isStart_[static_cast<size_t>(target / 4)])
      Damaged("a jump lands outside the instructions", w);
    return static_cast<size_t>(target / 4);
  }

  // --- Symbol information -----------------------------------------------------------

  void CheckSymbols() {
    for (const TCInfoElem& e : info_.Symbols.Elements()) {
      if (!NamesInstruction(e.Kind, static_cast<uint32_t>(e.Kind)))
        Damaged("symbol information of kind " + std::to_string(e.Kind), 0);
      if (e.Text.empty() && e.Kind != Op_Push) Damaged("symbol information without a name", 0);
      for (int32_t pos : e.Positions) {
        if (pos < 0 || pos % 4 != 0 || static_cast<size_t>(pos / 4) >= words_)
          Damaged("symbol information outside the code", 0);
        const size_t at = static_cast<size_t>(pos / 4);
        size_t instruction;
        if (isStart_[at] && NamesInstruction(e.Kind, code_[at])) {
          instruction = at;
        } else if (const size_t fused = FusedInstruction(at, e.Kind); fused != kNone) {
          instruction = fused;  // e.g. the member access of a fused "this.member"
        } else {
          Damaged("symbol information names no instruction of its kind", at);
        }
        // A constant's element carries no name and relinking leaves it alone.
        if (!e.Text.empty()) named_[instruction] = 1;
      }
    }
  }

  static constexpr size_t kNone = SIZE_MAX;

  // The instruction that keeps, at word `at`, the fused word of an instruction of `kind`
  // (the words that follow are that instruction's operands); kNone when there is none.
  // Whether the word still holds that opcode is checked with the operands.
  size_t FusedInstruction(size_t at, int32_t kind) const {
    for (size_t k = 1; k <= OpcodeRow::kMaxOperands && k <= at; ++k) {
      const size_t w = at - k;
      if (!isStart_[w] || k > OpcodeInfo(code_[w]).operandCount) continue;
      const uint32_t part = FusedOpcode(OperandKind(code_[w], static_cast<uint32_t>(k)));
      if (part != UINT32_MAX && part == static_cast<uint32_t>(kind)) return w;
    }
    return kNone;
  }

  // --- Operands ---------------------------------------------------------------------

  void NeedNamed(size_t w) const {
    if (!named_[w]) Damaged("an operand of the running system that was not relinked", w);
  }

  void CheckOperands() {
    for (size_t w : starts_) {
      const uint32_t op = code_[w];
      const OpcodeRow& row = OpcodeInfo(op);
      // The fused words first: without them the operands are not where they seem.
      for (uint32_t k = row.operandCount; k >= 1; --k) {
        const uint32_t part = FusedOpcode(row.operands[k - 1]);
        if (part != UINT32_MAX && code_[w + k] != part)
          Damaged("a fused instruction lost its parts", w);
      }
      for (uint32_t k = 1; k <= row.operandCount; ++k) {
        const uint32_t word = code_[w + k];
        switch (row.operands[k - 1]) {
          case Operand::Tag:
            if (word > 0xFF) Damaged("a constant with a bad tag", w);
            if (named_[w]) {
              if (word != vkRef) Damaged("a relinked constant that is no reference", w);
            } else if (word != vkNull && word != vkInt && word != vkFloat && word != vkError) {
              Damaged("a constant that names something of the running system", w);
            }
            break;
          case Operand::Local:
            if (word >= locals_) Damaged("a local index outside the method's locals", w);
            break;
          case Operand::Arg:
            if (word >= args_) Damaged("an argument index outside the parameters", w);
            break;
          case Operand::ArgCount:
            if (word > kMaxCallArgs) Damaged("a call with too many arguments", w);
            break;
          case Operand::Jump:
            JumpTarget(w);
            break;
          case Operand::Member:
          case Operand::Symbol:
          case Operand::Method:
          case Operand::SuperMethod:
          case Operand::Native:
          case Operand::Class:
            NeedNamed(w);
            break;
          default:
            break;
        }
      }
    }
  }

  void CheckPoints() {
    int32_t last = 0;
    for (const TSourcePoint& p : info_.Symbols.Points()) {
      const int32_t pos = p.Position;
      if (pos < last || pos % 4 != 0 || static_cast<size_t>(pos / 4) > words_ ||
          (static_cast<size_t>(pos / 4) < words_ && !isStart_[static_cast<size_t>(pos / 4)]))
        Damaged("a source point off the instructions", static_cast<size_t>(pos < 0 ? 0 : pos / 4));
      last = pos;
      const std::string& offset = p.Offset;
      bool digits = !offset.empty() && offset.size() <= 9;
      for (char c : offset) digits = digits && c >= '0' && c <= '9';
      if (!digits) Damaged("a source point without a decimal offset", static_cast<size_t>(pos / 4));
    }
  }

  // --- The stack along every path ---------------------------------------------------

  using Stack = std::vector<uint8_t>;

  static void Need(const Stack& s, size_t n, size_t w) {
    if (s.size() < n) Damaged("an instruction takes more than the stack holds", w);
  }
  static void Take(Stack& s, SlotKind kind, size_t w) {
    Need(s, 1, w);
    if (s.back() != kind) Damaged(kind == kRef ? "a reference expected" : "a value expected", w);
    s.pop_back();
  }
  // A value or a reference (Pop and Deref take either).
  static void TakeEither(Stack& s, size_t w) {
    Need(s, 1, w);
    if (s.back() != kValue && s.back() != kRef) Damaged("the for-in loop's slots used", w);
    s.pop_back();
  }
  static void Put(Stack& s, SlotKind kind, size_t w) {
    if (s.size() >= kMaxDepth) Damaged("the stack grows beyond any process's", w);
    s.push_back(kind);
  }
  static void NeedLoop(const Stack& s, size_t w) {
    Need(s, 4, w);
    const size_t n = s.size();
    if (s[n - 4] != kRef || s[n - 3] != kValue || s[n - 2] != kForList || s[n - 1] != kForIndex)
      Damaged("a for-in instruction outside its loop", w);
  }

  static bool IsJump(uint32_t op) {
    return op == Op_Jump || op == Op_JumpZero || op == Op_Jump_And || op == Op_Jump_Or ||
           op == Op_DoForIn;
  }

  void Reach(size_t target, const Stack& s, size_t from) {
    if (!reached_[target]) {
      reached_[target] = 1;
      states_[target] = s;
      work_.push_back(target);
    } else if (states_[target] != s) {
      Damaged("two paths meet with different stacks", from);
    }
  }

  // Every instruction is followed with the stack it starts with. Only where paths may
  // meet (the start and the jump targets) is that stack kept, to be compared with the
  // next path that arrives; any other instruction is reached by falling through from the
  // one before it alone, so the walk goes on into it with the same stack, in the order a
  // kept stack for every instruction would give.
  void FollowPaths() {
    states_.resize(words_);
    reached_.assign(words_, 0);
    joins_.assign(words_, 0);
    joins_[0] = 1;
    for (size_t w : starts_)
      if (IsJump(code_[w])) joins_[JumpTarget(w)] = 1;
    Reach(0, Stack(), 0);
    Stack s;
    size_t w = 0;
    bool walking = false;  // going on from the instruction before, with its stack in s
    for (;;) {
      if (!walking) {
        if (work_.empty()) break;
        w = work_.back();
        work_.pop_back();
        s = states_[w];
      }
      walking = false;
      const uint32_t op = code_[w];
      const size_t next = w + InstructionWords(code_ + w, static_cast<uint32_t>(words_ - w));
      bool fallsThrough = true;
      switch (op) {
        case Op_Pop:
          TakeEither(s, w);
          break;
        case Op_Push:
          Put(s, named_[w] ? kRef : kValue, w);
          break;
        case Op_PushString:
        case Op_PushThis:
        case Op_Push_Deref:
        case Op_PushThis_SMemberValPtr_Deref:
        case Op_LocalValPtr_Deref:
        case Op_ArgValPtr_Deref:
          Put(s, kValue, w);
          break;
        case Op_LocalValPtr:
        case Op_ArgValPtr:
        case Op_PushThis_SMemberValPtr:
          Put(s, kRef, w);
          break;
        case Op_SMemberValPtr:
        case Op_DMemberValPtr:
          Take(s, kValue, w);
          Put(s, kRef, w);
          break;
        case Op_DMemberValPtr_Deref:
        case Op_Is:
        case Op_Not:
        case Op_Neg:
          Take(s, kValue, w);
          Put(s, kValue, w);
          break;
        case Op_DCall:
        case Op_SCall:
        case Op_SuperCall:
        case Op_NativeCall:
        case Op_Constructor:
          // The arguments and the receiver (or the new object's slot) give way to the result.
          for (uint32_t i = 0; i <= code_[w + 1]; ++i) Take(s, kValue, w);
          Put(s, kValue, w);
          break;
        case Op_Add:
        case Op_Sub:
        case Op_Mul:
        case Op_Div:
        case Op_Mod:
        case Op_GT:
        case Op_GTE:
        case Op_LT:
        case Op_LTE:
        case Op_EQ:
        case Op_NEQ:
          Take(s, kValue, w);
          Take(s, kValue, w);
          Put(s, kValue, w);
          break;
        case Op_And:
        case Op_Or:
          break;
        case Op_Subst:
        case Op_AddSubst:
        case Op_SubSubst:
          Take(s, kValue, w);
          Take(s, kRef, w);
          Put(s, kValue, w);
          break;
        case Op_Deref:
          TakeEither(s, w);
          Put(s, kValue, w);
          break;
        case Op_Jump:
          Reach(JumpTarget(w), s, w);
          fallsThrough = false;
          break;
        case Op_JumpZero:
          Take(s, kValue, w);
          Reach(JumpTarget(w), s, w);
          break;
        case Op_Jump_And:
        case Op_Jump_Or:
          // The value stays when the jump is taken and goes when it is not.
          Need(s, 1, w);
          if (s.back() != kValue) Damaged("a value expected", w);
          Reach(JumpTarget(w), s, w);
          s.pop_back();
          break;
        case Op_Ret:
          Take(s, kValue, w);
          fallsThrough = false;
          break;
        case Op_InitForIn:
          Take(s, kValue, w);
          Take(s, kRef, w);
          Put(s, kRef, w);
          Put(s, kValue, w);
          Put(s, kForList, w);
          Put(s, kForIndex, w);
          break;
        case Op_DoForIn:
          NeedLoop(s, w);
          Reach(JumpTarget(w), s, w);
          break;
        case Op_ClearForIn:
          NeedLoop(s, w);
          s.resize(s.size() - 4);
          break;
        case Op_Halt:
          fallsThrough = false;
          break;
        default:
          Damaged("an instruction that cannot run", w);
      }
      // The last instruction is Op_Halt, so nothing falls off the end.
      if (!fallsThrough) continue;
      if (joins_[next]) {
        Reach(next, s, w);
      } else {
        w = next;
        walking = true;
      }
    }
  }

  const TCompiledInfo& info_;
  const uint32_t* code_;
  const size_t words_;
  const size_t args_;
  const size_t locals_;
  std::vector<uint8_t> isStart_;
  std::vector<size_t> starts_;
  std::vector<uint8_t> named_;  // the instruction's operand was relinked by name
  std::vector<Stack> states_;
  std::vector<uint8_t> reached_;
  std::vector<uint8_t> joins_;  // paths may meet here: the start and every jump target
  std::vector<size_t> work_;
};

}  // namespace

void VerifyLoadedCode(const TCompiledInfo& info, size_t args, size_t locals) {
  Verifier(info, args, locals).Run();
}

}  // namespace belno
