#pragma once
// Reading and writing registry values, creating the key path on the way.
// Results are Win32 error numbers (0 = success).
#include <cstdint>
#include <string>

#include "platform/registry/registry.h"

// Reads the value into a buffer of 1000 bytes: ERROR_MORE_DATA when it is
// longer, ERROR_FILE_NOT_FOUND when the key or the value is missing. On 0
// the text is the value's data up to its first NUL, whatever its type.
DWORD ReadRegString(std::string& text, HKEY root, const std::string& keyPath,
                    const std::string& valueName);

// Creates every level of the key path and writes the text as REG_SZ with
// its terminating NUL; the code of the open or the write.
DWORD WriteRegString(const std::string& text, HKEY root, const std::string& keyPath,
                     const std::string& valueName);

// As WriteRegString, writing a 4-byte REG_DWORD.
DWORD WriteRegDword(std::uint32_t value, HKEY root, const std::string& keyPath,
                    const std::string& valueName);

// Creates parentPath\childName (leading and trailing backslashes of the
// parent removed; childName alone when the parent is empty).
DWORD CreateRegKey(HKEY root, const std::string& parentPath, const std::string& childName);
