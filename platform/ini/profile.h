#pragma once
// INI files ("profiles"): the one reader and writer every INI key goes
// through. Section and key names are compared ignoring ASCII case and the
// first match wins; values are trimmed and lose one pair of enclosing
// quotes. Files that are not valid UTF-8 are read as CP936. A write keeps
// every other line and replaces the file atomically; a new file is created
// readable by its owner only.
#include <cstddef>
#include <string>

// The value of key in section, or defaultValue when either is missing. The
// result is cut to bufferSize - 1 bytes (at a character boundary), as a
// caller's buffer of bufferSize bytes would hold it; a bufferSize of 0
// gives the empty text.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, std::size_t bufferSize,
                                    const std::string& path);

// The decimal number at the start of the value (an optional sign, then
// digits), 0 when the value does not start with one; defaultValue when the
// key is missing.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& path);

// Sets key in section, adding the section or the key when missing. False
// with the last error set when the file cannot be written (its folder must
// exist), or with ERROR_INVALID_PARAMETER when a name or the value holds a
// line break, a section name holds ']' or a key name is empty, starts with
// '[' or ';' or holds '=': such texts would change other keys of the file.
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path);
