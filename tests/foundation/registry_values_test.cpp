/*
 * Checks the registry helpers against a store kept under a sandbox folder, which is chosen through
 * the BOOKSHELF_REGISTRY_DIR variable that SandboxRegistry sets for its lifetime. Values are
 * written through WriteRegString, WriteRegDword and CreateRegKey. They are read back through
 * ReadRegString, or through raw RegOpenKeyA and RegQueryValueExA calls to see sizes, types and
 * bytes. The last test shows GetIEVersion reading from the same store.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/registry_values.h"
#include "foundation/system_info.h"
#include "tests/support/sandbox.h"

namespace {

// One per test, so each test starts with an empty store of its own.
class SandboxRegistry {
 public:
  // box_ is constructed before this body runs, so the sandbox exists before the variable points
  // into it, and the destructor unsets the variable before box_ is destroyed.
  SandboxRegistry() { ::setenv("BOOKSHELF_REGISTRY_DIR", box_.At("reg").c_str(), 1); }
  ~SandboxRegistry() { ::unsetenv("BOOKSHELF_REGISTRY_DIR"); }

 private:
  testsupport::Sandbox box_;
};

TEST(RegistryValues, WriteCreatesTheKeyPathAndReadsBack) {
  struct Case {
    const char* path;
    const char* value;
  };
  // Key paths are split at backslashes and missing levels are created, leading and trailing
  // backslashes are ignored, and writing an existing value replaces it.
  static const Case cases[] = {
      {"One", "a"},
      {"New\\Three\\Levels", "b"},
      {"\\Lead\\And\\Trail\\", "c"},
      {"Software\\Existing", "d"},
      {"Software\\Existing", "replaced"},
      {"Software\\Existing\\Deeper", ""},
      {"中文\\路径", "课本"},
  };
  SandboxRegistry reg;
  for (const auto& c : cases) {
    ASSERT_EQ(WriteRegString(c.value, HKEY_CURRENT_USER, c.path, "Value"), 0u) << c.path;
    std::string back = "stale";
    // The value is read as "value" after being written as "Value", so value names must match
    // regardless of case.
    ASSERT_EQ(ReadRegString(back, HKEY_CURRENT_USER, c.path, "value"), 0u) << c.path;
    EXPECT_EQ(back, c.value) << c.path;
  }
  platform::UniqueHKey key;
  ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Existing\\Deeper", key.out()), 0);
  DWORD size = 0;
  ASSERT_EQ(RegQueryValueExA(key.get(), "Value", nullptr, nullptr, &size), 0);
  EXPECT_EQ(size, 1u) << "an empty text is stored as its terminating NUL";
}

TEST(RegistryValues, ReadLimitIs1000BytesWithTheNul) {
  struct Case {
    std::size_t length;
    DWORD expected;
  };
  // 999 characters plus the NUL fill 1000 bytes and still read, while 1000 characters need 1001
  // bytes and give ERROR_MORE_DATA.
  static const Case cases[] = {{0, 0}, {998, 0}, {999, 0}, {1000, ERROR_MORE_DATA}, {5000, ERROR_MORE_DATA}};
  SandboxRegistry reg;
  for (const auto& c : cases) {
    const std::string value(c.length, 'v');
    ASSERT_EQ(WriteRegString(value, HKEY_LOCAL_MACHINE, "Limits", "s"), 0u);
    std::string back;
    EXPECT_EQ(ReadRegString(back, HKEY_LOCAL_MACHINE, "Limits", "s"), c.expected) << c.length;
    // On ERROR_MORE_DATA the contents of back are left unchecked.
    if (c.expected == 0) {
      EXPECT_EQ(back, value) << c.length;
    }
  }
}

TEST(RegistryValues, MissingKeysAndValues) {
  struct Case {
    const char* path;
    const char* name;
    DWORD expected;
  };
  // A missing key, a missing value and a missing subkey all report ERROR_FILE_NOT_FOUND.
  static const Case cases[] = {
      {"Nowhere", "v", ERROR_FILE_NOT_FOUND},
      {"Here", "absent", ERROR_FILE_NOT_FOUND},
      {"Here\\Below", "v", ERROR_FILE_NOT_FOUND},
      {"Here", "v", ERROR_SUCCESS},
  };
  SandboxRegistry reg;
  ASSERT_EQ(WriteRegString("x", HKEY_CURRENT_USER, "Here", "v"), 0u);
  for (const auto& c : cases) {
    std::string back;
    EXPECT_EQ(ReadRegString(back, HKEY_CURRENT_USER, c.path, c.name), c.expected) << c.path << " " << c.name;
  }
}

TEST(RegistryValues, DwordsAreFourLittleEndianBytes) {
  static const std::uint32_t cases[] = {0, 1, 0x12345678, 0xFFFFFFFF};
  SandboxRegistry reg;
  for (std::uint32_t v : cases) {
    ASSERT_EQ(WriteRegDword(v, HKEY_CURRENT_USER, "Dw\\Ord", "n"), 0u);
    platform::UniqueHKey key;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Dw\\Ord", key.out()), 0);
    unsigned char bytes[8] = {};
    DWORD size = sizeof bytes;
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExA(key.get(), "n", &type, bytes, &size), 0);
    EXPECT_EQ(type, REG_DWORD);
    ASSERT_EQ(size, 4u);
    // Rebuilds the value with byte 0 as the lowest, and the cast on the top byte keeps that shift
    // out of signed int.
    const std::uint32_t back = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                               (static_cast<std::uint32_t>(bytes[3]) << 24);
    EXPECT_EQ(back, v);
  }
}

TEST(RegistryValues, ReadStopsAtTheFirstNulWhateverTheType) {
  SandboxRegistry reg;
  // Stored little-endian, this is the bytes 0x41 0x42 0x43 0x00, so reading it as text stops at
  // the zero byte and gives "ABC".
  ASSERT_EQ(WriteRegDword(0x00434241, HKEY_CURRENT_USER, "T", "d"), 0u);
  std::string back;
  ASSERT_EQ(ReadRegString(back, HKEY_CURRENT_USER, "T", "d"), 0u);
  EXPECT_EQ(back, "ABC");
}

TEST(RegistryValues, CreateRegKeyJoinsParentAndChild) {
  struct Case {
    const char* parent;
    const char* child;
    const char* created;
  };
  // An empty parent creates the child at the top level, and the parent's outer backslashes are
  // dropped before joining.
  static const Case cases[] = {
      {"", "Solo", "Solo"},
      {"\\Par\\", "Kid", "Par\\Kid"},
      {"A\\B", "C", "A\\B\\C"},
  };
  SandboxRegistry reg;
  for (const auto& c : cases) {
    EXPECT_EQ(CreateRegKey(HKEY_CURRENT_USER, c.parent, c.child), 0u) << c.created;
    platform::UniqueHKey key;
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, c.created, key.out()), 0) << c.created;
  }
}

TEST(RegistryValues, IEVersionComesFromTheStoreOrDefaultsTo11) {
  SandboxRegistry reg;
  // With no key, and then with a key that has no Version value, the default "11.0" is returned.
  EXPECT_EQ(GetIEVersion(), "11.0");
  ASSERT_EQ(CreateRegKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft", "Internet Explorer"), 0u);
  EXPECT_EQ(GetIEVersion(), "11.0");
  ASSERT_EQ(WriteRegString("9.11.9600.0", HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer",
                           "Version"),
            0u);
  EXPECT_EQ(GetIEVersion(), "9.11.9600.0");
  ASSERT_EQ(WriteRegString(std::string(300, '9'), HKEY_LOCAL_MACHINE,
                           "SOFTWARE\\Microsoft\\Internet Explorer", "Version"),
            0u);
  // A 300-character version is well within ReadRegString's 1000-byte limit, yet GetIEVersion
  // returns empty for it.
  EXPECT_EQ(GetIEVersion(), "");
}

}  // namespace
