// Reading and writing text files as lists of lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace belno {

// The whole file with each line followed by CR LF (lines end at CR LF, LF or CR; the
// last line always ends in CR LF). When the file does not exist a message box shows the
// path followed by "が見つかりません"; a file that cannot be read raises EResourceError
// with the file system's error either way.
// A file that is valid UTF-8 and holds non-ASCII bytes is converted to Shift-JIS; a
// character it has no form for raises EResourceError naming the file, line and column.
std::string ReadTextFile(const std::string& path);

// The bytes ReadTextFile read lately from the file `path` names, when that file is still
// the same (device and inode, size, modification and change times): a class source that
// was compiled and is then hashed is read from disk once. False when it has not been read
// lately, has changed since, or is not a regular file.
bool RecentFileBytes(const std::string& path, std::string& bytes);

// The bytes of the source or markup file `path` as Shift-JIS text, converted from UTF-8
// when they are UTF-8 (as ReadTextFile does).
std::string SourceText(const std::string& bytes, const std::string& path);

// Splits a text into lines at CR LF, LF or CR; a final line break adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);

// Each line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace belno
