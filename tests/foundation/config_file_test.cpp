/*
 * Tests SetConfigParameter and ApplyConfigText/ApplyConfigFile. SetConfigParameter keeps key-value
 * entries in an enciphered JSON array and also puts each value into the global parameter store.
 * The two apply functions turn such an array back into global parameters and registry values. The
 * fixture installs the test cipher, points the program path and BOOKSHELF_REGISTRY_DIR into a
 * sandbox, and clears the remembered config path; TearDown undoes each of these so the next test
 * starts the same way. ReadEntries deciphers a file and flattens each element into an Entry, so
 * tests can check member order as well as values.
 */
#include <sys/stat.h>
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/config_file.h"
#include "foundation/enciphered_file.h"
#include "foundation/global_parameters.h"
#include "foundation/registry_values.h"
#include "platform/base/program_folder.h"
#include "platform/base/result_codes.h"
#include "platform/files/file_io.h"
#include "tests/support/sandbox.h"
#include "tests/support/test_cipher.h"

namespace {


class ConfigFileTest : public ::testing::Test {
 protected:
  // The cipher comes first, because every write below enciphers. A program file at prog/bookshelf
  // puts its system folder at prog/system.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(foundation::InstallFileCipher(testsupport::TestCipherSettings(), error)) << error;
    platform::SetProgramFilePathForTest(box_.At("prog/bookshelf"));
    ::setenv("BOOKSHELF_REGISTRY_DIR", box_.At("reg").c_str(), 1);
    // Drops any config path a previous test left remembered, so an empty path resolves afresh.
    foundation::ForgetConfigPathForTest();
    path_ = box_.At("Config.EF");
  }
  // Undoes each SetUp step, freeing the cipher key last.
  void TearDown() override {
    foundation::ForgetConfigPathForTest();
    ::unsetenv("BOOKSHELF_REGISTRY_DIR");
    platform::SetProgramFilePathForTest("");
    foundation::FreeFileCipherKey();
  }

  struct Entry {
    std::string type, key, value, members;
  };

  // The entries of a configuration file in order; members lists each
  // entry's member names joined by ','.
  std::vector<Entry> ReadEntries(const std::string& path) {
    std::string text;
    // A result of 0 means the file deciphered; the plain JSON text is then parsed.
    EXPECT_EQ(ReadEncipheredFile(text, path, 0), 0);
    cJSON* root = cJSON_Parse(text.c_str());
    std::vector<Entry> entries;
    EXPECT_TRUE(cJSON_IsArray(root)) << text;
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, root) {
      Entry entry;
      const cJSON* m = nullptr;
      cJSON_ArrayForEach(m, e) {
        // Member names are joined with ',' in file order, for example "Type,Key,Value".
        entry.members += (entry.members.empty() ? "" : ",") + std::string(m->string);
      }
      // cJSON_GetObjectItem ignores case, so an entry written with lowercase type/key/value still
      // fills these fields.
      auto get = [&](const char* n) {
        const cJSON* item = cJSON_GetObjectItem(e, n);
        return cJSON_IsString(item) ? std::string(item->valuestring) : std::string("<none>");
      };
      entry.type = get("Type");
      entry.key = get("Key");
      entry.value = get("Value");
      entries.push_back(entry);
    }
    cJSON_Delete(root);
    return entries;
  }

  testsupport::Sandbox box_;
  std::string path_;
};

TEST_F(ConfigFileTest, MissingFileIsCreatedWithOneEntryForItsOwnerOnly) {
  // A result of 0 means success; the missing file is created holding this single entry.
  EXPECT_EQ(SetConfigParameter(path_, "uid", "u-100"), 0);
  auto entries = ReadEntries(path_);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].members, "Type,Key,Value");
  EXPECT_EQ(entries[0].type, "SystemPara");
  EXPECT_EQ(entries[0].key, "uid");
  EXPECT_EQ(entries[0].value, "u-100");
  EXPECT_EQ(GetGlobalParameter("UID"), "u-100");
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  // Only the owner may read or write the file (mode 0600).
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string raw = box_.ReadFile("Config.EF");
  // The value must not appear in the raw bytes of the file.
  EXPECT_EQ(raw.find("u-100"), std::string::npos) << "the file is enciphered";
}

TEST_F(ConfigFileTest, ExistingEntryIsUpdatedInPlaceAndNewKeysAppended) {
  // A file of plain JSON starting with two spaces is read as existing entries. They are a
  // SystemPara with an extra member, a registry entry, an entry with lowercase member names, and
  // one without a Type.
  box_.WriteFile("Config.EF",
                 "  [{\"Type\":\"SystemPara\",\"Key\":\"a\",\"Value\":\"1\",\"Extra\":\"x\"},"
                 "{\"Type\":\"Reg\",\"Key\":\"HKEY_CURRENT_USER\",\"Path\":\"P\",\"ValueName\":\"n\","
                 "\"Value\":\"v\",\"ValueType\":\"string\"},"
                 "{\"type\":\"systempara\",\"key\":\"b\",\"value\":\"2\"},"
                 "{\"Key\":\"no type\"}]");
  struct Step {
    const char* key;
    const char* value;
  };
  // a and b update entries 0 and 2. c is new and A differs from a in case, so both are appended.
  static const Step steps[] = {{"a", "10"}, {"b", "20"}, {"c", "30"}, {"A", "upper"}};
  for (const auto& s : steps) ASSERT_EQ(SetConfigParameter(path_, s.key, s.value), 0) << s.key;

  auto entries = ReadEntries(path_);
  // Four existing entries plus c and A make 6. The Reg entry and the typeless entry are kept
  // unchanged.
  ASSERT_EQ(entries.size(), 6u);
  // Updating removes the old value member and appends Value at the end. Extra therefore moves
  // ahead of it, and the lowercase value becomes Value.
  EXPECT_EQ(entries[0].members, "Type,Key,Extra,Value");
  EXPECT_EQ(entries[0].value, "10");
  EXPECT_EQ(entries[1].type, "Reg");
  EXPECT_EQ(entries[1].value, "v");
  EXPECT_EQ(entries[2].members, "type,key,Value");
  EXPECT_EQ(entries[2].value, "20");
  EXPECT_EQ(entries[3].members, "Key");
  EXPECT_EQ(entries[4].key, "c");
  EXPECT_EQ(entries[5].key, "A");
  EXPECT_EQ(entries[5].value, "upper");
  EXPECT_EQ(entries[0].value, "10") << "keys differing in case are separate entries";
  EXPECT_EQ(GetGlobalParameter("a"), "upper") << "but one parameter in the store";
  EXPECT_NE(box_.ReadFile("Config.EF").substr(0, 2), "  ") << "written enciphered";
  // A file that parsed needs no backup.
  EXPECT_FALSE(platform::PathExists(path_ + ".bak"));
}

TEST_F(ConfigFileTest, DamagedFilesAreKeptAsBakBeforeTheyAreReplaced) {
  struct Case {
    const char* name;
    std::string contents;
  };
  // Four files that yield no usable array: text that is not JSON, an object root, three bytes the
  // cipher cannot read, and 64 bytes of 0x7f.
  const Case cases[] = {
      {"not JSON", "  this is not json"},
      {"object root", "  {\"Type\":\"SystemPara\",\"Key\":\"k\",\"Value\":\"v\"}"},
      {"undecipherable", std::string("\x01\x02\x03", 3)},
      {"garbage image", std::string(64, '\x7f')},
  };
  for (const auto& c : cases) {
    box_.WriteFile("Config.EF", c.contents);
    ::unlink((path_ + ".bak").c_str());
    EXPECT_EQ(SetConfigParameter(path_, "fresh", "1"), 0) << c.name;
    // The backup holds the damaged bytes unchanged, and the new file keeps only the fresh key.
    EXPECT_EQ(box_.ReadFile("Config.EF.bak"), c.contents) << c.name;
    auto entries = ReadEntries(path_);
    ASSERT_EQ(entries.size(), 1u) << c.name;
    EXPECT_EQ(entries[0].key, "fresh") << c.name;
  }
}

TEST_F(ConfigFileTest, EmptyFileNeedsNoBackup) {
  // An empty file is treated like a missing one: no backup, one new entry.
  box_.WriteFile("Config.EF", "");
  EXPECT_EQ(SetConfigParameter(path_, "k", "v"), 0);
  EXPECT_FALSE(platform::PathExists(path_ + ".bak"));
  EXPECT_EQ(ReadEntries(path_).size(), 1u);
}

// 8 × 20 = 160 distinct keys are written to one file at once. Concurrent calls must not overwrite
// each other's additions.
TEST_F(ConfigFileTest, EightThreadsWriting160KeysKeepAll) {
  constexpr int kThreads = 8;
  constexpr int kKeysEach = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int k = 0; k < kKeysEach; ++k) {
        const std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
        // Return codes are not checked here; the file contents below are.
        SetConfigParameter(path_, key, key + "-value");
      }
    });
  }
  for (auto& th : threads) th.join();
  auto entries = ReadEntries(path_);
  // Exactly 160 entries, each with the value matching its key and no key twice.
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kThreads * kKeysEach));
  std::set<std::string> keys;
  for (const auto& e : entries) {
    EXPECT_EQ(e.value, e.key + "-value");
    keys.insert(e.key);
  }
  EXPECT_EQ(keys.size(), static_cast<std::size_t>(kThreads * kKeysEach));
}

TEST_F(ConfigFileTest, EmptyPathMeansTheRememberedOrTheSystemFolderFile) {
  // With nothing remembered, an empty path resolves to system/Config.EF beside the program file,
  // here prog/system/Config.EF. That path is then remembered.
  EXPECT_EQ(SetConfigParameter("", "first", "1"), 0);
  const std::string systemFile = box_.At("prog/system/Config.EF");
  EXPECT_EQ(foundation::GetConfigFilePath(), systemFile);
  EXPECT_EQ(ReadEntries(systemFile).size(), 1u);

  const std::string other = box_.At("other.EF");
  EXPECT_EQ(SetConfigParameter(other, "second", "2"), 0);
  EXPECT_EQ(SetConfigParameter("", "third", "3"), 0);
  // Naming other.EF made it the remembered file, so the empty path wrote there: 2 entries in
  // other.EF, still 1 in the system file.
  EXPECT_EQ(ReadEntries(other).size(), 2u) << "the path named last is remembered";
  EXPECT_EQ(ReadEntries(systemFile).size(), 1u);
}

TEST_F(ConfigFileTest, WithoutTheCipherTheFileIsLeftAlone) {
  box_.WriteFile("Config.EF", "  [{\"Type\":\"SystemPara\",\"Key\":\"k\",\"Value\":\"old\"}]");
  // Without the cipher key nothing is written. The call returns rc::kFileUnwritable yet still
  // updates the global parameter, and the file keeps its old text with no backup.
  foundation::FreeFileCipherKey();
  EXPECT_EQ(SetConfigParameter(path_, "k", "new"), rc::kFileUnwritable);
  EXPECT_EQ(GetGlobalParameter("k"), "new");
  EXPECT_EQ(box_.ReadFile("Config.EF"), "  [{\"Type\":\"SystemPara\",\"Key\":\"k\",\"Value\":\"old\"}]");
  EXPECT_FALSE(platform::PathExists(path_ + ".bak"));
}

TEST_F(ConfigFileTest, WrittenFileIsAppliedAtTheNextStart) {
  ASSERT_EQ(SetConfigParameter(path_, "_CONFIG_EF_token", "tok"), 0);
  // The store is cleared so that only applying the file can bring the value back, looked up below
  // in a different case.
  SetGlobalParameter("_CONFIG_EF_token", "");
  EXPECT_EQ(foundation::ApplyConfigFile(path_), 0);
  EXPECT_EQ(GetGlobalParameter("_config_ef_TOKEN"), "tok");
}

TEST_F(ConfigFileTest, ApplyWritesParametersAndRegistryValues) {
  // Member names and Type values match in any case. An entry of type Other is skipped.
  const std::string text = R"([
    {"type": "systempara", "key": "lowerType", "value": "applied"},
    {"Type": "SystemPara", "Key": "noValue"},
    {"Type": "Reg", "Key": "hkey_current_user", "Path": "Soft\\Str", "ValueName": "s", "Value": "text", "ValueType": "String"},
    {"Type": "REG", "Key": "HKEY_LOCAL_MACHINE", "Path": "Soft\\Num", "ValueName": "d", "Value": "1234", "ValueType": "dword"},
    {"Type": "Reg", "Key": "HKEY_LOCAL_MACHINE", "Path": "Soft\\Num", "ValueName": "z", "Value": "abc", "ValueType": "int"},
    {"Type": "Reg", "Key": "HKLM", "Path": "Soft\\Abbrev", "ValueName": "x", "Value": "1", "ValueType": "string"},
    {"Type": "Reg", "Key": "HKEY_CURRENT_USER", "Path": "Soft\\NoType", "ValueName": "x", "Value": "1"},
    {"Type": "Other", "Key": "ignored", "Value": "x"}
  ])";
  // An array root is accepted.
  ASSERT_TRUE(foundation::ApplyConfigText(text));
  EXPECT_EQ(GetGlobalParameter("LOWERTYPE"), "applied");
  // noValue and the skipped entry both read back as empty strings.
  EXPECT_EQ(GetGlobalParameter("noValue"), "");
  EXPECT_EQ(GetGlobalParameter("ignored"), "");

  std::string s;
  EXPECT_EQ(ReadRegString(s, HKEY_CURRENT_USER, "Soft\\Str", "s"), 0u);
  EXPECT_EQ(s, "text");
  struct DwordCase {
    const char* name;
    std::uint32_t expected;
  };
  // dword parses 1234. int is also written as REG_DWORD, and the non-numeric abc becomes 0.
  static const DwordCase dwords[] = {{"d", 1234}, {"z", 0}};
  for (const auto& c : dwords) {
    platform::UniqueHKey key;
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Soft\\Num", key.out()), 0);
    // v starts at 99, so a query that wrote nothing could not pass as 0.
    std::uint32_t v = 99;
    DWORD size = sizeof v;
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExA(key.get(), c.name, &type, &v, &size), 0) << c.name;
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(v, c.expected) << c.name;
  }
  platform::UniqueHKey absent;
  // The HKLM abbreviation is not taken as a root name, and an entry without ValueType writes
  // nothing, so neither key exists.
  EXPECT_NE(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Soft\\Abbrev", absent.out()), 0);
  EXPECT_NE(RegOpenKeyA(HKEY_CURRENT_USER, "Soft\\NoType", absent.out()), 0);

  // An object root and text that is not JSON are both refused.
  EXPECT_FALSE(foundation::ApplyConfigText("{\"Type\":\"SystemPara\"}"));
  EXPECT_FALSE(foundation::ApplyConfigText("not json"));
}

}  // namespace
