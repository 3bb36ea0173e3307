/*
 * Tests the process-wide parameter store: keys compared upper-cased, URL templates filled with
 * server hosts only when read, keys starting with _INI_ kept in the program's INI file instead of
 * the map, and concurrent setting and copying from many threads. The store is global and keeps
 * values across tests, so each test uses keys the others do not touch. ProgramInSandbox redirects
 * the program path for the tests that reach the INI file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "foundation/global_parameters.h"
#include "platform/base/program_folder.h"
#include "platform/ini/profile.h"
#include "platform/sync/thread_random.h"
#include "tests/support/sandbox.h"

namespace {

// Puts the program, and so its INI file, into a sandbox for one test.
class ProgramInSandbox {
 public:
  // The system folder is made by writing a placeholder into it. The program path becomes
  // box/bookshelf, which puts the INI file at system/bookshelf.ini.
  ProgramInSandbox() {
    box_.WriteFile("system/.keep", "");
    platform::SetProgramFilePathForTest(box_.At("bookshelf"));
  }
  // Clearing the test path when the sandbox goes away keeps later tests from using a path that no
  // longer exists.
  ~ProgramInSandbox() { platform::SetProgramFilePathForTest(""); }
  std::string IniPath() const { return box_.At("system/bookshelf.ini"); }
  const testsupport::Sandbox& box() const { return box_; }

 private:
  testsupport::Sandbox box_;
};

TEST(GlobalParameters, KeysAreComparedUpperCased) {
  struct Case {
    const char* setKey;
    const char* getKey;
    const char* expected;
  };
  static const Case cases[] = {
      {"uid", "UID", "u-1"},
      {"MixedCase", "mixedcase", "u-1"},
      {"plain", "plain", "u-1"},
      {"never_set_here", "other_never_set", ""},
  };
  // The last case sets one key and reads another, so an unset key reads back as an empty string.
  for (const auto& c : cases) {
    SetGlobalParameter(c.setKey, "u-1");
    EXPECT_EQ(GetGlobalParameter(c.getKey), c.expected) << c.setKey << " / " << c.getKey;
  }
  SetGlobalParameter("uid", "replaced");
  EXPECT_EQ(GetGlobalParameter("Uid"), "replaced");
}

TEST(GlobalParameters, UrlTemplateKeysAreExactSpellings) {
  struct Case {
    const char* key;
    bool isTemplate;
  };
  static const Case cases[] = {
      {"wwwhome", true},           {"wwwhome_core", true},     {"wwwhome_data", true},
      {"wwwhome_app", true},       {"wwwhome_data_core", true}, {"wwwhome_app_core", true},
      {"UpgradeURL", true},        {"WWWHOME", false},          {"upgradeurl", false},
      {"wwwhome_x", false},        {"", false},                 {"_CONFIG_EF_UpgradeURL", false},
  };
  // Unlike parameter keys, template keys match only with exact case, so "WWWHOME" and "upgradeurl"
  // are not templates.
  for (const auto& c : cases) EXPECT_EQ(IsUrlTemplateKey(c.key), c.isTemplate) << c.key;
}

TEST(GlobalParameters, TemplatesAreFilledOnReadOnly) {
  // A random source that always returns 0 makes the choice among servers repeatable.
  platform::SetThreadRandomSourceForTest([] { return std::uint64_t{0}; });
  SetGlobalParameter("serverlist", "app#1#2#1#app.host;dat#1#2#1#data.host:81");
  struct Case {
    const char* key;
    const char* stored;
    const char* expected;
  };
  static const Case cases[] = {
      {"wwwhome_data", "http://$SERVER_DATA$/book/$SERVER_DATA$", "http://data.host:81/book/data.host:81"},
      {"WWWHOME_DATA", "http://$SERVER_DATA$/book", "http://$SERVER_DATA$/book"},
      {"wwwhome", "http://$SERVER$/a?b=$SERVER_DATA$", "http://app.host/a?b=data.host:81"},
      {"wwwhome_core", "http://$SERVER_CORE$/c", "http://$SERVER_CORE$/c"},
      {"UpgradeURL", "http://$SERVER$/up", "http://app.host/up"},
      {"not_a_template", "http://$SERVER$/x", "http://$SERVER$/x"},
  };
  for (const auto& c : cases) {
    SetGlobalParameter(c.key, c.stored);
    // Every placeholder in the value is filled, but only for exact template spellings.
    // "WWWHOME_DATA" and "not_a_template" come back as stored, and $SERVER_CORE$ stays as it is.
    EXPECT_EQ(GetGlobalParameter(c.key), c.expected) << c.key;
    std::map<std::string, std::string> all;
    CopyGlobalParameters(all);
    // The copy is keyed by the upper-cased name and still holds the placeholders.
    EXPECT_EQ(all[foundation::UpperKey(c.key)], c.stored) << "the store keeps the template";
  }
  platform::SetThreadRandomSourceForTest(nullptr);
}

TEST(GlobalParameters, CopyOverwritesExistingKeysAndLeavesOthers) {
  SetGlobalParameter("copy_me", "fresh");
  std::map<std::string, std::string> target{{"COPY_ME", "stale"}, {"zz_only_here", "kept"}};
  CopyGlobalParameters(target);
  EXPECT_EQ(target["COPY_ME"], "fresh");
  EXPECT_EQ(target["zz_only_here"], "kept");
  // No lower-case entry is added, since the store holds only upper-cased keys.
  EXPECT_EQ(target.count("copy_me"), 0u);
}

// Keys with the _INI_ prefix in any case go to section _GlobalPara_ of the INI file, under the
// spelling used when setting, and any spelling reads them back.
TEST(GlobalParameters, IniKeysLiveInTheIniFileUnderTheSameName) {
  ProgramInSandbox program;
  struct Case {
    const char* setKey;
    const char* getKey;
  };
  static const Case cases[] = {
      {"_INI_Theme", "_INI_Theme"},
      {"_ini_lower", "_INI_LOWER"},
      {"_INI_MIXED", "_Ini_mixed"},
  };
  for (const auto& c : cases) {
    SetGlobalParameter(c.setKey, std::string("v-") + c.setKey);
    EXPECT_EQ(GetGlobalParameter(c.getKey), std::string("v-") + c.setKey) << c.getKey;
    EXPECT_EQ(GetPrivateProfileString("_GlobalPara_", c.setKey, "", 1024, program.IniPath()),
              std::string("v-") + c.setKey);
  }
  std::map<std::string, std::string> all;
  CopyGlobalParameters(all);
  // Such values are never copied into the map.
  EXPECT_EQ(all.count("_INI_THEME"), 0u) << "INI values stay out of the map";
}

TEST(GlobalParameters, IniValueIsCutTo1023Bytes) {
  ProgramInSandbox program;
  SetGlobalParameter("_INI_long", std::string(2000, 'x'));
  // The INI read goes through a 1024-byte buffer, so 2000 bytes come back as 1023.
  EXPECT_EQ(GetGlobalParameter("_INI_long"), std::string(1023, 'x'));
}

TEST(GlobalParameters, IniValueWithALineBreakIsNotWritten) {
  ProgramInSandbox program;
  // Written as is, this value would add a [system] section with a startpage entry to the INI file.
  // The store refuses it, so neither that entry nor the key exists afterwards.
  SetGlobalParameter("_INI_a", "1\n[system]\nstartpage=evil.html");
  EXPECT_EQ(GetPrivateProfileString("system", "startpage", "none", 1024, program.IniPath()), "none");
  EXPECT_EQ(GetGlobalParameter("_INI_a"), "");
}

// Eight threads each set 50 keys of their own, 400 in all. Each copies the whole store after every
// set, so writes and reads overlap. Afterwards every key must still hold its value.
TEST(GlobalParameters, ThreadsSettingAndReadingKeepEveryValue) {
  constexpr int kThreads = 8;
  constexpr int kKeys = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int k = 0; k < kKeys; ++k) {
        const std::string key = "thr" + std::to_string(t) + "_" + std::to_string(k);
        SetGlobalParameter(key, key);
        std::map<std::string, std::string> all;
        CopyGlobalParameters(all);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kKeys; ++k) {
      const std::string key = "thr" + std::to_string(t) + "_" + std::to_string(k);
      EXPECT_EQ(GetGlobalParameter(key), key);
    }
  }
}

}  // namespace
