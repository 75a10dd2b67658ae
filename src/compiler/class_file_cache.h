// The compiled-class cache in the Temp directory, as the compile step sees it.
//
// A class with a source file is first looked for in its class file (Temp\c116_ + the
// source path relative to the program directory, flattened); after a successful
// compilation from source the class file is written afresh. Without a program
// directory nothing is cached.
#pragma once

#include <string>

namespace belno {

class TRTTI;

// The class file of the source file `src`; empty when there is no program directory.
// Creates the Temp directory when it is missing.
std::string ClassFileName(const std::string& src);

// Reads the class's compiled-class file into the record. Returns true when the class
// is now compiled from it; false when there is no usable file: missing, stale (another
// time stamp or source text), of another format version, waiting for its superclass,
// or unreadable (which prints "not a valid Class File" and the reason). On false the
// record is as after Uncompile, and the source is compiled.
bool LoadCachedClass(TRTTI* cls, const std::string& source);

// Writes the compiled class's class file (replacing the old one as a whole, so that no
// reader ever sees half a file). A class file that cannot be written only costs the
// next run a compilation; the console says so.
void SaveCachedClass(TRTTI* cls, const std::string& source);

}  // namespace belno
