#include "storage/resource_stream_natives.h"

#include <memory>
#include <optional>
#include <string>

#include "base/console.h"
#include "base/paths.h"
#include "natives/native_binding.h"
#include "platform/fs.h"
#include "storage/native_support.h"
#include "storage/resource_stream.h"
#include "storage/stream_error.h"
#include "vm/globals.h"
#include "vm/native.h"
#include "vm/resource.h"
#include "vm/script_hooks.h"
#include "vm/value_ops.h"

namespace belno::storage {
namespace {

using TReaderHandle = THandle<TBufferedInputStream>;
using TWriterHandle = THandle<TBufferedOutputStream>;

// The receiver's URL: the display text of the expression's value. The scratch global is
// cleared first, so a getURL() that fails to run cannot leave an earlier URL behind (the
// empty path then fails to open, which is reported).
std::string EvaluateUrl(const char* expression) {
  if (TValue* scratch = FindGlobal("$_tmp_valueOf")) StoreNull(scratch);
  TValue* value = EvalExpression(expression);
  if (!value || value->tag == vkNull || value->tag == vkUnset) return std::string();
  return ValueToText(value);
}

void RefuseUrl(const std::string& url) {
  ConsolePrint("outside the project: access refused: " + url);
}

// Accessible files stay inside the project's directory tree, as script text files stay
// in "files": a relative URL resolves against the project's directory; one that leaves
// the tree (an absolute path elsewhere, "..") is refused with a console line, and so is
// one that a link leads out of, found as the file is opened (OpenConfined). The empty
// URL is passed on: opening it fails with its own error.
std::optional<std::string> ConfinedUrl(const std::string& url) {
  if (url.empty()) return url;
  std::string win = url;
  for (char& c : win)
    if (c == '/') c = '\\';  // never the second byte of a double-byte character
  const std::string path = ResolvePath(win, ResourceBaseDir);
  const bool inside = url.find('\0') == std::string::npos && IsInsideDir(path, ResourceBaseDir) &&
                      !SamePath(path, ResourceBaseDir);
  if (inside) return path;
  RefuseUrl(url);
  return std::nullopt;
}

// `open` run on the confined path: a stream, or null when the URL is refused (the console
// said so) or the file is no accessible file; the file system's errors as run-time errors.
template <class F>
auto OpenConfined(const std::string& url, F&& open) -> decltype(open({}, {})) {
  std::optional<std::string> path = ConfinedUrl(url);
  if (!path) return nullptr;
  try {
    return AsRuntimeError([&] { return open(*path, ResourceBaseDir); });
  } catch (const ELeavesDirectory&) {
    RefuseUrl(url);
    return nullptr;
  }
}

}  // namespace

void ResourceReaderInit(TValue* receiver, int32_t, int32_t) {
  auto in = OpenConfined(EvaluateUrl("$_tmp_rrdr.getURL()"), &OpenResourceReader);
  if (!in) return;  // refused, or not an accessible file: the console said so
  StoreHost(receiver, new TReaderHandle(std::move(in), "TBufferedInputStream"));
}

void ResourceReaderRead(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  auto& in = NeedHandle<TBufferedInputStream>(NativeArg(receiver, 1), "ResourceReader._n_read");
  auto b = AsRuntimeError([&] { return ReadByte(in); });
  if (b)
    StoreInt(receiver, *b);
  else
    StoreNull(receiver);
}

void ResourceReaderReadInt(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  auto& in = NeedHandle<TBufferedInputStream>(NativeArg(receiver, 1), "ResourceReader._n_readInt");
  auto n = AsRuntimeError([&] { return ReadInt(in); });
  if (n)
    StoreInt(receiver, *n);
  else
    StoreNull(receiver);
}

void ResourceReaderClose(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  delete FindHandle<TBufferedInputStream>(NativeArg(receiver, 1));  // closing twice: nothing
}

void ResourceWriterInit(TValue* receiver, int32_t, int32_t) {
  auto out = OpenConfined(EvaluateUrl("$_tmp_rwrt.getURL()"), &OpenResourceWriter);
  if (!out) return;
  StoreHost(receiver, new TWriterHandle(std::move(out), "TBufferedOutputStream"));
}

void ResourceWriterWrite(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 2) return;
  auto& out = NeedHandle<TBufferedOutputStream>(NativeArg(receiver, 1), "ResourceWriter._n_write");
  uint8_t b = static_cast<uint8_t>(ValueToInt(NativeArg(receiver, 2)) & 0xFF);
  AsRuntimeError([&] { WriteByte(out, b); });
  StoreInt(receiver, b);
}

void ResourceWriterWriteInt(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 2) return;
  auto& out =
      NeedHandle<TBufferedOutputStream>(NativeArg(receiver, 1), "ResourceWriter._n_writeInt");
  int32_t n = ValueToInt(NativeArg(receiver, 2));
  AsRuntimeError([&] { WriteInt(out, n); });
  StoreInt(receiver, n);
}

void ResourceWriterClose(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  TWriterHandle* h = FindHandle<TBufferedOutputStream>(NativeArg(receiver, 1));
  if (!h) return;
  std::unique_ptr<TBufferedOutputStream> out = h->Release();
  delete h;
  // The handle is gone either way; a write that did not reach the disk is reported.
  AsRuntimeError([&] { out->Close(); });
}

void RegisterResourceStreamNatives() {
  natives::BindNatives("ResourceReader", {{"_n_close", &ResourceReaderClose},
                                          {"_n_init", &ResourceReaderInit},
                                          {"_n_read", &ResourceReaderRead},
                                          {"_n_readInt", &ResourceReaderReadInt}});
  natives::BindNatives("ResourceWriter", {{"_n_close", &ResourceWriterClose},
                                          {"_n_init", &ResourceWriterInit},
                                          {"_n_write", &ResourceWriterWrite},
                                          {"_n_writeInt", &ResourceWriterWriteInt}});
}

}  // namespace belno::storage
