/*
 * These are the script-visible file natives. Each native checks its argument count, builds a fresh
 * TFileSandbox from ResourceBaseDir and stores its answer in the receiver value. The Object
 * natives answer 1 or 0. The open natives wrap a stream in a host handle, or store 0 when the
 * sandbox refuses the name. Later calls look that handle up through NeedHandle or FindHandle, so a
 * freed or forged value gives an invalid-handle error instead of being dereferenced. Stream
 * failures reach scripts as run-time errors through AsRuntimeError.
 */
#include "storage/file_natives.h"

#include <memory>
#include <string>

#include "natives/native_binding.h"
#include "storage/file_sandbox.h"
#include "storage/native_support.h"
#include "vm/kernel_classes.h"
#include "vm/native.h"
#include "vm/resource.h"
#include "vm/rtti.h"
#include "vm/value_ops.h"

namespace belno::storage {
namespace {

using TReaderHandle = THandle<TFileReader>;
using TWriterHandle = THandle<TFileWriter>;

// The directory of the page loaded now.
TFileSandbox Sandbox() {
  // A new sandbox on each call, so a page change between two calls moves the directory too.
  return TFileSandbox(ResourceBaseDir);
}

// Argument i as display text. Arguments are counted from 1 here: the first argument is
// NativeArg(receiver, 1).
std::string Text(TValue* receiver, int32_t i) {
  return ValueToText(NativeArg(receiver, i));
}

}  // namespace

void ObjectFileExists(TValue* receiver, int32_t argCount, int32_t) {
  // With too few arguments nothing is stored, and the receiver keeps the value it held.
  if (argCount < 1) return;
  StoreInt(receiver, Sandbox().FileExists(Text(receiver, 1)) ? 1 : 0);
}

void ObjectMoveFile(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 2) return;
  // Each name is confined on its own, and a refusal of either gives 0.
  StoreInt(receiver, Sandbox().MoveFile(Text(receiver, 1), Text(receiver, 2)) ? 1 : 0);
}

void ObjectDeleteFile(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  StoreInt(receiver, Sandbox().DeleteFile(Text(receiver, 1)) ? 1 : 0);
}

void FileReaderOpen(TValue* receiver, int32_t argCount, int32_t) {
  // The name is argument 2; argument 1 is not read.
  if (argCount < 2) return;
  std::unique_ptr<TFileReader> reader = Sandbox().OpenReader(Text(receiver, 2));
  if (!reader) {
    StoreInt(receiver, 0);
    return;
  }
  // The handle takes ownership of the reader, and HostClassName reports "TFileReader".
  StoreHost(receiver, new TReaderHandle(std::move(reader), "TFileReader"));
}

void FileReaderClose(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  // FindHandle gives null for a freed, forged or other-kind handle, and deleting null does
  // nothing. Otherwise the reader is destroyed with its handle.
  delete FindHandle<TFileReader>(NativeArg(receiver, 1));  // closing twice: nothing
}

void FileReaderEof(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  auto& in = NeedHandle<TFileReader>(NativeArg(receiver, 1), "FileReader._n_eof");
  StoreInt(receiver, in.Eof() ? 1 : 0);
}

void FileReaderRead(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  auto& in = NeedHandle<TFileReader>(NativeArg(receiver, 1), "FileReader._n_read");
  unsigned char b;
  // A read count other than 1 means end of file and stores null, so a byte 0 stays distinct from
  // the end.
  if (AsRuntimeError([&] { return in.Read(&b, 1); }) == 1)
    StoreInt(receiver, b);
  else
    StoreNull(receiver);
}

void FileReaderReadLn(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  auto& in = NeedHandle<TFileReader>(NativeArg(receiver, 1), "FileReader._n_readLn");
  // An over-long line throws and becomes a run-time error. At the end null is stored, while an
  // empty line stores empty text.
  auto line = AsRuntimeError([&] { return ReadLine(in); });
  if (line)
    StoreString(receiver, *line);
  else
    StoreNull(receiver);
}

void FileWriterOpen(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 2) return;
  // OpenWriter makes the "files" directory first, even when the name is then refused.
  std::unique_ptr<TFileWriter> writer = Sandbox().OpenWriter(Text(receiver, 2));
  if (!writer) {
    StoreInt(receiver, 0);
    return;
  }
  StoreHost(receiver, new TWriterHandle(std::move(writer), "TFileWriter"));
}

void FileWriterClose(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  TWriterHandle* h = FindHandle<TFileWriter>(NativeArg(receiver, 1));
  if (!h) return;
  // The writer is taken out before the handle is deleted. Otherwise ~TFileWriter would close it
  // and drop any error, and Close here can still report one.
  std::unique_ptr<TFileWriter> out = h->Release();
  delete h;
  // The handle is gone either way; a write that did not reach the disk is reported.
  AsRuntimeError([&] { out->Close(); });
}

void FileWriterWrite(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 2) return;
  auto& out = NeedHandle<TFileWriter>(NativeArg(receiver, 1), "FileWriter._n_write");
  // Only the low 8 bits are kept: 300 gives 44, and -1 gives 255.
  unsigned char b = static_cast<unsigned char>(ValueToInt(NativeArg(receiver, 2)) & 0xFF);
  AsRuntimeError([&] { out.Write(&b, 1); });
}

void FileWriterWriteLn(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 2) return;
  auto& out = NeedHandle<TFileWriter>(NativeArg(receiver, 1), "FileWriter._n_writeLn");
  std::string text = Text(receiver, 2);
  AsRuntimeError([&] { out.Write(text.data(), text.size()); });
}

std::span<const natives::TNativeBinding> ObjectFileNatives() {
  // A static table, so the returned span stays valid after the call.
  static const natives::TNativeBinding kObjectFileNatives[] = {
      {"fileExists", &ObjectFileExists},
      {"moveFile", &ObjectMoveFile},
      {"deleteFile", &ObjectDeleteFile},
  };
  return kObjectFileNatives;
}

void RegisterObjectFileNatives() {
  natives::BindNatives(ObjectClass, "Object", ObjectFileNatives());
}

void RegisterFileNatives() {
  natives::BindNatives("FileReader", {{"_n_FileReader", &FileReaderOpen},
                                      {"_n_close", &FileReaderClose},
                                      {"_n_eof", &FileReaderEof},
                                      {"_n_read", &FileReaderRead},
                                      {"_n_readLn", &FileReaderReadLn}});
  natives::BindNatives("FileWriter", {{"_n_FileWriter", &FileWriterOpen},
                                      {"_n_close", &FileWriterClose},
                                      {"_n_write", &FileWriterWrite},
                                      {"_n_writeLn", &FileWriterWriteLn}});
}

}  // namespace belno::storage
