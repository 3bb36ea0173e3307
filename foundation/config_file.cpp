/*
 * Keeps global parameters persistent in an enciphered JSON array and applies that array at
 * start-up. A write first resolves the target path, remembering it for later empty paths, and sets
 * the in-memory parameter. Then, under one mutex, it loads the array, replaces or appends the
 * entry and writes a freshly enciphered image. Loading falls back to an empty array when the file
 * cannot be read or parsed, first keeping a backup of a non-empty damaged file. Applying sends
 * parameter entries to SetGlobalParameter and registry entries to the registry writers.
 */
#include "foundation/config_file.h"

#include <cjson/cJSON.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <strings.h>

#include "foundation/enciphered_file.h"
#include "foundation/global_parameters.h"
#include "foundation/paths.h"
#include "foundation/registry_values.h"
#include "platform/base/result_codes.h"
#include "platform/files/file_io.h"
#include "platform/sync/critical_section.h"
#include "platform/sync/thread_random.h"

namespace {

// The body keystream's addend: any value serves, it is stored in the header.
constexpr std::uint32_t kWriterAddend = 0x2B1D;

struct JsonDeleter {
  void operator()(cJSON* node) const { cJSON_Delete(node); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

struct JsonTextDeleter {
  void operator()(char* text) const { cJSON_free(text); }
};

// The path last named to SetConfigParameter, under its own lock.
CCriticalSection& PathLock() {
  static CCriticalSection lock;
  return lock;
}
std::string& RememberedPath() {
  static std::string path;
  return path;
}

// Serialises every read-modify-write of a configuration file.
std::mutex& WriterLock() {
  static std::mutex lock;
  return lock;
}

// A non-empty path replaces the remembered one. An empty path reuses it, falling back to
// GetConfigFilePath the first time. The path stays remembered even if the write that follows
// fails.
std::string ResolvePath(const std::string& path) {
  CSingleLock lock(PathLock());
  if (!path.empty()) {
    RememberedPath() = path;
  } else if (RememberedPath().empty()) {
    RememberedPath() = foundation::GetConfigFilePath();
  }
  return RememberedPath();
}

// The member's text when it is a JSON string.
const char* StringMember(const cJSON* object, const char* name) {
  const cJSON* item = cJSON_GetObjectItem(object, name);
  return cJSON_IsString(item) ? item->valuestring : nullptr;
}

bool IsType(const cJSON* entry, const char* type) {
  const char* t = StringMember(entry, "Type");
  return t != nullptr && ::strcasecmp(t, type) == 0;
}

void SetEntryValue(cJSON* root, const std::string& key, const std::string& value) {
  cJSON* entry = nullptr;
  cJSON_ArrayForEach(entry, root) {
    const char* entryKey = StringMember(entry, "Key");
    // Type matches ignoring case but Key matches exactly, so "Lang" and "LANG" are separate
    // entries; only the first match is changed.
    if (!IsType(entry, "SystemPara") || entryKey == nullptr || key != entryKey) continue;
    cJSON_DeleteItemFromObject(entry, "Value");
    cJSON_AddItemToObject(entry, "Value", cJSON_CreateString(value.c_str()));
    return;
  }
  // With no match, a new entry is appended at the end of the array.
  cJSON* created = cJSON_CreateObject();
  cJSON_AddItemToObject(created, "Type", cJSON_CreateString("SystemPara"));
  cJSON_AddItemToObject(created, "Key", cJSON_CreateString(key.c_str()));
  cJSON_AddItemToObject(created, "Value", cJSON_CreateString(value.c_str()));
  cJSON_AddItemToArray(root, created);
}

// Keeps the bytes of a damaged file beside it before it is replaced; a file
// that cannot even be read is moved aside whole.
void KeepDamagedCopy(const std::string& path) {
  const std::string backup = path + ".bak";
  std::string raw;
  // A readable but empty file leaves no backup. An unreadable one is renamed, so the write that
  // follows starts a new file.
  if (platform::ReadWholeFile(path, raw)) {
    if (!raw.empty()) platform::ReplaceFileContents(backup, raw, 0600);
    return;
  }
  ::rename(path.c_str(), backup.c_str());
}

// The configuration array as the file holds it; a new empty array when the
// file is missing or empty, or (after keeping a copy) damaged.
JsonPtr LoadConfigArray(const std::string& path) {
  std::string text;
  const int code = ReadEncipheredFile(text, path, 0);
  if (code == ef::kOk) {
    JsonPtr root(cJSON_Parse(text.c_str()));
    if (root && cJSON_IsArray(root.get())) return root;
  }
  // A missing or zero-length file counts as a first write, not as damage, so no backup is made.
  // Either way the returned array is empty, so the earlier entries of a damaged file survive only
  // in the backup.
  const bool nothingThere = !platform::PathExists(path) || platform::GetFileSize64(path) == 0;
  if (!nothingThere) KeepDamagedCopy(path);
  return JsonPtr(cJSON_CreateArray());
}

int WriteConfigArray(const std::string& path, const cJSON* root) {
  std::unique_ptr<char, JsonTextDeleter> printed(cJSON_Print(root));
  if (!printed) return rc::kFileUnwritable;
  auto key = FileCipherKey();
  const std::string plain(printed.get());
  // Each write gets a fresh 16-bit initial state and multiplier, both passed to EncipherBuffer
  // with the fixed addend. A missing key is passed as null with size 0.
  const std::uint32_t initialState = platform::ThreadRandom32() & 0xFFFF;
  const std::uint32_t multiplier = platform::ThreadRandom32() & 0xFFFF;
  std::string image;
  if (EncipherBuffer(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(), image,
                     key ? key->data() : nullptr, key ? key->size() : 0, initialState, multiplier,
                     kWriterAddend) != ef::kOk) {
    return rc::kFileUnwritable;
  }
  return foundation::WriteEncipheredImageFile(path, image) ? rc::kSuccess : rc::kFileUnwritable;
}

void ApplyRegEntry(const cJSON* entry) {
  const char* rootName = StringMember(entry, "Key");
  const char* path = StringMember(entry, "Path");
  const char* valueName = StringMember(entry, "ValueName");
  const char* value = StringMember(entry, "Value");
  const char* valueType = StringMember(entry, "ValueType");
  // If any of the five members is missing or not a string, or the root name is unknown, the entry
  // is skipped without error.
  if (!rootName || !path || !valueName || !value || !valueType) return;
  HKEY root = platform::RegistryRootFromName(rootName);
  if (root == nullptr) return;
  if (::strcasecmp(valueType, "string") == 0) {
    WriteRegString(value, root, path, valueName);
  } else {
    // Any other ValueType writes a DWORD from atol, so non-numeric text writes 0.
    WriteRegDword(static_cast<std::uint32_t>(std::atol(value)), root, path, valueName);
  }
}

}  // namespace

int SetConfigParameter(const std::string& path, const std::string& key, const std::string& value) {
  const std::string file = ResolvePath(path);
  // Set before the cipher check, so the in-memory parameter changes even when rc::kFileUnwritable
  // is returned.
  SetGlobalParameter(key, value);
  // Without the installed cipher the file could be neither read nor
  // written: it is left as it is.
  if (!foundation::CurrentFileCipherSettings()) return rc::kFileUnwritable;
  std::lock_guard writer(WriterLock());
  JsonPtr root = LoadConfigArray(file);
  SetEntryValue(root.get(), key, value);
  return WriteConfigArray(file, root.get());
}

namespace foundation {

std::string GetConfigFilePath() { return JoinPath(GetAppSystemDir(), "Config.EF"); }

bool ApplyConfigText(const std::string& text) {
  JsonPtr root(cJSON_Parse(text.c_str()));
  if (!root || !cJSON_IsArray(root.get())) return false;
  const cJSON* entry = nullptr;
  cJSON_ArrayForEach(entry, root.get()) {
    if (IsType(entry, "SystemPara")) {
      const char* key = StringMember(entry, "Key");
      const char* value = StringMember(entry, "Value");
      if (key != nullptr && value != nullptr) SetGlobalParameter(key, value);
    } else if (IsType(entry, "Reg")) {
      ApplyRegEntry(entry);
    }
  }
  return true;
}

int ApplyConfigFile(const std::string& path) {
  std::string text;
  const int code = ReadEncipheredFile(text, path, 0);
  // ApplyConfigText's result is ignored, so a deciphered text that is not an array still returns
  // the read's success code.
  if (code == ef::kOk) ApplyConfigText(text);
  return code;
}

void ForgetConfigPathForTest() {
  CSingleLock lock(PathLock());
  RememberedPath().clear();
}

}  // namespace foundation
