/*
 * Checks StartProcess and GetProcessImagePath by starting this same test binary through a symlink.
 * When a child finds kEchoVariable in its environment, it writes its working folder and command
 * line to the named file and exits before gtest runs. Each test therefore sets the variable only
 * around the StartProcess call, waits for the child, and reads the file back with ReadEcho.
 */
#include <unistd.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/processes.h"
#include "platform/base/last_error.h"
#include "tests/support/sandbox.h"

namespace {

constexpr char kEchoVariable[] = "BOOKSHELF_TEST_ECHO_TO";

// When this test program is started with kEchoVariable set, it writes its
// working folder and its arguments (NUL-separated) to that file and ends
// before any test runs.
const bool g_echoed = [] {
  const char* out = std::getenv(kEchoVariable);
  if (out == nullptr) return false;
  std::ofstream file(out, std::ios::binary);
  char cwd[PATH_MAX];
  // The folder goes on the first line, ended by a newline, so ReadEcho can split it from the
  // NUL-separated arguments that follow.
  file << (::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?") << '\n';
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  // /proc/self/cmdline holds argv exactly as received, with each argument ended by a NUL.
  file << cmdline.rdbuf();
  // Closed explicitly because _exit skips destructors, which would otherwise leave the stream
  // unflushed.
  file.close();
  ::_exit(0);
}();

struct Echo {
  std::string cwd;
  std::vector<std::string> argv;
};

Echo ReadEcho(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Echo echo;
  // First reads up to the newline; after that, each NUL-ended chunk becomes one argument, so an
  // empty argument reads back as an empty string.
  std::getline(in, echo.cwd);
  std::string arg;
  while (std::getline(in, arg, '\0')) echo.argv.push_back(arg);
  return echo;
}

std::string SelfPath() {
  char buf[PATH_MAX];
  // readlink does not NUL-terminate, so the returned length bounds the string, and an error yields
  // an empty path.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

TEST(StartProcess, ArgumentsArriveWholeAndTheProgramFolderIsTheWorkingFolder) {
  testsupport::Sandbox box;
  std::filesystem::create_directories(box.At("books/reader one"));
  const std::string program = box.At("books/reader one/reader");
  // The symlink places the program in a folder whose name contains a space, so both the path and
  // the working folder must survive it.
  std::filesystem::create_symlink(SelfPath(), program);
  const std::string out = box.At("echo.txt");
  ::setenv(kEchoVariable, out.c_str(), 1);

  // Quotes, shell variables, wildcards, backticks and redirection characters must each arrive as
  // one unchanged argument, showing that no shell reinterprets them, and the empty string must
  // still count as an argument.
  const std::vector<std::string> args = {
      "\"/books/a b\"; rm -rf /tmp/x", "", "$HOME", "*", "a'b", "`id`", "课本 路径", "|&>",
  };
  platform::Process p = StartProcess(program, args);
  ::unsetenv(kEchoVariable);
  // StartProcess reports failure through GetLastError, which is printed when this assertion fails.
  ASSERT_TRUE(p.valid()) << GetLastError();
  ASSERT_TRUE(p.Wait(0xFFFFFFFFu));
  EXPECT_EQ(p.ExitCode(), 0);

  Echo echo = ReadEcho(out);
  // canonical resolves any symlinks in the sandbox path so it compares equal to what getcwd
  // reports.
  EXPECT_EQ(echo.cwd, std::filesystem::canonical(box.At("books/reader one")).string());
  // argv[0] plus one entry per argument.
  ASSERT_EQ(echo.argv.size(), args.size() + 1);
  EXPECT_EQ(echo.argv[0], program);
  for (std::size_t i = 0; i < args.size(); ++i) {
    EXPECT_EQ(echo.argv[i + 1], args[i]) << "argument " << i;
  }

  std::string image;
  EXPECT_FALSE(GetProcessImagePath(p, image)) << "the process has ended";
  EXPECT_EQ(image, "");
}

TEST(StartProcess, BackslashPathsAreAccepted) {
  testsupport::Sandbox box;
  std::filesystem::create_directories(box.At("dir"));
  std::filesystem::create_symlink(SelfPath(), box.At("dir/prog"));
  const std::string out = box.At("echo.txt");
  ::setenv(kEchoVariable, out.c_str(), 1);
  // Backslashes separate the folders here, and the child's working folder shows the path was split
  // at them.
  std::string windowsStyle = box.At("dir\\prog");
  platform::Process p = StartProcess(windowsStyle, {});
  ::unsetenv(kEchoVariable);
  ASSERT_TRUE(p.valid());
  ASSERT_TRUE(p.Wait(0xFFFFFFFFu));
  EXPECT_EQ(ReadEcho(out).cwd, std::filesystem::canonical(box.At("dir")).string());
}

TEST(StartProcess, MissingProgramGivesAnInvalidHandle) {
  testsupport::Sandbox box;
  platform::Process p = StartProcess(box.At("nothing/here.exe"), {"x"});
  EXPECT_FALSE(p.valid());
  EXPECT_NE(GetLastError(), 0u);
  std::string image = "stale";
  EXPECT_FALSE(GetProcessImagePath(p, image));
  EXPECT_EQ(image, "");
}

TEST(StartProcess, ImagePathOfARunningProcess) {
  platform::Process p = StartProcess("/bin/sleep", {"5"});
  ASSERT_TRUE(p.valid());
  std::string image;
  EXPECT_TRUE(GetProcessImagePath(p, image));
  // canonical is used because /bin/sleep may itself be reached through a symlink, and the expected
  // image path is the resolved file.
  EXPECT_EQ(image, std::filesystem::canonical("/bin/sleep").string());
  // Ends the sleeper instead of waiting out its five seconds.
  p.Terminate(4);
}

}  // namespace
