// Path arithmetic on the system's Windows-style paths.
//
// "\" separates components, "C:\..." and "\..." are absolute, letter case does not
// matter when paths are compared, and "/" is an ordinary character. Paths are
// Shift-JIS: a "\" that is the second byte of a double-byte character (as in "表")
// is never taken for a separator. All of these are pure functions of their
// arguments and never fail; an impossible request gives the empty path.
#pragma once

#include <string>
#include <string_view>

namespace belno::platform {
class ConfinedDir;
}  // namespace belno::platform

namespace belno {

// The path with one final "\" removed.
std::string StripTrailingBackslash(std::string_view path);

// "C:\..." (drive letter, ":" and "\") or "\...".
bool IsAbsolutePath(std::string_view path);

// The directory the path is in: "C:\a\b" -> "C:\a", "C:\a\" -> "C:", "C:" -> "", "a" -> "".
std::string ParentDir(std::string_view path);

// The file name without directory and without its last extension:
// "C:\p\page.old.cmml" -> "page.old".
std::string BaseName(std::string_view path);

// True when `text` begins with `prefix`, ignoring letter case.
bool StartsWithText(std::string_view text, std::string_view prefix);

// True when `path` is `dir` itself or lies below it, ignoring letter case and a final "\".
// Nothing lies inside the empty directory.
bool IsInsideDir(std::string_view path, std::string_view dir);

// True when both name the same path, ignoring letter case and a final "\".
bool SamePath(std::string_view a, std::string_view b);

// `path` made absolute against the directory `base`: ".." steps up, "." is skipped,
// other components are appended; an absolute path is returned as it is; an empty path
// or base gives the empty path. ResolvePath("..\x", "C:\a\b") is "C:\a\x".
// "/" separates like "\" (ResolvePath("../x", "\a\b") is "\a\x").
std::string ResolvePath(std::string_view path, std::string_view base);

// The deepest directory containing both, spelled as in the argument it came from;
// empty when they share none.
std::string CommonDir(std::string_view a, std::string_view b);

// `path` relative to the directory `base`, with "..\" for each step up:
// "C:\a\b\c.txt" against "C:\a\d" is "..\b\c.txt". A relative path is returned as it
// is; a path with no directory in common with the base is returned whole.
std::string RelativePath(std::string_view path, std::string_view base);

// The program directory (the executable's directory, no final "\").
std::string ProgramDir();

// The directory "Temp" under the program directory.
std::string TempDir();

// The file in TempDir that caches something made from the file `path`: `prefix`
// followed by the path relative to the program directory, with ".." written "@" and
// every byte but "@", ASCII letters, digits and "_" left out
// ("Usr\game\index.cmml" -> "<prefix>Usrgameindexcmml"). When bytes other than "\"
// and "." had to be left out (Japanese names, "-", spaces), or the name would be
// too long for the file system, "_" and a hash of the whole relative path are
// appended, so that different files never share one name. Creates TempDir when
// it is missing.
std::string TempFileName(std::string_view path, std::string_view prefix);

// TempDir held open for reaching its files by name (the last component of a path
// TempFileName made): a real directory below the program directory, made when missing,
// never a link; a link inside it is followed only where it stays inside. Not Valid()
// without a program directory or when "Temp" is no real directory.
platform::ConfinedDir OpenTempDir();

// The last component of a path ("C:.txt" -> "b.txt").
std::string LastPathComponent(std::string_view path);

}  // namespace belno
