#include "compiler/code_verifier.h"

#include <cstdint>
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

// Whether a symbol element of `kind` may name the instruction `op` (fused forms keep
// the operands of the instruction they began as).
bool NamesInstruction(int32_t kind, uint32_t op) {
  switch (kind) {
    case Op_Push:
      return op == Op_Push || op == Op_Push_Deref;
    case Op_SMemberValPtr:
      return op == Op_SMemberValPtr;
    case Op_DMemberValPtr:
      return op == Op_DMemberValPtr || op == Op_DMemberValPtr_Deref;
    case Op_DCall:
    case Op_SCall:
    case Op_SuperCall:
    case Op_NativeCall:
    case Op_Constructor:
    case Op_Is:
      return op == static_cast<uint32_t>(kind);
    default:
      return false;
  }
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
        } else if (e.Kind == Op_SMemberValPtr && at > 0 && isStart_[at - 1] &&
                   (code_[at - 1] == Op_PushThis_SMemberValPtr ||
                    code_[at - 1] == Op_PushThis_SMemberValPtr_Deref)) {
          instruction = at - 1;  // the member slot of a fused "this.member"
        } else {
          Damaged("symbol information names no instruction of its kind", at);
        }
        // A constant's element carries no name and relinking leaves it alone.
        if (!e.Text.empty()) named_[instruction] = 1;
      }
    }
  }

  // --- Operands ---------------------------------------------------------------------

  void NeedNamed(size_t w) const {
    if (!named_[w]) Damaged("an operand of the running system that was not relinked", w);
  }
  void NeedWord(size_t w, size_t offset, uint32_t word) const {
    if (code_[w + offset] != word) Damaged("a fused instruction lost its parts", w);
  }

  void CheckOperands() {
    for (size_t w : starts_) {
      const uint32_t op = code_[w];
      switch (op) {
        case Op_Push:
        case Op_Push_Deref: {
          if (op == Op_Push_Deref) NeedWord(w, 3, Op_Deref);
          const uint32_t tagWord = code_[w + 1];
          if (tagWord > 0xFF) Damaged("a constant with a bad tag", w);
          if (named_[w]) {
            if (tagWord != vkRef) Damaged("a relinked constant that is no reference", w);
          } else if (tagWord != vkNull && tagWord != vkInt && tagWord != vkFloat &&
                     tagWord != vkError) {
            Damaged("a constant that names something of the running system", w);
          }
          break;
        }
        case Op_PushThis_SMemberValPtr_Deref:
          NeedWord(w, 3, Op_Deref);
          [[fallthrough]];
        case Op_PushThis_SMemberValPtr:
          NeedWord(w, 1, Op_SMemberValPtr);
          NeedNamed(w);
          break;
        case Op_DMemberValPtr_Deref:
          NeedWord(w, 3, Op_Deref);
          NeedNamed(w);
          break;
        case Op_SMemberValPtr:
        case Op_DMemberValPtr:
        case Op_Is:
          NeedNamed(w);
          break;
        case Op_LocalValPtr_Deref:
          NeedWord(w, 2, Op_Deref);
          [[fallthrough]];
        case Op_LocalValPtr:
          if (code_[w + 1] >= locals_) Damaged("a local index outside the method's locals", w);
          break;
        case Op_ArgValPtr_Deref:
          NeedWord(w, 2, Op_Deref);
          [[fallthrough]];
        case Op_ArgValPtr:
          if (code_[w + 1] >= args_) Damaged("an argument index outside the parameters", w);
          break;
        case Op_DCall:
        case Op_SCall:
        case Op_SuperCall:
        case Op_NativeCall:
        case Op_Constructor:
          if (code_[w + 1] > kMaxCallArgs) Damaged("a call with too many arguments", w);
          NeedNamed(w);
          break;
        default:
          if (IsJumpOpcode(op)) JumpTarget(w);
          break;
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

  void Reach(size_t target, const Stack& s, size_t from) {
    if (!reached_[target]) {
      reached_[target] = 1;
      states_[target] = s;
      work_.push_back(target);
    } else if (states_[target] != s) {
      Damaged("two paths meet with different stacks", from);
    }
  }

  void FollowPaths() {
    states_.assign(words_, Stack());
    reached_.assign(words_, 0);
    Reach(0, Stack(), 0);
    while (!work_.empty()) {
      const size_t w = work_.back();
      work_.pop_back();
      Stack s = states_[w];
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
      if (fallsThrough) Reach(next, s, w);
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
  std::vector<size_t> work_;
};

}  // namespace

void VerifyLoadedCode(const TCompiledInfo& info, size_t args, size_t locals) {
  Verifier(info, args, locals).Run();
}

}  // namespace belno
