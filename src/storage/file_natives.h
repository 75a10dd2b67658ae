// Natives for the files scripts keep in the page's "files" directory: fileExists,
// moveFile and deleteFile on the root object class, and the kernel classes FileReader and
// FileWriter. The directory follows the loaded page (ResourceBaseDir, read at each call).
// Handles are host references to the readers and writers.
#pragma once

#include <cstdint>
#include <span>

#include "natives/native_binding.h"
#include "vm/value.h"

namespace belno::storage {

// Object
void ObjectFileExists(TValue* receiver, int32_t argCount, int32_t);  // fileExists(name) -> 1/0
void ObjectMoveFile(TValue* receiver, int32_t argCount, int32_t);    // moveFile(from, to) -> 1/0
void ObjectDeleteFile(TValue* receiver, int32_t argCount, int32_t);  // deleteFile(name) -> 1/0
// FileReader
void FileReaderOpen(TValue* receiver, int32_t argCount, int32_t);   // _n_FileReader(_, name) -> h/0
void FileReaderClose(TValue* receiver, int32_t argCount, int32_t);  // _n_close(h)
void FileReaderEof(TValue* receiver, int32_t argCount, int32_t);    // _n_eof(h) -> 1/0
void FileReaderRead(TValue* receiver, int32_t argCount, int32_t);   // _n_read(h) -> byte/null
void FileReaderReadLn(TValue* receiver, int32_t argCount, int32_t);  // _n_readLn(h) -> text/null
// FileWriter
void FileWriterOpen(TValue* receiver, int32_t argCount, int32_t);   // _n_FileWriter(_, name) -> h/0
void FileWriterClose(TValue* receiver, int32_t argCount, int32_t);  // _n_close(h)
void FileWriterWrite(TValue* receiver, int32_t argCount, int32_t);  // _n_write(h, byte)
void FileWriterWriteLn(TValue* receiver, int32_t argCount, int32_t);  // _n_writeLn(h, text)

// fileExists, moveFile and deleteFile: start-up binds them to ObjectClass at their place
// among the Object natives.
std::span<const natives::TNativeBinding> ObjectFileNatives();
// Binds ObjectFileNatives to ObjectClass.
void RegisterObjectFileNatives();
// Binds the natives of FileReader, then FileWriter, when the kernel has these classes.
void RegisterFileNatives();

}  // namespace belno::storage
