// Natives of the kernel classes ResourceReader and ResourceWriter: byte and 32-bit access
// to accessible files. The file is the URL of the receiver, obtained by evaluating
// "$_tmp_rrdr.getURL()" (or "$_tmp_rwrt.getURL()") after the kernel class has set that
// global to itself. Handles are host references to the streams.
#pragma once

#include <cstdint>

#include "vm/value.h"

namespace belno::storage {

// ResourceReader
void ResourceReaderClose(TValue* receiver, int32_t argCount, int32_t);    // _n_close(h)
void ResourceReaderInit(TValue* receiver, int32_t argCount, int32_t);     // _n_init() -> h
void ResourceReaderRead(TValue* receiver, int32_t argCount, int32_t);     // _n_read(h)
void ResourceReaderReadInt(TValue* receiver, int32_t argCount, int32_t);  // _n_readInt(h)
// ResourceWriter
void ResourceWriterClose(TValue* receiver, int32_t argCount, int32_t);     // _n_close(h)
void ResourceWriterInit(TValue* receiver, int32_t argCount, int32_t);      // _n_init() -> h
void ResourceWriterWrite(TValue* receiver, int32_t argCount, int32_t);     // _n_write(h, b)
void ResourceWriterWriteInt(TValue* receiver, int32_t argCount, int32_t);  // _n_writeInt(h, n)

// Binds the natives of ResourceReader, then ResourceWriter, when the kernel has them.
void RegisterResourceStreamNatives();

}  // namespace belno::storage
