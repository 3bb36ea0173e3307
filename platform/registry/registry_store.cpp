/*
 * Implements the registry calls over one text file. Each call opens a StoreSession, which takes an
 * exclusive flock on a separate lock file and parses the whole store into a RegTree; calls that
 * change something write the whole tree back before the session ends and the lock is released. A
 * handle holds only a root index and a list of levels, and each call resolves it against the tree
 * just loaded, so a key removed by another process shows up as ERROR_KEY_DELETED. The five
 * predefined roots are static objects that RegCloseKey never frees.
 */
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/files/file_io.h"
#include "platform/registry/registry.h"

// A handle names a root and a path below it; the path is looked up again
// on every use, since another process may have changed the store.
struct HKEY__ {
  // root indexes g_roots and RegTree::roots; predefined marks the static roots so RegCloseKey
  // skips the delete.
  int root = 0;
  std::vector<std::string> path;
  bool predefined = false;
};

namespace {

constexpr int kRootCount = 5;
const char* const kRootNames[kRootCount] = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_CURRENT_CONFIG",
};
// The order matches kRootNames and the exported HKEY_* constants, so a root's index is the same
// everywhere.
HKEY__ g_roots[kRootCount] = {
    {0, {}, true}, {1, {}, true}, {2, {}, true}, {3, {}, true}, {4, {}, true},
};

constexpr char kStoreFile[] = "registry.dat";
constexpr char kLockFile[] = "registry.lock";
// The first line of the store must equal this exactly, or the whole file is treated as damaged.
constexpr char kMagicLine[] = "BOOKSHELF-REGISTRY 1";

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case folding is ASCII only: bytes above 0x7F must match exactly.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

struct RegValue {
  std::string name;
  DWORD type = REG_NONE;
  std::string data;
};

struct RegKey {
  std::string name;
  // Children and values keep insertion order, and lookups return the first name that matches.
  std::vector<RegKey> children;
  std::vector<RegValue> values;

  RegKey* Child(const std::string& childName) {
    for (RegKey& c : children) {
      if (SameName(c.name, childName)) return &c;
    }
    return nullptr;
  }
  RegValue* Value(const std::string& valueName) {
    for (RegValue& v : values) {
      if (SameName(v.name, valueName)) return &v;
    }
    return nullptr;
  }
};

struct RegTree {
  RegKey roots[kRootCount];
};

// Empty levels are dropped: "\A\\B\" gives {"A","B"} and "" gives no levels. The loop runs while
// start <= size so the level after the last backslash is kept: for "A\B" it pushes "A", moves
// start to 2, then finds no backslash and pushes "B".
std::vector<std::string> SplitKeyPath(const std::string& path) {
  std::vector<std::string> levels;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) levels.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return levels;
}

// ---- the store's text form -------------------------------------------------
// A magic line, then for every key "K root count :level...", followed by
// its values "V :name type hexdata". Names are prefixed with ':' (so the
// empty default-value name is a token too) and percent-encoded where they
// hold blanks, control bytes, '%' or '\'.

std::string EncodeName(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = ":";
  for (unsigned char c : name) {
    // Blanks and control bytes are escaped so the fields can be read back by whitespace splitting,
    // and '%' so escapes stay unambiguous: "a b" is written as ":a%20b".
    if (c <= 0x20 || c == 0x7F || c == '%' || c == '\\') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> DecodeHex(const std::string& hex) {
  // An odd number of digits cannot form whole bytes and rejects the field.
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

std::optional<std::string> DecodeName(const std::string& token) {
  if (token.empty() || token[0] != ':') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < token.size(); ++i) {
    if (token[i] != '%') {
      out += token[i];
      continue;
    }
    // Two hex digits must follow a '%': ":%4" is rejected.
    if (i + 2 >= token.size()) return std::nullopt;
    auto byte = DecodeHex(token.substr(i + 1, 2));
    if (!byte || byte->size() != 1) return std::nullopt;
    out += *byte;
    i += 2;
  }
  return out;
}

std::string EncodeHex(const std::string& data) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "x";  // keeps empty data a token
  for (unsigned char c : data) {
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  }
  return out;
}

// path is a scratch stack, pushed before each recursion and popped after, so every K line carries
// the full path from the root. A parent is written before its children, and a root itself is
// written with a count of 0.
void WriteKey(std::ostringstream& out, int root, std::vector<std::string>& path, const RegKey& key) {
  out << "K " << root << ' ' << path.size();
  for (const std::string& level : path) out << ' ' << EncodeName(level);
  out << '\n';
  for (const RegValue& v : key.values) {
    out << "V " << EncodeName(v.name) << ' ' << v.type << ' ' << EncodeHex(v.data) << '\n';
  }
  for (const RegKey& child : key.children) {
    path.push_back(child.name);
    WriteKey(out, root, path, child);
    path.pop_back();
  }
}

std::string SerializeTree(const RegTree& tree) {
  std::ostringstream out;
  out << kMagicLine << '\n';
  for (int r = 0; r < kRootCount; ++r) {
    std::vector<std::string> path;
    WriteKey(out, r, path, tree.roots[r]);
  }
  return out.str();
}

// Missing levels are appended in order. created is only ever set to true, never cleared, so the
// caller must start it at false. The pointer to back() is taken right after push_back, before that
// vector grows again.
RegKey& CreatePath(RegKey& root, const std::vector<std::string>& path, bool* created = nullptr) {
  RegKey* key = &root;
  for (const std::string& level : path) {
    RegKey* child = key->Child(level);
    if (child == nullptr) {
      key->children.push_back(RegKey{level, {}, {}});
      child = &key->children.back();
      if (created != nullptr) *created = true;
    }
    key = child;
  }
  return *key;
}

std::optional<RegTree> ParseTree(const std::string& text) {
  RegTree tree;
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kMagicLine) return std::nullopt;
  RegKey* current = nullptr;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string tag;
    fields >> tag;
    if (tag == "K") {
      int root = -1;
      std::size_t count = 0;
      // The root must be in range, and exactly count name tokens must follow.
      if (!(fields >> root >> count) || root < 0 || root >= kRootCount) return std::nullopt;
      std::vector<std::string> path;
      for (std::size_t i = 0; i < count; ++i) {
        std::string token;
        if (!(fields >> token)) return std::nullopt;
        auto name = DecodeName(token);
        // An empty level is rejected because SplitKeyPath could never address it.
        if (!name || name->empty()) return std::nullopt;
        path.push_back(*name);
      }
      // CreatePath lets a K line name a key that earlier lines already made; the following V lines
      // attach to it.
      current = &CreatePath(tree.roots[root], path);
    } else if (tag == "V") {
      std::string nameToken, hex;
      DWORD type = 0;
      if (current == nullptr || !(fields >> nameToken >> type >> hex)) return std::nullopt;
      auto name = DecodeName(nameToken);
      // The data field must start with the 'x' marker; the rest must be whole hex bytes.
      auto data = hex.empty() || hex[0] != 'x' ? std::nullopt : DecodeHex(hex.substr(1));
      if (!name || !data) return std::nullopt;
      current->values.push_back(RegValue{*name, type, *data});
    } else if (!tag.empty()) {
      return std::nullopt;
    }
  }
  return tree;
}

// ---- one locked session over the store --------------------------------------

std::string HomeFolder() {
  // HOME first, then the password database, then /tmp as the last resort.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return pw->pw_dir;
  }
  return "/tmp";
}

// Holds the store's lock from construction to destruction, with the tree as
// read when the lock was taken.
class StoreSession {
 public:
  StoreSession() {
    folder_ = platform::RegistryStoreFolder();
    std::error_code ec;
    // A failure here is not reported directly; it surfaces when the lock file cannot be opened.
    std::filesystem::create_directories(folder_, ec);
    lock_ = platform::OpenFile(folder_ + "/" + kLockFile, O_RDWR | O_CREAT, 0600);
    if (!lock_) {
      status_ = static_cast<LSTATUS>(GetLastError());
      return;
    }
    int rc;
    do {
      // A blocking exclusive lock: a second process waits until the first session ends, so the
      // read, the change and the save form one step.
      rc = ::flock(lock_.get(), LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      status_ = static_cast<LSTATUS>(platform::SetLastErrorFromErrno());
      return;
    }
    // The store is read only after the lock is held, so no other writer can change it between this
    // read and Save.
    Load();
  }

  LSTATUS status() const { return status_; }
  RegTree& tree() { return tree_; }

  LSTATUS Save() {
    // Only changing calls save; a session that only reads leaves the file untouched.
    if (!platform::ReplaceFileContents(StorePath(), SerializeTree(tree_), 0600)) {
      return static_cast<LSTATUS>(GetLastError());
    }
    return ERROR_SUCCESS;
  }

 private:
  std::string StorePath() const { return folder_ + "/" + kStoreFile; }

  void Load() {
    const std::string path = StorePath();
    // A missing store is an empty tree and not an error.
    if (!platform::PathExists(path)) return;
    std::string text;
    if (!platform::ReadWholeFile(path, text)) {
      status_ = static_cast<LSTATUS>(GetLastError());
      return;
    }
    if (std::optional<RegTree> parsed = ParseTree(text)) {
      tree_ = std::move(*parsed);
      return;
    }
    // A damaged store is set aside, never overwritten; work goes on from an
    // empty one.
    const std::string aside = path + ".damaged-" + std::to_string(std::time(nullptr));
    if (::rename(path.c_str(), aside.c_str()) != 0) {
      // When the rename fails the session reports the error, so no call saves over the damaged
      // file.
      status_ = static_cast<LSTATUS>(platform::SetLastErrorFromErrno());
    }
  }

  std::string folder_;
  platform::UniqueFd lock_;
  RegTree tree_;
  LSTATUS status_ = ERROR_SUCCESS;
};

// Both the static roots and heap handles pass; only the root index is checked.
bool IsValidHandle(HKEY key) { return key != nullptr && key->root >= 0 && key->root < kRootCount; }

// The key a handle names, or null when it is gone.
RegKey* FindPath(RegTree& tree, int root, const std::vector<std::string>& path) {
  RegKey* key = &tree.roots[root];
  for (const std::string& level : path) {
    key = key->Child(level);
    if (key == nullptr) return nullptr;
  }
  return key;
}

std::vector<std::string> Concat(const std::vector<std::string>& base, const std::string& subKey) {
  std::vector<std::string> full = base;
  for (std::string& level : SplitKeyPath(subKey)) full.push_back(std::move(level));
  return full;
}

// The handle is heap-allocated and freed by RegCloseKey.
HKEY NewHandle(int root, std::vector<std::string> path) {
  return new HKEY__{root, std::move(path), false};
}

}  // namespace

HKEY const HKEY_CLASSES_ROOT = &g_roots[0];
HKEY const HKEY_CURRENT_USER = &g_roots[1];
HKEY const HKEY_LOCAL_MACHINE = &g_roots[2];
HKEY const HKEY_USERS = &g_roots[3];
HKEY const HKEY_CURRENT_CONFIG = &g_roots[4];

LSTATUS RegOpenKeyA(HKEY key, const std::string& subKey, HKEY* result) {
  if (!IsValidHandle(key) || result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  StoreSession store;
  if (store.status() != ERROR_SUCCESS) return store.status();
  // The opening key's own path is checked first, so a key that is gone gives ERROR_KEY_DELETED
  // rather than ERROR_FILE_NOT_FOUND.
  if (FindPath(store.tree(), key->root, key->path) == nullptr) return ERROR_KEY_DELETED;
  std::vector<std::string> full = Concat(key->path, subKey);
  if (FindPath(store.tree(), key->root, full) == nullptr) return ERROR_FILE_NOT_FOUND;
  *result = NewHandle(key->root, std::move(full));
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExA(HKEY key, const std::string& subKey, HKEY* result, DWORD* disposition) {
  if (!IsValidHandle(key) || result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  StoreSession store;
  if (store.status() != ERROR_SUCCESS) return store.status();
  if (FindPath(store.tree(), key->root, key->path) == nullptr) return ERROR_KEY_DELETED;
  std::vector<std::string> full = Concat(key->path, subKey);
  bool created = false;
  // The file is saved only when a level was added, so opening an existing key does not rewrite the
  // store.
  CreatePath(store.tree().roots[key->root], full, &created);
  if (created) {
    if (LSTATUS saved = store.Save(); saved != ERROR_SUCCESS) return saved;
  }
  if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(key->root, std::move(full));
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, const std::string& valueName, DWORD* type, void* data,
                         DWORD* size) {
  if (!IsValidHandle(key) || (data != nullptr && size == nullptr)) return ERROR_INVALID_PARAMETER;
  StoreSession store;
  if (store.status() != ERROR_SUCCESS) return store.status();
  RegKey* found = FindPath(store.tree(), key->root, key->path);
  if (found == nullptr) return ERROR_KEY_DELETED;
  RegValue* value = found->Value(valueName);
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  if (type != nullptr) *type = value->type;
  const DWORD needed = static_cast<DWORD>(value->data.size());
  // With size null only the type is reported.
  if (size == nullptr) return ERROR_SUCCESS;
  // A 10-byte value read with *size 4 gives ERROR_MORE_DATA and *size 10; with data null the size
  // is reported without copying.
  if (data != nullptr && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (data != nullptr) std::memcpy(data, value->data.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, const std::string& valueName, DWORD type, const void* data,
                       DWORD size) {
  if (!IsValidHandle(key) || (data == nullptr && size != 0)) return ERROR_INVALID_PARAMETER;
  StoreSession store;
  if (store.status() != ERROR_SUCCESS) return store.status();
  RegKey* found = FindPath(store.tree(), key->root, key->path);
  if (found == nullptr) return ERROR_KEY_DELETED;
  std::string bytes(static_cast<const char*>(data), static_cast<const char*>(data) + size);
  // An existing value keeps the case of its name from when it was created; only its type and bytes
  // change.
  if (RegValue* value = found->Value(valueName)) {
    value->type = type;
    value->data = std::move(bytes);
  } else {
    found->values.push_back(RegValue{valueName, type, std::move(bytes)});
  }
  return store.Save();
}

LSTATUS RegDeleteKeyA(HKEY key, const std::string& subKey) {
  if (!IsValidHandle(key)) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> full = Concat(key->path, subKey);
  // A path with no levels names a root, which cannot be deleted.
  if (full.empty()) return ERROR_INVALID_PARAMETER;
  StoreSession store;
  if (store.status() != ERROR_SUCCESS) return store.status();
  const std::string leaf = full.back();
  full.pop_back();
  RegKey* parent = FindPath(store.tree(), key->root, full);
  RegKey* target = parent != nullptr ? parent->Child(leaf) : nullptr;
  if (target == nullptr) return ERROR_FILE_NOT_FOUND;
  if (!target->children.empty()) return ERROR_ACCESS_DENIED;
  // target points into parent->children, so its distance from data() is its index.
  parent->children.erase(parent->children.begin() + (target - parent->children.data()));
  return store.Save();
}

LSTATUS RegDeleteValueA(HKEY key, const std::string& valueName) {
  if (!IsValidHandle(key)) return ERROR_INVALID_PARAMETER;
  StoreSession store;
  if (store.status() != ERROR_SUCCESS) return store.status();
  RegKey* found = FindPath(store.tree(), key->root, key->path);
  if (found == nullptr) return ERROR_KEY_DELETED;
  const std::size_t before = found->values.size();
  // Every value whose name matches is removed, not just the first.
  std::erase_if(found->values, [&](const RegValue& v) { return SameName(v.name, valueName); });
  if (found->values.size() == before) return ERROR_FILE_NOT_FOUND;
  return store.Save();
}

LSTATUS RegCloseKey(HKEY key) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  if (!key->predefined) delete key;
  return ERROR_SUCCESS;
}

namespace platform {

std::string RegistryStoreFolder() {
  if (const char* dir = std::getenv("BOOKSHELF_REGISTRY_DIR"); dir != nullptr && *dir != '\0') {
    return dir;
  }
  std::string config;
  // XDG_CONFIG_HOME counts only when absolute; the override above is taken as long as it is not
  // empty.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    config = xdg;
  } else {
    config = HomeFolder() + "/.config";
  }
  return config + "/bookshelf/registry";
}

HKEY RegistryRootFromName(const std::string& name) {
  for (int r = 0; r < kRootCount; ++r) {
    // Returns a static root, which RegCloseKey does not free.
    if (SameName(name, kRootNames[r])) return &g_roots[r];
  }
  return nullptr;
}

}  // namespace platform
