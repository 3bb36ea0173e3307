/*
 * Splits and joins paths on either separator and derives the program's folders from the program
 * file's path. GetExePath feeds GetExeDir and GetExeFileName, and the system, temp, download and
 * INI paths are joined onto that folder. Built paths pass through NormalizeSeparators, so any
 * backslash in them becomes '/'.
 */
#include "foundation/paths.h"

#include "platform/base/program_folder.h"

namespace foundation {

std::string NormalizeSeparators(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

}  // namespace foundation

namespace {

using foundation::IsPathSeparator;

// Index of the last separator, or npos. UTF-8 continuation bytes are never
// ASCII, so a byte-wise search cannot split a character.
std::size_t LastSeparator(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsPathSeparator(path[i - 1])) return i - 1;
  }
  return std::string::npos;
}

std::string CutExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  // A dot at index 0 is not taken as an extension: ".profile" stays whole, while "a.tar.gz"
  // becomes "a.tar".
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

}  // namespace

std::string GetFileName(const std::string& path) {
  const std::size_t sep = LastSeparator(path);
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

int GetFileNamePart(const std::string& path, std::string& name) {
  name = GetFileName(path);
  return static_cast<int>(name.size());
}

std::string GetFileBaseName(const std::string& path) { return CutExtension(GetFileName(path)); }

std::string GetParentDir(const std::string& path) {
  const std::size_t sep = LastSeparator(path);
  if (sep == std::string::npos) return path;
  if (sep == 0) return "/";
  return foundation::NormalizeSeparators(path.substr(0, sep));
}

std::string JoinPath(const std::string& first, const std::string& second, char separator) {
  if (first.empty()) return foundation::NormalizeSeparators(second);
  std::size_t end = first.size();
  while (end > 0 && IsPathSeparator(first[end - 1])) --end;
  std::size_t begin = 0;
  while (begin < second.size() && IsPathSeparator(second[begin])) ++begin;
  std::string out = foundation::NormalizeSeparators(first.substr(0, end));
  out.push_back(separator);
  out += foundation::NormalizeSeparators(second.substr(begin));
  return out;
}

std::string JoinPath(const std::string& first, const std::string& second) {
  return JoinPath(first, second, '/');
}

std::string GetExePath() { return platform::ProgramFilePath(); }

std::string GetExeFileName() { return GetFileName(GetExePath()); }

std::string GetExeDir() { return GetParentDir(GetExePath()); }

std::string GetAppSystemDir() { return JoinPath(GetExeDir(), "system"); }

std::string GetTempDir() { return JoinPath(GetExeDir(), "temp"); }

std::string GetDownloadDir() { return JoinPath(GetExeDir(), "download"); }

std::string GetIniPath() {
  // CutExtension drops any extension of the program name, so "reader.bin" gives "reader.ini" in
  // the system folder.
  return JoinPath(GetAppSystemDir(), CutExtension(GetExeFileName()) + ".ini");
}

std::string GetIniPathFor(const std::string& programPath) {
  std::string name = GetFileName(programPath);
  // Only a dot four characters from the end counts, and only when a name is left before it. So
  // "tool.exe" becomes "tool", while "tool.sh" and ".exe" stay whole.
  if (name.size() >= 5 && name[name.size() - 4] == '.') name.resize(name.size() - 4);
  return JoinPath(JoinPath(GetParentDir(programPath), "system"), name + ".ini");
}

std::string GetWindowsSystemDir() { return std::string(); }
