#pragma once
// Config.EF: the enciphered JSON array of "SystemPara" entries (global
// parameters that survive a restart) and "Reg" entries (registry values
// written at start-up), in the folder system beside the program.
#include <string>

// Sets the "SystemPara" entry of key in the configuration file (path, or
// when empty the path named last, or Config.EF in the folder system) and
// the global parameter. The whole read-modify-write of the file runs under
// one writer lock, so writers on several threads never drop each other's
// entries. A file that exists but cannot be deciphered or parsed, or whose
// root is not an array, is kept as "<path>.bak" before it is replaced. The
// file is replaced atomically and readable by its owner only. 0, or
// rc::kFileUnwritable when the file could not be written (the parameter is
// set all the same).
int SetConfigParameter(const std::string& path, const std::string& key, const std::string& value);

namespace foundation {

// GetAppSystemDir()/Config.EF
std::string GetConfigFilePath();

// Applies the entries of a Config.EF text in order: "SystemPara" entries
// with "Key" and "Value" go to SetGlobalParameter; "Reg" entries with
// "Key" (a root name), "Path", "ValueName", "Value" and "ValueType" are
// written with WriteRegString ("string", any case) or WriteRegDword (the
// decimal Value). Member names and "Type" match ignoring case; anything
// else is skipped. False when the text is not a JSON array.
bool ApplyConfigText(const std::string& text);

// Reads the file (no outer layer) and applies it; ReadEncipheredFile's
// result code (nothing is applied unless it is 0).
int ApplyConfigFile(const std::string& path);

// Forgets the remembered path, so the next empty path means Config.EF in
// the folder system again.
void ForgetConfigPathForTest();

}  // namespace foundation
