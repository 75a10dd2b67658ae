// The compiled-class cache in the Temp directory, as the compile step sees it.
//
// A class with a source file is first looked for in its class file; after a successful
// compilation from source the class file is written afresh. Reading and writing the
// class-file format itself live with the class-file code; until it is built in, nothing
// is cached and every class is compiled from its source.
#pragma once

namespace belno {

class TRTTI;

// Reads the class's compiled-class file into the record. Returns true when the class
// is now compiled from it; false when there is no usable file: missing, stale, of
// another format, or unreadable (which prints "not a valid Class File"). On false the
// record must be as after Uncompile, and the source is compiled.
bool LoadCachedClass(TRTTI* cls);

// Writes the compiled class's class file.
void SaveCachedClass(TRTTI* cls);

}  // namespace belno
