#pragma once
// The reader's folders beside its program file, and the path routines every
// other module uses. '/' is the separator; a '\' in a path is accepted as
// one too, and the paths these routines build use '/' throughout.
#include <string>

// Part after the last separator; the whole path when it has none.
std::string GetFileName(const std::string& path);
// As GetFileName, into name; returns the name's length.
int GetFileNamePart(const std::string& path, std::string& name);
// The file name without its extension: cut before its last dot when that
// dot is not the name's first character.
std::string GetFileBaseName(const std::string& path);
// Part before the last separator. The parent of a name directly below the
// root ("/a.txt") is "/"; a path without a separator comes back unchanged.
std::string GetParentDir(const std::string& path);
// first without its trailing separators, one separator, second without its
// leading separators. An empty first gives second unchanged; a first that
// is only separators (the root) keeps one.
std::string JoinPath(const std::string& first, const std::string& second);
// As above with the separator to insert given (the installer's form).
std::string JoinPath(const std::string& first, const std::string& second, char separator);

std::string GetExePath();
std::string GetExeFileName();
std::string GetExeDir();
std::string GetAppSystemDir();  // program folder + "/system"
std::string GetTempDir();       // program folder + "/temp"
std::string GetDownloadDir();   // program folder + "/download"
// program folder + "/system/" + program file name without extension + ".ini"
std::string GetIniPath();
// The INI path of another program: its folder + "/system/" + its file name
// with a three-letter extension (".exe") dropped + ".ini".
std::string GetIniPathFor(const std::string& programPath);
// There is no Windows system folder here: always the empty text.
std::string GetWindowsSystemDir();

namespace foundation {

inline bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

// The path with every '\' turned into '/'.
std::string NormalizeSeparators(const std::string& path);

}  // namespace foundation
