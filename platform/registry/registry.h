#pragma once
// The registry store shared by the reader and the installer: one file in a
// folder (BOOKSHELF_REGISTRY_DIR, else ${XDG_CONFIG_HOME:-$HOME/.config}/
// bookshelf/registry), read and replaced under an exclusive lock, so two
// processes writing at once lose nothing. Key and value names are compared
// ignoring ASCII case and keep the case they were created with; values keep
// their type and their exact bytes. Results are Win32 error numbers.
#include <cstdint>
#include <string>
#include <utility>

#include "platform/base/win32_errors.h"

struct HKEY__;
using HKEY = HKEY__*;
using LSTATUS = long;

extern HKEY const HKEY_CLASSES_ROOT;
extern HKEY const HKEY_CURRENT_USER;
extern HKEY const HKEY_LOCAL_MACHINE;
extern HKEY const HKEY_USERS;
extern HKEY const HKEY_CURRENT_CONFIG;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Key paths are levels separated by '\'; empty levels are skipped, so
// leading and trailing backslashes do not matter. An empty path names the
// key itself.

// Opens an existing key: ERROR_FILE_NOT_FOUND when a level is missing.
LSTATUS RegOpenKeyA(HKEY key, const std::string& subKey, HKEY* result);
// Opens the key, creating every missing level; disposition (optional) says
// which happened.
LSTATUS RegCreateKeyExA(HKEY key, const std::string& subKey, HKEY* result,
                        DWORD* disposition = nullptr);
// Reads a value. With data null, *size receives the value's size. When
// *size is smaller than the value, ERROR_MORE_DATA and *size the size
// needed; else the bytes are copied and *size is their count. type
// (optional) receives the value's type. A missing value gives
// ERROR_FILE_NOT_FOUND, a key deleted since it was opened ERROR_KEY_DELETED.
LSTATUS RegQueryValueExA(HKEY key, const std::string& valueName, DWORD* type, void* data,
                         DWORD* size);
// Sets a value to exactly the given bytes and type.
LSTATUS RegSetValueExA(HKEY key, const std::string& valueName, DWORD type, const void* data,
                       DWORD size);
// Deletes a key that has no sub-keys: ERROR_ACCESS_DENIED when it has some,
// ERROR_FILE_NOT_FOUND when it is missing, ERROR_INVALID_PARAMETER for a
// root.
LSTATUS RegDeleteKeyA(HKEY key, const std::string& subKey);
LSTATUS RegDeleteValueA(HKEY key, const std::string& valueName);
// Frees a handle from RegOpenKeyA or RegCreateKeyExA; the predefined roots
// are never freed.
LSTATUS RegCloseKey(HKEY key);

namespace platform {

// The folder of the store, as the environment names it now.
std::string RegistryStoreFolder();

// The root named "HKEY_CURRENT_USER" and so on (ignoring case), or null.
HKEY RegistryRootFromName(const std::string& name);

// Closes its key when it goes out of scope.
class UniqueHKey {
 public:
  UniqueHKey() = default;
  explicit UniqueHKey(HKEY key) : key_(key) {}
  UniqueHKey(const UniqueHKey&) = delete;
  UniqueHKey& operator=(const UniqueHKey&) = delete;
  UniqueHKey(UniqueHKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
  UniqueHKey& operator=(UniqueHKey&& other) noexcept {
    if (this != &other) reset(std::exchange(other.key_, nullptr));
    return *this;
  }
  ~UniqueHKey() { reset(); }

  HKEY get() const { return key_; }
  // For the out-parameter of RegOpenKeyA and RegCreateKeyExA.
  HKEY* out() {
    reset();
    return &key_;
  }
  void reset(HKEY key = nullptr) {
    if (key_ != nullptr) RegCloseKey(key_);
    key_ = key;
  }

 private:
  HKEY key_ = nullptr;
};

}  // namespace platform
