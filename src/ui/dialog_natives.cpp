/*
 * Binds the native methods of three kernel classes to the shared input box, selection box and
 * ranking objects. Each native reads its arguments from the receiver through NativeArg, turns them
 * into text, and then either forwards them to MainInputBox, MainSelectBox or MainRanking or stores
 * a result back in the receiver with StoreInt or StoreString. The three binding tables map native
 * names to these functions. The span accessors expose the tables, and the Register functions
 * attach each table to its kernel class by name.
 */
#include "ui/dialog_natives.h"

#include "ui/dialog_boxes.h"
#include "ui/ranking.h"
#include "vm/native.h"
#include "vm/value_ops.h"

namespace belno::ui {
namespace {

// An argument that was passed and is not null, as text.
std::optional<std::string> GivenText(TValue* receiver, int32_t argc, int32_t i) {
  // Indices are 1-based against argc: with argc 2, arguments 1 and 2 are read and argument 3 gives
  // nullopt.
  if (i > argc) return std::nullopt;
  const TValue* v = NativeArg(receiver, i);
  // A null argument counts the same as one that was not passed.
  if (v->tag == vkNull) return std::nullopt;
  return ValueToText(v);
}

// Does no argc check, so every caller must check the argument count before reading index i.
std::string Text(TValue* receiver, int32_t i) {
  return ValueToText(NativeArg(receiver, i));
}

void InputOpen(TValue* receiver, int32_t argc, int32_t) {
  MainInputBox().Open(GivenText(receiver, argc, 1), GivenText(receiver, argc, 2),
                      GivenText(receiver, argc, 3));
}

void InputStatus(TValue* receiver, int32_t, int32_t) {
  StoreInt(receiver, MainInputBox().Status());
}

void InputText(TValue* receiver, int32_t, int32_t) {
  StoreString(receiver, MainInputBox().Text());
}

void InputClose(TValue*, int32_t, int32_t) {
  MainInputBox().Close();
}

void SelectOpen(TValue* receiver, int32_t argc, int32_t) {
  // With fewer than six arguments nothing opens; arguments 3 to 6 become the four button captions,
  // in order.
  if (argc < 6) return;
  MainSelectBox().Open(Text(receiver, 1), Text(receiver, 2),
                       {Text(receiver, 3), Text(receiver, 4), Text(receiver, 5), Text(receiver, 6)});
}

void SelectStatus(TValue* receiver, int32_t, int32_t) {
  StoreInt(receiver, MainSelectBox().Status());
}

void SelectClose(TValue*, int32_t, int32_t) {
  MainSelectBox().Close();
}

void RankingSetParam(TValue* receiver, int32_t argc, int32_t) {
  // Only arguments 2 and 3 are read and passed to SetParam; argument 1 is not used.
  if (argc < 3) return;
  MainRanking().SetParam(Text(receiver, 2), Text(receiver, 3));
}

void RankingClear(TValue*, int32_t argc, int32_t) {
  // At least one argument is required, though none is read.
  if (argc < 1) return;
  MainRanking().ClearParams();
}

void RankingOpen(TValue* receiver, int32_t argc, int32_t) {
  // Argument 2 is the only one read; with argc below 2 nothing is opened.
  if (argc < 2) return;
  MainRanking().OpenBrowser(Text(receiver, 2));
}

// The names must match the native declarations of the kernel class, since BindNatives attaches
// them by name.
const natives::TNativeBinding kInputBoxNatives[] = {{"_n_open", &InputOpen},
                                                    {"_n_getStatus", &InputStatus},
                                                    {"_n_getText", &InputText},
                                                    {"_n_close", &InputClose}};
const natives::TNativeBinding kSelectBoxNatives[] = {
    {"_n_open", &SelectOpen}, {"_n_getStatus", &SelectStatus}, {"_n_close", &SelectClose}};
const natives::TNativeBinding kRankingNatives[] = {{"_n_setParam", &RankingSetParam},
                                                   {"_n_clearParam", &RankingClear},
                                                   {"_n_openBrowser", &RankingOpen}};

}  // namespace

std::span<const natives::TNativeBinding> InputBoxNatives() {
  return kInputBoxNatives;
}
std::span<const natives::TNativeBinding> SelectBoxNatives() {
  return kSelectBoxNatives;
}
std::span<const natives::TNativeBinding> RankingNatives() {
  return kRankingNatives;
}

void RegisterInputBoxNatives() {
  natives::BindNatives(natives::KernelClass("classes.input.InputBox"), "InputBox",
                       kInputBoxNatives);
}
void RegisterSelectBoxNatives() {
  natives::BindNatives(natives::KernelClass("classes.input.SelectBox"), "SelectBox",
                       kSelectBoxNatives);
}
void RegisterRankingNatives() {
  natives::BindNatives(natives::KernelClass("classes.net.Ranking"), "Ranking", kRankingNatives);
}

}  // namespace belno::ui
