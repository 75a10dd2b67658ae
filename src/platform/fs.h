// The file-system layer.
//
// Inside the system paths are Windows style: "\" separates components, a leading
// "\" is the root, texts are Shift-JIS. Every file access goes through this layer,
// which maps such a path to POSIX ("\home\u\a.cmml" -> "/home/u/a.cmml", names
// converted to UTF-8) and, for each component whose exact name does not exist,
// takes the entry of the same name ignoring letter case ("Kernel\images\404.bmp"
// finds kernel/images/404.bmp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace belno::platform {

// Maps an internal path to the POSIX path to open. "/" is accepted as a separator too.
// Components that exist under another letter case are replaced by their real names;
// missing components are kept as written (so files can be created).
std::string ToPosixPath(std::string_view winPath);

// An internal path as messages show it to the user: "/" separators, still Shift-JIS
// (the second byte of a double-byte character is never taken for a separator).
std::string ShownPath(std::string_view winPath);

// Maps a POSIX path (UTF-8) to the internal form (Shift-JIS, "\" separators).
std::string ToWindowsPath(std::string_view posixPath);

// Whether the path names something (a final link followed), its stat in `st`: the same
// lookup as ToPosixPath, one system call when the path is written as it exists.
bool StatPath(std::string_view winPath, struct stat& st);
bool FileExists(std::string_view winPath);       // a regular file (or a link to one)
bool DirectoryExists(std::string_view winPath);  // a directory (or a link to one)
bool PathExists(std::string_view winPath);

// Reads a whole file; false (and `out` untouched) when it cannot be read.
bool ReadWholeFile(std::string_view winPath, std::string& out);
// The same, with the file's stat as it was opened in `info` (when not null).
bool ReadWholeFile(std::string_view winPath, std::string& out, struct stat* info);
// Writes a whole file, replacing it; false when it cannot be written.
bool WriteWholeFile(std::string_view winPath, std::string_view data);

// fopen through the layer; nullptr on failure.
FILE* OpenFile(std::string_view winPath, const char* mode);

bool CreateDirectory(std::string_view winPath);  // one level; true if it exists afterwards
bool RemoveFile(std::string_view winPath);
bool RenameFile(std::string_view fromWinPath, std::string_view toWinPath);

// Last modification time in seconds since the epoch, with sub-second precision.
std::optional<double> FileModificationTime(std::string_view winPath);
std::optional<int64_t> FileSize(std::string_view winPath);

struct DirEntry {
  std::string name;  // Shift-JIS, without directory
  bool isDirectory;
};
// Entries of a directory without "." and "..", in the order the system returns them.
std::vector<DirEntry> ListDirectory(std::string_view winDir);

// --- Confinement to one directory --------------------------------------------------
// For the directory scripts keep their files in: a name that resolves there must not
// reach anything outside it, also not through a symbolic link placed in it.

// The real location of an existing entry (POSIX form), with every symbolic link, "." and
// ".." resolved; nothing when it does not exist or a link on the way dangles.
std::optional<std::string> RealPosixPath(std::string_view winPath);

// True when the entry at `winPath` exists and its real location lies strictly below the
// real location of the directory `winDir`. A dangling link lies nowhere.
bool LiesInside(std::string_view winPath, std::string_view winDir);

// fopen confined to `winDir`. Mode "rb" opens an existing regular file that LiesInside;
// "wb" empties such a file, or creates a new one when the entry's own directory really is
// `winDir` or lies below it. Symbolic links are followed only when they resolve inside,
// and nothing but a regular file is ever opened (a FIFO would block the caller). nullptr
// otherwise.
FILE* OpenFileInside(std::string_view winPath, std::string_view winDir, const char* mode);

class TAtomicFile;
// The writing of OpenFileInside, whole or not at all: `file` gets its temporary file
// beside the confined target (an existing entry's real location), which it replaces
// when committed. False when the name is not confined or the folder cannot be written.
bool OpenAtomicInside(std::string_view winPath, std::string_view winDir, TAtomicFile& file);

// Directory of the running executable, internal form, no trailing "\".
std::string ExecutableDir();
std::string CurrentDirectory();
bool SetCurrentDirectory(std::string_view winPath);

}  // namespace belno::platform
