/*
 * Natives behind the script classes BinWriter and BinReader. Each init wraps a new stream in a
 * THandle and passes it to StoreHost; later calls find that stream again through the handle given
 * as argument 1, and free deletes it. A writer's bytes reach scripts only as Base64 text from
 * _n_toB64, and a reader is built by decoding such text, so the two classes meet through strings.
 * Every native except BinWriterInit returns at once when given fewer arguments than it reads.
 */
#include "storage/binary_natives.h"

#include <memory>

#include "natives/native_binding.h"
#include "storage/base64.h"
#include "storage/binary_stream.h"
#include "storage/native_support.h"
#include "vm/native.h"
#include "vm/value_ops.h"

namespace belno::storage {

void BinWriterInit(TValue* receiver, int32_t, int32_t) {
  StoreHost(receiver, new THandle<TBinaryOutputStream>(std::make_unique<TBinaryOutputStream>(),
                                                       "TBinaryOutputStream"));
}

void BinWriterWriteInt(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 2) return;
  auto& out = NeedHandle<TBinaryOutputStream>(NativeArg(receiver, 1), "BinWriter._n_writeInt");
  int32_t n = ValueToInt(NativeArg(receiver, 2));
  // WriteInt throws std::length_error when the buffer cannot grow; the call runs inside
  // AsRuntimeError.
  AsRuntimeError([&] { out.WriteInt(n); });
}

void BinWriterToB64(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  auto& out = NeedHandle<TBinaryOutputStream>(NativeArg(receiver, 1), "BinWriter._n_toB64");
  // Encodes every byte written so far, four per integer, and the writer stays usable; a single
  // writeInt(1) gives "AQAAAA==".
  StoreString(receiver, EncodeBase64(out.Bytes()));
}

void BinWriterFree(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  delete FindHandle<TBinaryOutputStream>(NativeArg(receiver, 1));  // freeing twice: nothing
}

void BinReaderInit(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  // The whole text is decoded up front; padding characters become zero bytes instead of being
  // dropped.
  std::string bytes = DecodeBase64(ValueToText(NativeArg(receiver, 1)));
  StoreHost(receiver,
            new THandle<TBinaryInputStream>(std::make_unique<TBinaryInputStream>(std::move(bytes)),
                                            "TBinaryInputStream"));
}

void BinReaderReadInt(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  auto& in = NeedHandle<TBinaryInputStream>(NativeArg(receiver, 1), "BinReader._n_readInt");
  // Past the end of the bytes ReadInt gives 0, so a script read never fails.
  StoreInt(receiver, in.ReadInt());
}

void BinReaderFree(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  delete FindHandle<TBinaryInputStream>(NativeArg(receiver, 1));
}

void RegisterBinaryNatives() {
  natives::BindNatives("BinWriter", {{"_n_init", &BinWriterInit},
                                     {"_n_writeInt", &BinWriterWriteInt},
                                     {"_n_toB64", &BinWriterToB64},
                                     {"_n_free", &BinWriterFree}});
  natives::BindNatives("BinReader", {{"_n_init", &BinReaderInit},
                                     {"_n_readInt", &BinReaderReadInt},
                                     {"_n_free", &BinReaderFree}});
}

}  // namespace belno::storage
