/*
 * Tests the upgrader. It reads version.dat from each base URL in turn and compares it with the
 * installed system/version.dat. When they differ, it downloads upgrade.exe and its .sig from the
 * same base and starts the program only if the signature verifies against the public key in the
 * system folder; otherwise it logs "upgrade launch error". A fake HTTP service answers scripted
 * paths and records requests, and the program path is redirected into a sandbox. Tests call Start
 * and then Stop to set the base URL list, then call Check directly, which returns 1 when versions
 * match or a program was started and 0 otherwise.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>

#include "foundation/update_signature.h"
#include "foundation/upgrader.h"
#include "platform/base/program_folder.h"
#include "platform/files/file_io.h"
#include "platform/sync/tick.h"
#include "tests/support/fake_textbook_service.h"
#include "tests/support/http_environment.h"
#include "tests/support/sandbox.h"

// gtest takes ownership of the environment and sets it up before any test runs. Storing the result
// in a static makes the registration happen during static initialization.
static auto* const kHttp = testing::AddGlobalTestEnvironment(new testsupport::HttpEnvironment);

namespace {

using testsupport::FakeTextbookService;
using testsupport::ScriptedAnswer;

// Records its arguments and working folder, then waits until the file
// "release" appears when "hold" exists.
constexpr char kFixtureProgram[] =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$@\" > started.txt\n"
    "pwd >> started.txt\n"
    "if [ -e hold ]; then while [ ! -e release ]; do sleep 0.05; done; fi\n";

struct Keys {
  std::string privatePem;
  std::string publicPem;
};

Keys NewKeys() {
  Keys k;
  EXPECT_TRUE(foundation::GenerateUpdateKeyPair(k.privatePem, k.publicPem));
  return k;
}

// Writes the program to a scratch file under signing/ and signs that file, so the signature covers
// exactly these bytes. Each call overwrites the same path.
std::string SignatureOf(const Keys& keys, const testsupport::Sandbox& box, const std::string& program) {
  std::string path = box.WriteFile("signing/p", program);
  std::string signature, error;
  EXPECT_TRUE(foundation::SignUpdateFile(keys.privatePem, path, signature, error)) << error;
  return signature;
}

class UpgraderTest : public testing::Test {
 protected:
  // Pointing the program file path at "bookshelf" inside the sandbox makes the system folder, log
  // folder and leftover files resolve there. Each test starts with installed version 1.0 and the
  // fixture's public key; TearDown clears the override.
  void SetUp() override {
    platform::SetProgramFilePathForTest(box_.At("bookshelf"));
    box_.WriteFile("system/version.dat", "1.0\r\n");
    box_.WriteFile("system/" + std::string(foundation::kUpdatePublicKeyFileName), keys_.publicPem);
  }
  void TearDown() override { platform::SetProgramFilePathForTest(""); }

  // The 20 ms short interval keeps thread-driven tests within a few hundred milliseconds; tests
  // that need the thread lower startDelayMs themselves.
  CUpgrader::Timing Quick() const {
    CUpgrader::Timing t;
    t.startDelayMs = 60000;  // checks are called directly unless a test shortens it
    t.shortIntervalMs = 20;
    t.perBaseUrlWaitMs = 0;
    t.stopPauseMs = 1;
    return t;
  }

  // With a null signature the .sig path is left unscripted, so no signature is served.
  void Publish(FakeTextbookService& service, const std::string& base, const std::string& version,
               const std::string& program, const std::string* signature) {
    service.Script(base + "/version.dat", ScriptedAnswer::Text(version));
    service.Script(base + "/upgrade.exe", ScriptedAnswer::Binary(program));
    if (signature) service.Script(base + "/upgrade.exe.sig", ScriptedAnswer::Binary(*signature));
  }

  std::string StartedText() const {
    std::string text;
    platform::ReadWholeFile(box_.At("started.txt"), text);
    return text;
  }

  testsupport::Sandbox box_;
  Keys keys_ = NewKeys();
};

// The served program must match the signed bytes exactly and carry a signature from the key in the
// system folder. A missing signature, one from another key, or an added or changed byte each make
// Check return 0, start nothing and log "upgrade launch error". The started program runs in the
// sandbox root with the single argument "/upgrade". Every request sends the fixed User-Agent and a
// query string after the path.
TEST_F(UpgraderTest, StartsOnlyAProgramSignedByThePublisher) {
  Keys foreign = NewKeys();
  std::string program = kFixtureProgram;
  std::string good = SignatureOf(keys_, box_, program);
  std::string foreignSignature = SignatureOf(foreign, box_, program);
  std::string altered = program + "#";
  struct Case {
    const char* name;
    std::string served;
    const std::string* signature;
    int result;
    bool started;
  };
  const std::array<Case, 5> cases{{
      {"signed", program, &good, 1, true},
      {"unsigned", program, nullptr, 0, false},
      {"foreign signature", program, &foreignSignature, 0, false},
      {"one byte added", altered, &good, 0, false},
      {"one byte changed", std::string(program).replace(3, 1, "X"), &good, 0, false},
  }};
  for (const Case& c : cases) {
    FakeTextbookService service;
    Publish(service, "/u", "2.0", c.served, c.signature);
    // started.txt is removed before each case so a file left by an earlier signed case cannot make
    // a refused case look started.
    std::filesystem::remove(box_.At("started.txt"));
    CUpgrader upgrader(Quick());
    upgrader.Start(service.Url("/u/"));
    upgrader.Stop();  // only the list is wanted; Check runs here
    ASSERT_EQ(upgrader.BaseUrls().size(), 1u);
    // Check runs synchronously here, with the background thread already ended by Stop.
    EXPECT_EQ(upgrader.Check(), c.result) << c.name;
    if (c.started) {
      std::string expected = "/upgrade\n" + box_.path() + "\n";
      EXPECT_TRUE(testsupport::WaitFor([&] { return StartedText() == expected; })) << c.name << ": " << StartedText();
    } else {
      EXPECT_FALSE(platform::PathExists(box_.At("started.txt"))) << c.name;
      std::string log;
      for (const auto& entry : std::filesystem::directory_iterator(box_.At("log"))) {
        std::string text;
        platform::ReadWholeFile(entry.path().string(), text);
        log += text;
      }
      EXPECT_NE(log.find("upgrade launch error"), std::string::npos) << c.name;
    }
    auto version = service.RequestsFor("/u/version.dat");
    ASSERT_EQ(version.size(), 1u) << c.name;
    EXPECT_EQ(version[0].Header("User-Agent"), "Tarvo HTTP Client Class");
    EXPECT_EQ(version[0].target.rfind("/u/version.dat?", 0), 0u) << version[0].target;
    EXPECT_EQ(service.RequestsFor("/u/upgrade.exe").at(0).target.rfind("/u/upgrade.exe?", 0), 0u);
  }
}

// The cases expect versions to be compared after trimming whitespace but with letter case kept: "
// \t1.0\n" matches "1.0\r\n", while "V1" differs from "v1". Any difference, including an older
// published version or no installed file, fetches the program, and a 404 there gives 0. A match
// gives 1 with no fetch, and no version.dat is left in the program folder.
TEST_F(UpgraderTest, VersionComparisonAndBaseUrlOrder) {
  struct Case {
    const char* name;
    const char* installed;  // nullptr: no installed version file
    const char* published;
    int expected_program_requests;
  };
  const std::array<Case, 4> cases{{
      {"same with blanks", "1.0\r\n", " \t1.0\n", 0},
      {"older published", "2.0", "1.0", 1},
      {"no installed file", nullptr, "1.0", 1},
      {"case differs", "v1", "V1", 1},
  }};
  for (const Case& c : cases) {
    if (c.installed) {
      box_.WriteFile("system/version.dat", c.installed);
    } else {
      std::filesystem::remove(box_.At("system/version.dat"));
    }
    FakeTextbookService service;
    service.Script("/u/version.dat", ScriptedAnswer::Text(c.published));
    service.Script("/u/upgrade.exe", ScriptedAnswer::Text("", 404));
    CUpgrader upgrader(Quick());
    upgrader.Start(service.Url("/u"));
    upgrader.Stop();
    int result = upgrader.Check();
    EXPECT_EQ(result, c.expected_program_requests == 0 ? 1 : 0) << c.name;
    EXPECT_EQ(service.CountFor("/u/upgrade.exe"), static_cast<std::size_t>(c.expected_program_requests)) << c.name;
    EXPECT_FALSE(platform::PathExists(box_.At("version.dat"))) << c.name;
  }

  // A failing first base URL: the second decides, and the program comes
  // from the base whose version was read.
  box_.WriteFile("system/version.dat", "1.0");
  FakeTextbookService service;
  service.Script("/a/version.dat", ScriptedAnswer::Text("not here", 404));
  std::string program = kFixtureProgram;
  std::string signature = SignatureOf(keys_, box_, program);
  Publish(service, "/b", "3.0", program, &signature);
  CUpgrader upgrader(Quick());
  // Empty pieces between semicolons are dropped and trailing slashes trimmed, as BaseUrls shows.
  // The first base answers 404, so the second decides, and only it is asked for the program.
  upgrader.Start(service.Url("/a") + ";;" + service.Url("/b//"));
  upgrader.Stop();
  EXPECT_EQ(upgrader.BaseUrls(), (std::vector<std::string>{service.Url("/a"), service.Url("/b")}));
  EXPECT_EQ(upgrader.Check(), 1);
  EXPECT_EQ(service.CountFor("/a/upgrade.exe"), 0u);
  EXPECT_EQ(service.CountFor("/b/upgrade.exe"), 1u);
  EXPECT_TRUE(testsupport::WaitFor([&] { return StartedText().size() > 10; }));
}

// While the started program runs, Check returns 0 at once without sending any request. Once the
// program ends and the installed version matches, Check returns 1 again.
TEST_F(UpgraderTest, NoCheckWhileTheStartedProgramRuns) {
  box_.WriteFile("hold", "");
  std::string program = kFixtureProgram;
  std::string signature = SignatureOf(keys_, box_, program);
  FakeTextbookService service;
  Publish(service, "/u", "2.0", program, &signature);
  CUpgrader upgrader(Quick());
  upgrader.Start(service.Url("/u"));
  upgrader.Stop();
  ASSERT_EQ(upgrader.Check(), 1);
  ASSERT_TRUE(testsupport::WaitFor([&] { return StartedText().size() > 10; }));
  service.ClearRequests();
  EXPECT_EQ(upgrader.Check(), 0);
  EXPECT_EQ(service.Requests().size(), 0u);
  box_.WriteFile("release", "");
  box_.WriteFile("system/version.dat", "2.0");
  EXPECT_TRUE(testsupport::WaitFor([&] { return upgrader.Check() == 1; }));
}

// Leftover downloads of the program, version.dat and the signature, in both capitalizations, must
// be deleted when the upgrader is constructed and again when it is destroyed.
TEST_F(UpgraderTest, LeftoversOfBothSpellingsAreDeleted) {
  const std::array<const char*, 5> names{"upgrade.exe", "Upgrade.exe", "version.dat", "Upgrade.exe.sig",
                                         "upgrade.exe.sig"};
  for (const char* name : names) box_.WriteFile(name, "old");
  {
    CUpgrader upgrader(Quick());
    for (const char* name : names) EXPECT_FALSE(platform::PathExists(box_.At(name))) << name;
    for (const char* name : names) box_.WriteFile(name, "again");
  }
  for (const char* name : names) EXPECT_FALSE(platform::PathExists(box_.At(name))) << "after destruction: " << name;
}

// With only 404 answers the thread keeps checking at the short interval, so three version requests
// arrive quickly. Stop may be called twice and leaves Running false.
TEST_F(UpgraderTest, ThreadChecksAtTheShortIntervalUntilARefusalAndStopsTwice) {
  FakeTextbookService service;
  service.Script("/u/version.dat", ScriptedAnswer::Text("", 404));
  {
    CUpgrader::Timing t = Quick();
    t.startDelayMs = 10;
    CUpgrader upgrader(t);
    upgrader.Start(service.Url("/u"));
    EXPECT_TRUE(testsupport::WaitFor([&] { return service.CountFor("/u/version.dat") >= 3; }));
    upgrader.Stop();
    upgrader.Stop();
    EXPECT_FALSE(upgrader.Running());
  }
  // An unsigned program is refused once; the next check waits the long
  // interval, so no second version request follows at the short one.
  FakeTextbookService refusing;
  Publish(refusing, "/u", "2.0", kFixtureProgram, nullptr);
  CUpgrader::Timing t = Quick();
  t.startDelayMs = 10;
  CUpgrader upgrader(t);
  upgrader.Start(refusing.Url("/u"));
  ASSERT_TRUE(testsupport::WaitFor([&] { return refusing.CountFor("/u/upgrade.exe.sig") == 1; }));
  // 300 ms spans many 20 ms short intervals, so a second version request would already have
  // arrived if the short interval still applied.
  Sleep(300);
  EXPECT_EQ(refusing.CountFor("/u/version.dat"), 1u);
  upgrader.Stop();
}

// Stop must end the thread while it is still waiting out the 60-second start delay, well inside
// five seconds.
TEST_F(UpgraderTest, StopCutsTheStartDelayShort) {
  CUpgrader::Timing slow = Quick();
  slow.startDelayMs = 60000;
  CUpgrader upgrader(slow);
  upgrader.Start("http://127.0.0.1:1");
  auto begin = std::chrono::steady_clock::now();
  upgrader.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
}

// The signed manifest is a text naming the update, the file's byte size and its SHA-256 hex
// digest; a missing file gives no manifest. Verification fails for a malformed key or a shortened
// signature, and signing fails when given the public key instead of the private one.
TEST(UpdateSignatureTest, ManifestNamesSizeAndDigest) {
  testsupport::Sandbox box;
  std::string path = box.WriteFile("p", "abc");
  EXPECT_EQ(foundation::UpdateManifestOfFile(path).value_or(""),
            "bookshelf update\nsize 3\nsha256 ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n");
  EXPECT_FALSE(foundation::UpdateManifestOfFile(box.At("missing")).has_value());
  Keys keys = NewKeys();
  std::string signature, error;
  ASSERT_TRUE(foundation::SignUpdateFile(keys.privatePem, path, signature, error));
  EXPECT_TRUE(foundation::VerifyUpdateFile(keys.publicPem, path, signature));
  EXPECT_FALSE(foundation::VerifyUpdateFile("not a key", path, signature));
  EXPECT_FALSE(foundation::VerifyUpdateFile(keys.publicPem, path, signature.substr(1)));
  EXPECT_FALSE(foundation::SignUpdateFile(keys.publicPem, path, signature, error));
}

}  // namespace
