// Natives of the kernel classes BinWriter and BinReader: packing integers into Base64
// text and reading them back. Handles are host references to the buffers.
#pragma once

#include <cstdint>

#include "vm/value.h"

namespace belno::storage {

// BinWriter
void BinWriterInit(TValue* receiver, int32_t argCount, int32_t);      // _n_init() -> handle
void BinWriterWriteInt(TValue* receiver, int32_t argCount, int32_t);  // _n_writeInt(h, n)
void BinWriterToB64(TValue* receiver, int32_t argCount, int32_t);     // _n_toB64(h) -> text
void BinWriterFree(TValue* receiver, int32_t argCount, int32_t);      // _n_free(h)
// BinReader
void BinReaderInit(TValue* receiver, int32_t argCount, int32_t);     // _n_init(text) -> handle
void BinReaderReadInt(TValue* receiver, int32_t argCount, int32_t);  // _n_readInt(h) -> int
void BinReaderFree(TValue* receiver, int32_t argCount, int32_t);     // _n_free(h)

// Binds the natives of BinWriter, then BinReader, when the kernel has these classes.
void RegisterBinaryNatives();

}  // namespace belno::storage
