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
// For the directories whose files games and scripts name (the script-file sandbox, the
// project of accessible files, Temp, the kernel's settings): nothing named below such a
// directory reaches anything outside it. Every access walks from a descriptor of the
// directory, one component at a time, each opened with O_NOFOLLOW (and O_DIRECTORY on the
// way), so what is checked is what is opened: a link swapped in between cannot lead out.
// A symbolic link met on the way is followed only by walking its target the same way from
// where it lies (an absolute target names no place of the walk); ".." steps back along
// the walk, never above its start. Letter case is ignored for a component whose exact
// name is missing. A path that would leave is refused with errno EXDEV.

class TAtomicFile;

class ConfinedDir {
 public:
  ConfinedDir() = default;
  ConfinedDir(ConfinedDir&& other) noexcept;
  ConfinedDir& operator=(ConfinedDir&& other) noexcept;
  ConfinedDir(const ConfinedDir&) = delete;
  ConfinedDir& operator=(const ConfinedDir&) = delete;
  ~ConfinedDir();

  // The directory `winDir` as it is now; the links on the way to it are followed (it is
  // the one the player or the user chose). Not Valid() when it is no directory.
  static ConfinedDir Open(std::string_view winDir);
  // Its entry `winName` (one component), which must be a real directory, never a link
  // (errno EXDEV), made first when `create` and missing. Not Valid() otherwise.
  ConfinedDir Sub(std::string_view winName, bool create) const;

  bool Valid() const { return fd_ >= 0; }

  // `rel` is a path below the directory ("" or "/" separating, Shift-JIS).
  // Whether it names something, its stat (a final link followed) in `st`; `strictlyBelow`
  // tells whether that is not the directory itself ("a\..").
  bool Stat(std::string_view rel, struct stat& st, bool* strictlyBelow = nullptr) const;
  bool FileExists(std::string_view rel) const;  // a regular file
  // fopen of a regular file only (a FIFO would block the caller). Mode "rb" opens an
  // existing file; "wb" empties one or makes a new one (never at the end of a link).
  // nullptr otherwise, with errno (EXDEV: the path leaves; EISDIR: a directory).
  FILE* OpenFile(std::string_view rel, const char* mode) const;
  // Removes the entry (a link itself, when it leads inside); never a directory.
  bool RemoveFile(std::string_view rel) const;
  // Moves the entry `from` (a link stays a link; it must lead inside) to `to`, never onto
  // an existing entry, as Windows moves.
  bool RenameFile(std::string_view from, std::string_view to) const;
  bool ReadWholeFile(std::string_view rel, std::string& out) const;
  bool WriteWholeFile(std::string_view rel, std::string_view data) const;
  // The writing of OpenFile("wb"), whole or not at all: `file` gets its temporary file in
  // the directory the walk reached (a final link inside is followed to the file it names),
  // and replaces the entry there when committed. False (errno) as OpenFile.
  bool OpenAtomic(std::string_view rel, TAtomicFile& file) const;

 private:
  int fd_ = -1;
};

// The real location of an existing entry (POSIX form), with every symbolic link, "." and
// ".." resolved; nothing when it does not exist or a link on the way dangles.
std::optional<std::string> RealPosixPath(std::string_view winPath);

// True when `winPath` is written below `winDir` (letter case ignored) and names an entry
// there that ConfinedDir reaches without leaving, not the directory itself.
bool LiesInside(std::string_view winPath, std::string_view winDir);

// ConfinedDir::OpenFile of `winPath`, which must be written below `winDir` (EXDEV
// otherwise).
FILE* OpenFileInside(std::string_view winPath, std::string_view winDir, const char* mode);

// Directory of the running executable, internal form, no trailing "\".
std::string ExecutableDir();
std::string CurrentDirectory();
bool SetCurrentDirectory(std::string_view winPath);

}  // namespace belno::platform
