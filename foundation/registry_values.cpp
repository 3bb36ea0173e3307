/*
 * Reads and writes string and DWORD registry values, returning the registry status code, so
 * ERROR_SUCCESS means success. Every write first creates each level of its key path through
 * CreateRegKey, then opens the key and sets the value. Reads open the key and copy at most the
 * 1000 bytes of the read buffer.
 */
#include "foundation/registry_values.h"

#include <cstring>
#include <vector>

#include "foundation/string_lists.h"

namespace {

constexpr DWORD kReadBufferSize = 1000;

std::string TrimBackslashes(const std::string& path) {
  // Strips leading and trailing backslashes only: "\a\b\" becomes "a\b". A path of nothing but
  // backslashes becomes empty, so the child is created directly under root.
  std::size_t first = path.find_first_not_of('\\');
  if (first == std::string::npos) return std::string();
  std::size_t last = path.find_last_not_of('\\');
  return path.substr(first, last - first + 1);
}

// Creates each level of the path in turn; the results are not checked, the
// open that follows reports what went wrong.
void CreateKeyPath(HKEY root, const std::string& keyPath) {
  std::vector<std::string> levels;
  SplitString(levels, "\\", keyPath, true);
  std::string parent;
  // The parent grows by one level per pass, so "a\b\c" creates a under the root, then b under "a",
  // then c under "a\b".
  for (const std::string& level : levels) {
    CreateRegKey(root, parent, level);
    parent = parent.empty() ? level : parent + "\\" + level;
  }
}

DWORD WriteValue(HKEY root, const std::string& keyPath, const std::string& valueName, DWORD type,
                 const void* data, DWORD size) {
  CreateKeyPath(root, keyPath);
  platform::UniqueHKey key;
  if (LSTATUS rc = RegOpenKeyA(root, keyPath, key.out()); rc != ERROR_SUCCESS) {
    return static_cast<DWORD>(rc);
  }
  return static_cast<DWORD>(RegSetValueExA(key.get(), valueName, type, data, size));
}

}  // namespace

DWORD ReadRegString(std::string& text, HKEY root, const std::string& keyPath,
                    const std::string& valueName) {
  platform::UniqueHKey key;
  if (LSTATUS rc = RegOpenKeyA(root, keyPath, key.out()); rc != ERROR_SUCCESS) {
    return static_cast<DWORD>(rc);
  }
  char buffer[kReadBufferSize];
  DWORD size = kReadBufferSize;
  DWORD type = 0;
  if (LSTATUS rc = RegQueryValueExA(key.get(), valueName, &type, buffer, &size); rc != ERROR_SUCCESS) {
    return static_cast<DWORD>(rc);
  }
  // The copy stops at the first NUL within the returned bytes, so the stored terminator is not
  // kept; text is left unchanged on any failure.
  text.assign(buffer, ::strnlen(buffer, size));
  return ERROR_SUCCESS;
}

DWORD WriteRegString(const std::string& text, HKEY root, const std::string& keyPath,
                     const std::string& valueName) {
  // The size counts the terminating NUL, so the stored REG_SZ data keeps its terminator.
  return WriteValue(root, keyPath, valueName, REG_SZ, text.c_str(),
                    static_cast<DWORD>(text.size() + 1));
}

DWORD WriteRegDword(std::uint32_t value, HKEY root, const std::string& keyPath,
                    const std::string& valueName) {
  unsigned char bytes[4];
  std::memcpy(bytes, &value, sizeof bytes);  // little-endian, as REG_DWORD is stored
  return WriteValue(root, keyPath, valueName, REG_DWORD, bytes, sizeof bytes);
}

DWORD CreateRegKey(HKEY root, const std::string& parentPath, const std::string& childName) {
  const std::string parent = TrimBackslashes(parentPath);
  const std::string path = parent.empty() ? childName : parent + "\\" + childName;
  platform::UniqueHKey created;
  return static_cast<DWORD>(RegCreateKeyExA(root, path, created.out()));
}
