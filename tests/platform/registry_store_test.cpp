/*
 * Tests the file-backed store behind the Reg*A calls. It covers names matched without case but
 * stored with their spelling, values kept with exact type and bytes, query size reporting, create
 * dispositions, and deletion rules. It also covers root-name lookup, a damaged store, file
 * permissions, and writers in separate processes. SandboxRegistry redirects the store through an
 * environment variable for one test, and the data lives in reg/registry.dat under the sandbox. A
 * UniqueHKey's out() is passed wherever a call returns a new key handle.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "tests/support/sandbox.h"

namespace {

// Points the registry store at a sandbox folder for one test.
class SandboxRegistry {
 public:
  // The variable is set on construction and cleared on destruction, so each test works in its own
  // new sandbox folder.
  SandboxRegistry() { ::setenv("BOOKSHELF_REGISTRY_DIR", box_.At("reg").c_str(), 1); }
  ~SandboxRegistry() { ::unsetenv("BOOKSHELF_REGISTRY_DIR"); }
  const testsupport::Sandbox& box() const { return box_; }

 private:
  testsupport::Sandbox box_;
};

// Creates or opens the key path and writes s as REG_SZ. The size is s.size() + 1 so the
// terminating NUL is stored too. Returns the first status that is not success.
LSTATUS SetString(HKEY root, const std::string& path, const std::string& name, const std::string& s) {
  platform::UniqueHKey key;
  if (LSTATUS rc = RegCreateKeyExA(root, path, key.out()); rc != ERROR_SUCCESS) return rc;
  return RegSetValueExA(key.get(), name, REG_SZ, s.c_str(), static_cast<DWORD>(s.size() + 1));
}

// Reads a value in two calls: first with no buffer to learn the size, then into a string of that
// size, so the result includes any trailing NUL. When type is given, it receives the stored type.
LSTATUS GetBytes(HKEY root, const std::string& path, const std::string& name, std::string& out,
                 DWORD* type = nullptr) {
  platform::UniqueHKey key;
  if (LSTATUS rc = RegOpenKeyA(root, path, key.out()); rc != ERROR_SUCCESS) return rc;
  DWORD size = 0;
  if (LSTATUS rc = RegQueryValueExA(key.get(), name, type, nullptr, &size); rc != ERROR_SUCCESS) {
    return rc;
  }
  out.assign(size, '\0');
  return RegQueryValueExA(key.get(), name, type, out.data(), &size);
}

TEST(RegistryStore, NamesAreCaseInsensitiveAndKeepTheirCase) {
  SandboxRegistry reg;
  // Non-ASCII text checks that values round-trip as plain bytes.
  ASSERT_EQ(SetString(HKEY_CURRENT_USER, "Software\\Bookshelf", "InstallPath", "/opt/书架"), 0);
  struct Case {
    const char* path;
    const char* name;
  };
  // Lookups ignore case, and leading, trailing and doubled backslashes in the path do not matter.
  static const Case cases[] = {
      {"Software\\Bookshelf", "InstallPath"},
      {"SOFTWARE\\BOOKSHELF", "installpath"},
      {"\\software\\\\bookshelf\\", "INSTALLPATH"},
  };
  for (const auto& c : cases) {
    std::string value;
    DWORD type = 0;
    ASSERT_EQ(GetBytes(HKEY_CURRENT_USER, c.path, c.name, value, &type), 0) << c.path;
    // The NUL stored by SetString comes back as part of the bytes.
    EXPECT_EQ(value, std::string("/opt/书架") + '\0') << c.path;
    EXPECT_EQ(type, REG_SZ);
  }
  std::string value;
  EXPECT_EQ(GetBytes(HKEY_LOCAL_MACHINE, "Software\\Bookshelf", "InstallPath", value),
            static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND))
      << "roots are separate";
  // The stored names keep the spelling they were created with.
  std::string text = reg.box().ReadFile("reg/registry.dat");
  // In the file each stored name is prefixed with ':' and keeps the case it was created with,
  // whatever case later lookups use.
  EXPECT_NE(text.find(":Software :Bookshelf"), std::string::npos) << text;
  EXPECT_NE(text.find(":InstallPath"), std::string::npos) << text;
}

TEST(RegistryStore, ValuesKeepTypeAndExactBytes) {
  SandboxRegistry reg;
  struct Case {
    const char* name;
    DWORD type;
    std::string bytes;
  };
  // The bytes include NUL, newline, CR, space, percent and backslash, which a text store has to
  // keep exact. The list also has an empty value, an empty name and a name with spaces and a
  // backslash.
  const Case cases[] = {
      {"", REG_SZ, std::string("default\0", 8)},
      {"bin", REG_BINARY, std::string("\0\x01\xff\n\r %\\", 9)},
      {"dword", REG_DWORD, std::string("\x78\x56\x34\x12", 4)},
      {"empty", REG_BINARY, std::string()},
      {"name with spaces\\and backslash%", REG_SZ, std::string("x\0", 2)},
  };
  platform::UniqueHKey key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "K", key.out()), 0);
  for (const auto& c : cases) {
    ASSERT_EQ(RegSetValueExA(key.get(), c.name, c.type, c.bytes.data(),
                             static_cast<DWORD>(c.bytes.size())),
              0)
        << c.name;
  }
  for (const auto& c : cases) {
    std::string back;
    DWORD type = 99;
    // The key is opened again by the lower-case path "k". type starts at 99, so a missed update
    // would show.
    ASSERT_EQ(GetBytes(HKEY_CURRENT_USER, "k", c.name, back, &type), 0) << c.name;
    EXPECT_EQ(back, c.bytes) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
  }
}

TEST(RegistryStore, QueryReportsSizesAndMissingThings) {
  SandboxRegistry reg;
  ASSERT_EQ(SetString(HKEY_CURRENT_USER, "A\\B", "v", "12345"), 0);  // 6 bytes with the NUL
  platform::UniqueHKey key;
  ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "A\\B", key.out()), 0);
  struct Case {
    DWORD capacity;
    LSTATUS expected;
    DWORD sizeAfter;
  };
  // The stored size is 6. A capacity of 6 or more succeeds, while 5 or 0 gives ERROR_MORE_DATA. In
  // every case size comes back as 6.
  static const Case cases[] = {{6, 0, 6}, {100, 0, 6}, {5, ERROR_MORE_DATA, 6}, {0, ERROR_MORE_DATA, 6}};
  for (const auto& c : cases) {
    char buf[100];
    DWORD size = c.capacity;
    EXPECT_EQ(RegQueryValueExA(key.get(), "v", nullptr, buf, &size), c.expected) << c.capacity;
    EXPECT_EQ(size, c.sizeAfter) << c.capacity;
  }
  DWORD size = 10;
  char buf[10];
  EXPECT_EQ(RegQueryValueExA(key.get(), "missing", nullptr, buf, &size),
            static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  platform::UniqueHKey other;
  EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "A\\C", other.out()),
            static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  // A failed open leaves the handle null.
  EXPECT_EQ(other.get(), nullptr);
}

TEST(RegistryStore, CreateReportsNewOrExisting) {
  SandboxRegistry reg;
  DWORD disposition = 0;
  platform::UniqueHKey key;
  // Missing intermediate keys on the path are created in the same call.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "One\\Two\\Three", key.out(), &disposition), 0);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // The same path in another case opens the existing key, and key now refers to One\Two.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "one\\TWO", key.out(), &disposition), 0);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  platform::UniqueHKey sub;
  // The path is relative to the open key: three already exists under Two and Four does not, so the
  // disposition reports a new key.
  ASSERT_EQ(RegCreateKeyExA(key.get(), "three\\Four", sub.out(), &disposition), 0);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // Reuses sub to open the full path from the root, which must find Four.
  EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "One\\Two\\Three\\Four", sub.out()), 0);
}

TEST(RegistryStore, DeleteRefusesKeysWithSubKeys) {
  SandboxRegistry reg;
  platform::UniqueHKey key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "P\\Q", key.out()), 0);
  ASSERT_EQ(SetString(HKEY_CURRENT_USER, "P", "v", "x"), 0);
  struct Case {
    const char* path;
    LSTATUS expected;
  };
  // Runs in order. P is refused while it has subkey Q, a missing path gives not-found, and an
  // empty path is invalid. q is matched without case and deleted once. After that P has no subkeys
  // and is deleted along with its value.
  static const Case cases[] = {
      {"P", ERROR_ACCESS_DENIED}, {"P\\missing", ERROR_FILE_NOT_FOUND}, {"", ERROR_INVALID_PARAMETER},
      {"p\\q", ERROR_SUCCESS},    {"P\\Q", ERROR_FILE_NOT_FOUND},       {"P", ERROR_SUCCESS},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, c.path), c.expected) << c.path;
  }
  std::string value;
  EXPECT_EQ(GetBytes(HKEY_CURRENT_USER, "P", "v", value), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  // A handle to a key deleted since it was opened.
  char buf[4];
  DWORD size = sizeof buf;
  // key still refers to P\Q, which was deleted above, so a query through it reports
  // ERROR_KEY_DELETED rather than not-found.
  EXPECT_EQ(RegQueryValueExA(key.get(), "v", nullptr, buf, &size),
            static_cast<LSTATUS>(ERROR_KEY_DELETED));
}

TEST(RegistryStore, DeleteValue) {
  SandboxRegistry reg;
  ASSERT_EQ(SetString(HKEY_CURRENT_USER, "D", "Gone", "x"), 0);
  platform::UniqueHKey key;
  ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "D", key.out()), 0);
  // Deleting also matches value names without case, and a second delete finds nothing.
  EXPECT_EQ(RegDeleteValueA(key.get(), "gone"), 0);
  EXPECT_EQ(RegDeleteValueA(key.get(), "gone"), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
}

TEST(RegistryStore, RootNames) {
  struct Case {
    const char* name;
    HKEY expected;
  };
  // Only full root names are accepted, in any case. The abbreviation HKLM and the empty string
  // give null.
  const Case cases[] = {
      {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {"hkey_classes_root", HKEY_CLASSES_ROOT},
      {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG}, {"Hkey_Current_User", HKEY_CURRENT_USER},
      {"HKEY_USERS", HKEY_USERS},                  {"HKLM", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::RegistryRootFromName(c.name), c.expected) << c.name;
}

TEST(RegistryStore, DamagedStoreIsSetAsideNotOverwritten) {
  SandboxRegistry reg;
  // A file that does not parse as a store is kept under a name starting with
  // registry.dat.damaged-, with its content unchanged, and the write then goes to a new store.
  reg.box().WriteFile("reg/registry.dat", "not a registry\n");
  ASSERT_EQ(SetString(HKEY_CURRENT_USER, "K", "v", "x"), 0);
  std::string value;
  EXPECT_EQ(GetBytes(HKEY_CURRENT_USER, "K", "v", value), 0);
  int asideCount = 0;
  for (const auto& entry : std::filesystem::directory_iterator(reg.box().At("reg"))) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("registry.dat.damaged-", 0) == 0) {
      ++asideCount;
      EXPECT_EQ(reg.box().ReadFile("reg/" + name), "not a registry\n");
    }
  }
  // One damaged file leads to exactly one set-aside copy.
  EXPECT_EQ(asideCount, 1);
}

TEST(RegistryStore, StoreIsReadableByItsOwnerOnly) {
  SandboxRegistry reg;
  ASSERT_EQ(SetString(HKEY_CURRENT_USER, "K", "v", "x"), 0);
  struct stat st {};
  ASSERT_EQ(::stat(reg.box().At("reg/registry.dat").c_str(), &st), 0);
  // 0600 means the store file is readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(RegistryStore, TwoProcessesWritingAtOnceLoseNothing) {
  SandboxRegistry reg;
  constexpr int kWriters = 2;
  constexpr int kValues = 40;
  std::vector<pid_t> children;
  // Two forked writers each add 40 values to one shared key and create 40 subkeys of their own.
  // This covers both concurrent updates to one key and concurrent key creation in the same file.
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      for (int i = 0; i < kValues; ++i) {
        const std::string n = std::to_string(w) + "_" + std::to_string(i);
        // Failures are counted rather than asserted, because gtest assertions in a forked child
        // are not reported by the parent; the exit status carries the result.
        failures += SetString(HKEY_CURRENT_USER, "Shared", "v" + n, n) != 0;
        failures += SetString(HKEY_CURRENT_USER, "Shared\\Own" + n, "x", n) != 0;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kValues; ++i) {
      const std::string n = std::to_string(w) + "_" + std::to_string(i);
      std::string value;
      EXPECT_EQ(GetBytes(HKEY_CURRENT_USER, "Shared", "v" + n, value), 0) << n;
      // Each value must come back as its own tag followed by the stored NUL.
      EXPECT_EQ(value, n + '\0');
      // Each writer's own subkey must exist as well.
      EXPECT_EQ(GetBytes(HKEY_CURRENT_USER, "Shared\\Own" + n, "x", value), 0) << n;
    }
  }
}

}  // namespace
