/*
 * Runs the update signer as a separate process and checks its command line. keygen writes a
 * private key readable only by its owner plus a public key, and refuses to replace an existing
 * private key. sign writes the signature beside the file with ".sig" added, or to a named path.
 * The result is checked with the same VerifyUpdateFile the application uses, including after a
 * single byte of the file changes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <string>
#include <vector>

#include "foundation/update_signature.h"
#include "platform/files/file_io.h"
#include "platform/process/process.h"
#include "tests/support/sandbox.h"

namespace {

// Returns -1 when the process cannot start or does not end within 60 seconds, so a hang fails the
// test instead of blocking it.
int RunSigner(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{UPDATE_SIGNER_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  platform::Process process = platform::SpawnProcess(UPDATE_SIGNER_PATH, argv, "");
  if (!process.valid() || !process.Wait(60000)) return -1;
  return process.ExitCode();
}

TEST(UpdateSignerTest, KeysItMakesSignWhatTheReaderVerifies) {
  testsupport::Sandbox box;
  std::string priv = box.At("release.pem");
  std::string pub = box.At("update_public_key.pem");
  ASSERT_EQ(RunSigner({"keygen", priv, pub}), 0);
  struct stat st {};
  ASSERT_EQ(::stat(priv.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(RunSigner({"keygen", priv, box.At("other.pem")}), 0) << "an existing private key is kept";

  std::string program = box.WriteFile("upgrade.exe", "#!/bin/sh\necho upgrade\n");
  ASSERT_EQ(RunSigner({"sign", priv, program}), 0);
  std::string publicPem, signature;
  ASSERT_TRUE(platform::ReadWholeFile(pub, publicPem));
  ASSERT_TRUE(platform::ReadWholeFile(program + ".sig", signature));
  EXPECT_TRUE(foundation::VerifyUpdateFile(publicPem, program, signature));

  box.WriteFile("upgrade.exe", "#!/bin/sh\necho Upgrade\n");
  EXPECT_FALSE(foundation::VerifyUpdateFile(publicPem, program, signature));
  ASSERT_EQ(RunSigner({"sign", priv, program, box.At("named.sig")}), 0);
  ASSERT_TRUE(platform::ReadWholeFile(box.At("named.sig"), signature));
  EXPECT_TRUE(foundation::VerifyUpdateFile(publicPem, program, signature));
}

TEST(UpdateSignerTest, BadUseIsRefused) {
  testsupport::Sandbox box;
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
  };
  // Exit code 2 is expected for a missing, incomplete or unknown command, and 1 for a private key
  // file that cannot be read.
  const std::array<Case, 4> cases{{
      {{}, 2},
      {{"sign"}, 2},
      {{"verify", "a", "b"}, 2},
      {{"sign", box.At("missing.pem"), box.At("p")}, 1},
  }};
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.arguments) shown += a + " ";
    EXPECT_EQ(RunSigner(c.arguments), c.exit_code) << shown;
  }
}

}  // namespace
