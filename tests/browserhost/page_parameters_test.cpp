/*
 * Tests how the dialog's script bridge answers a page's requests for named parameters. Each test
 * builds a CDialogIE_Bridge over a recording window, calls its Invoke with a dispatch id and BSTR
 * arguments the way a page would, and compares the reply as VariantToJson text. The fixture puts
 * the program file in a fresh sandbox for each test, so parameters derived from folders, and the
 * optional system/bookshelf.ini, come from that sandbox. INI values are read when the bridge is
 * constructed, so a test must write the INI before it builds the bridge. The last test also
 * installs a test cipher, and it must free the cipher and forget the config path before it
 * returns.
 */
#include <gtest/gtest.h>

#include <cjson/cJSON.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "browserhost/dialog_ie_bridge.h"
#include "foundation/config_file.h"
#include "foundation/enciphered_file.h"
#include "foundation/global_parameters.h"
#include "platform/base/program_folder.h"
#include "platform/com/dispatch_json.h"
#include "platform/text/encoding.h"
#include "tests/browserhost/fake_window.h"
#include "tests/support/sandbox.h"
#include "tests/support/test_cipher.h"

namespace {

// A program folder of its own, with or without an INI file, for each test.
class PageParameters : public ::testing::Test {
 protected:
  // The program file sits at <sandbox>/bookshelf, so DIR_MODULE resolves to the sandbox folder
  // itself and PATH_MODULE to that file.
  void SetUp() override { platform::SetProgramFilePathForTest(box_.At("bookshelf")); }
  // Clearing the path after each test keeps a later test from resolving folders into this test's
  // sandbox.
  void TearDown() override { platform::SetProgramFilePathForTest(""); }

  // The INI sits in a system folder beside the program file and is only read when a bridge is
  // constructed, so writing it later changes nothing.
  void WriteIni(const std::string& text) { box_.WriteFile("system/bookshelf.ini", text); }

  // What a page gets from a method of the dialog called with one text.
  std::string Ask(CDialogIE_Bridge& bridge, DISPID dispid, std::vector<VARIANT> args) {
    platform::DispatchArguments arguments(std::move(args));
    VARIANT result;
    bridge.Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, arguments.Params(), &result, nullptr,
                  nullptr);
    EXPECT_EQ(result.vt, dispid == scriptid::kSetGlobalPara ? VT_NULL : VT_BSTR);
    return platform::Utf16ToUtf8(result.bstrVal);
  }
  // Widens the name one byte per character, so only ASCII names arrive intact. The reply comes
  // back as VariantToJson text, to be matched against Tagged.
  std::string Get(CDialogIE_Bridge& bridge, const char* name) {
    platform::DispatchArguments arguments({MakeVariantBstr(std::u16string(name, name + strlen(name)))});
    VARIANT result;
    bridge.Invoke(scriptid::kGetGlobalPara, IID_NULL, 0, DISPATCH_METHOD, arguments.Params(),
                  &result, nullptr, nullptr);
    return platform::VariantToJson(result);
  }

  testsupport::Sandbox box_;
  testsupport::RecordingWindow window_;
};

// Builds the text VariantToJson should give for a BSTR variant: an unformatted object such as
// {"vt":8,"value":"80"}. The printed buffer is freed with cJSON_free before the node is deleted.
std::string Tagged(const std::string& text) {
  cJSON* node = cJSON_CreateObject();
  cJSON_AddNumberToObject(node, "vt", VT_BSTR);
  cJSON_AddStringToObject(node, "value", text.c_str());
  char* printed = cJSON_PrintUnformatted(node);
  std::string out = printed;
  cJSON_free(printed);
  cJSON_Delete(node);
  return out;
}

TEST_F(PageParameters, WithoutAnIniFileTheDefaultsAnswer) {
  CDialogIE_Bridge bridge(window_);
  struct Case {
    const char* name;
    std::string value;
  };
  // Names match in any case, so server_http_port answers as SERVER_HTTP_PORT. DIR_SYSTEM and an
  // unknown name both answer with an empty BSTR rather than an error.
  const Case kCases[] = {
      {"SERVER_HTTP_IP", "127.0.0.1"},  {"server_http_port", "80"},
      {"SERVER_HTTP_ROOT", "/"},        {"APPLICATION_UI_USEFILE", "1"},
      {"Application_DB_UseFile", "0"},  {"DIR_MODULE", box_.path()},
      {"dir_module", box_.path()},      {"PATH_MODULE", box_.At("bookshelf")},
      {"DIR_SYSTEM", ""},               {"NO_SUCH_PARAMETER_ANYWHERE", ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(Get(bridge, c.name), Tagged(c.value)) << c.name;
  EXPECT_EQ(bridge.GetServer(), "127.0.0.1");
  EXPECT_EQ(bridge.GetUri(), "/");
}

TEST_F(PageParameters, IniValuesAreReadOnceWhenTheDialogIsBuilt) {
  // The system keys map inversely: serverUI=1 gives APPLICATION_UI_USEFILE 0 and serverdata=0
  // gives APPLICATION_DB_USEFILE 1. The quotes around Server are stripped.
  WriteIni(
      "[system]\nserverUI=1\nserverdata=0\n[appserver]\nport=8080\nServer=\"10.1.2.3\"\n"
      "uri=/app/\n");
  CDialogIE_Bridge bridge(window_);
  // The INI is rewritten after construction, yet the port must still be 8080, not 9.
  WriteIni("[appserver]\nport=9\n");
  struct Case {
    const char* name;
    const char* value;
  };
  static const Case kCases[] = {
      {"APPLICATION_UI_USEFILE", "0"}, {"APPLICATION_DB_USEFILE", "1"},
      {"SERVER_HTTP_PORT", "8080"},    {"SERVER_HTTP_IP", "10.1.2.3"},
      {"SERVER_HTTP_ROOT", "/app/"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Get(bridge, c.name), Tagged(c.value)) << c.name;
}

TEST_F(PageParameters, LongServerNamesAreCutTo99Bytes) {
  // A 150-byte server name must come back as its first 99 bytes.
  WriteIni("[appserver]\nServer=" + std::string(150, 's') + "\n");
  CDialogIE_Bridge bridge(window_);
  EXPECT_EQ(bridge.GetServer(), std::string(99, 's'));
}

TEST_F(PageParameters, TempFolderIsCreatedWhenAskedFor) {
  CDialogIE_Bridge bridge(window_);
  // Asking for DIR_TMP creates <sandbox>/temp as a side effect; the stat below checks that it
  // exists as a directory.
  EXPECT_EQ(Get(bridge, "DIR_TMP"), Tagged(box_.At("temp")));
  struct stat st {};
  EXPECT_EQ(::stat(box_.At("temp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(PageParameters, StoredParametersAnswerByNameAndInTheAllValuesText) {
  ::mkdir(box_.At("system").c_str(), 0700);
  CDialogIE_Bridge bridge(window_);
  Ask(bridge, scriptid::kSetGlobalPara, {MakeVariantBstr(u"uid"), MakeVariantBstr(u"学生x")});
  // With three arguments the first is skipped, so server_http_ip is stored as dup. "ignored" never
  // becomes a name, which is why IGNORED answers empty below.
  Ask(bridge, scriptid::kSetGlobalPara,
      {MakeVariantBstr(u"ignored"), MakeVariantBstr(u"server_http_ip"), MakeVariantBstr(u"dup")});
  // Names starting with _INI_ are stored and answer lookups in any case, but the listing below
  // leaves them out.
  Ask(bridge, scriptid::kSetGlobalPara, {MakeVariantBstr(u"_INI_PageKey"), MakeVariantBstr(u"kept")});
  // A single argument stores nothing, so ONE_ARGUMENT_ONLY never shows up in the listing.
  Ask(bridge, scriptid::kSetGlobalPara, {MakeVariantBstr(u"ONE_ARGUMENT_ONLY")});
  EXPECT_EQ(Get(bridge, "UID"), Tagged("学生x"));
  EXPECT_EQ(Get(bridge, "_ini_PageKey"), Tagged("kept"));
  EXPECT_EQ(Get(bridge, "IGNORED"), Tagged(""));

  // SystemPara is the same call; the empty name (or none) asks for everything.
  for (std::vector<VARIANT> args : {std::vector<VARIANT>{}, std::vector<VARIANT>{MakeVariantBstr(u"")}}) {
    // The whole set comes back as formatted JSON, recognised by its leading brace and the tab the
    // formatter writes.
    const std::string all = Ask(bridge, scriptid::kSystemPara, args);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0], '{');
    EXPECT_NE(all.find('\t'), std::string::npos) << "printed formatted";
  }
  // GetGlobalPara with no arguments returns the same listing as a BSTR. Wrapping it in a variant
  // again lets VariantToJson tag it, and its value string is then parsed a second time to reach
  // the members.
  const std::u16string all16 = [&] {
    platform::DispatchArguments none;
    VARIANT result;
    bridge.Invoke(scriptid::kGetGlobalPara, IID_NULL, 0, DISPATCH_METHOD, none.Params(), &result,
                  nullptr, nullptr);
    return result.bstrVal;
  }();
  cJSON* root = cJSON_Parse(platform::VariantToJson(MakeVariantBstr(all16)).c_str());
  ASSERT_NE(root, nullptr);
  cJSON* values = cJSON_Parse(cJSON_GetObjectItem(root, "value")->valuestring);
  ASSERT_NE(values, nullptr);
  std::vector<std::string> keys;
  for (cJSON* m = values->child; m; m = m->next) keys.push_back(m->string);
  // At least five fixed names plus UID and the stored SERVER_HTTP_IP must be present.
  ASSERT_GE(keys.size(), 7u);
  // The fixed parameters come first in this order. Stored parameters follow, uppercased, so a
  // stored SERVER_HTTP_IP appears a second time.
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 5),
            (std::vector<std::string>{"APPLICATION_DB_USEFILE", "APPLICATION_UI_USEFILE",
                                      "SERVER_HTTP_ROOT", "SERVER_HTTP_IP", "SERVER_HTTP_PORT"}));
  std::vector<std::string> rest(keys.begin() + 5, keys.end());
  auto has = [&](const std::string& k) { return std::find(rest.begin(), rest.end(), k) != rest.end(); };
  EXPECT_TRUE(has("UID"));
  EXPECT_TRUE(has("SERVER_HTTP_IP")) << "a stored parameter of a fixed name appears a second time";
  EXPECT_FALSE(has("_INI_PAGEKEY"));
  EXPECT_FALSE(has("_INI_PageKey"));
  EXPECT_FALSE(has("ONE_ARGUMENT_ONLY"));
  // The non-ASCII value must survive its trip through UTF-16 and the BSTR.
  for (cJSON* m = values->child; m; m = m->next) {
    if (std::string(m->string) == "UID") {
      EXPECT_STREQ(m->valuestring, "学生x");
    }
  }
  cJSON_Delete(values);
  cJSON_Delete(root);
}

TEST_F(PageParameters, ConfigKeysInAnyCaseAreWrittenToConfigEf) {
  std::string error;
  // Config.EF is written enciphered, so the test cipher has to be installed before any _CONFIG_EF_
  // key is set.
  ASSERT_TRUE(foundation::InstallFileCipher(testsupport::TestCipherSettings(), error)) << error;
  ::mkdir(box_.At("system").c_str(), 0700);
  // Any config path remembered earlier is dropped, so the file resolves to the sandbox's system
  // folder.
  foundation::ForgetConfigPathForTest();
  CDialogIE_Bridge bridge(window_);
  struct Case {
    const char16_t* key;
    bool inFile;
  };
  // Only names beginning with _CONFIG_EF_, in any case, reach the file. _CONFIG_E_ is one letter
  // short, and x_CONFIG_EF_ has the prefix in the wrong place.
  static const Case kCases[] = {
      {u"_CONFIG_EF_Token", true}, {u"_config_ef_lower", true}, {u"_CONFIG_E_short", false},
      {u"x_CONFIG_EF_late", false},
  };
  for (const Case& c : kCases) {
    Ask(bridge, scriptid::kSetGlobalPara, {MakeVariantBstr(c.key), MakeVariantBstr(u"值")});
  }
  std::string text;
  // A result of 0 means the file deciphered. Each key is then searched for in quotes and in the
  // case it was set with.
  ASSERT_EQ(ReadEncipheredFile(text, box_.At("system/Config.EF"), 0), 0);
  for (const Case& c : kCases) {
    const std::string key = platform::Utf16ToUtf8(c.key);
    EXPECT_EQ(text.find("\"" + key + "\"") != std::string::npos, c.inFile) << key << " in " << text;
    // Every key becomes a global parameter, whether or not it was written to the file.
    EXPECT_EQ(Get(bridge, key.c_str()), Tagged("值")) << key << " is a global parameter either way";
  }
  // The fixture's TearDown only resets the program path, so the config path and cipher key are
  // undone here.
  foundation::ForgetConfigPathForTest();
  foundation::FreeFileCipherKey();
}

}  // namespace
