/*
 * Tests process spawning, waiting, termination and exit codes, and start failures reported through
 * last-error values. It also tests reaping of processes whose handle was dropped, and a named
 * mutex backed by a lock file under XDG_RUNTIME_DIR. ExitCode stays -1 while the process runs.
 * 0xFFFFFFFF is passed where a test waits for a process to end on its own.
 */
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/process/process.h"
#include "tests/support/sandbox.h"

namespace {

// Resolves symbolic links, so the image path reported for the child can be compared with the real
// file behind /bin/sleep. Returns an empty string if the path cannot be resolved.
std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) != nullptr ? std::string(buf) : std::string();
}

TEST(Process, WaitTerminateAndExitCode) {
  platform::Process p = platform::SpawnProcess("/bin/sleep", {"sleep", "30"}, "");
  ASSERT_TRUE(p.valid());
  EXPECT_FALSE(p.Wait(10));
  EXPECT_EQ(p.ExitCode(), -1);
  EXPECT_EQ(platform::ProcessImagePath(p.pid()), RealPath("/bin/sleep"));
  EXPECT_TRUE(p.Terminate(4));
  EXPECT_TRUE(p.Wait(0));
  // The value given to Terminate becomes the exit code, even though the process was ended from
  // outside.
  EXPECT_EQ(p.ExitCode(), 4);
  // A second Terminate fails and must not change the recorded code.
  EXPECT_FALSE(p.Terminate(5)) << "already ended";
  EXPECT_EQ(p.ExitCode(), 4);
  // Once the process is reaped, its pid no longer yields an image path.
  EXPECT_EQ(platform::ProcessImagePath(p.pid()), "") << "reaped";
}

TEST(Process, TerminateKillsAProcessThatIgnoresSigterm) {
  // The shell is the program under test here, not a way to start one.
  platform::Process p = platform::SpawnProcess(
      "/bin/sh", {"sh", "-c", "trap '' TERM; while :; do sleep 1; done"}, "");
  ASSERT_TRUE(p.valid());
  EXPECT_FALSE(p.Wait(50));
  // The shell ignores TERM, so this call has to end it some other way. The reported code must
  // still be the 7 passed in.
  EXPECT_TRUE(p.Terminate(7, 100));
  EXPECT_TRUE(p.Wait(0));
  EXPECT_EQ(p.ExitCode(), 7);
}

TEST(Process, ExitCodeOfAProcessThatEndsByItself) {
  struct Case {
    const char* program;
    int expected;
  };
  static const Case cases[] = {{"/bin/true", 0}, {"/bin/false", 1}};
  for (const auto& c : cases) {
    platform::Process p = platform::SpawnProcess(c.program, {c.program}, "");
    ASSERT_TRUE(p.valid()) << c.program;
    EXPECT_TRUE(p.Wait(0xFFFFFFFFu)) << c.program;
    EXPECT_EQ(p.ExitCode(), c.expected) << c.program;
  }
}

TEST(Process, StartFailures) {
  testsupport::Sandbox box;
  box.WriteFile("not-executable", "data");
  struct Case {
    std::string program;
    std::string folder;
    DWORD error;
  };
  // A missing program and a missing working folder both give file-not-found; a file without
  // execute permission gives access-denied.
  const Case cases[] = {
      {box.At("missing"), "", ERROR_FILE_NOT_FOUND},
      {box.At("not-executable"), "", ERROR_ACCESS_DENIED},
      {"/bin/true", box.At("no-such-folder"), ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    platform::Process p = platform::SpawnProcess(c.program, {c.program}, c.folder);
    EXPECT_FALSE(p.valid()) << c.program;
    EXPECT_EQ(GetLastError(), c.error) << c.program;
  }
}

TEST(Process, ClosedHandleLeavesTheProcessRunning) {
  testsupport::Sandbox box;
  const std::string marker = box.At("done");
  pid_t pid = -1;
  {
    // The shell receives the marker path as $0 and writes to it after 0.2 s, outliving the Process
    // object, which leaves scope at once.
    platform::Process p =
        platform::SpawnProcess("/bin/sh", {"sh", "-c", "sleep 0.2; echo x > \"$0\"", marker}, "");
    ASSERT_TRUE(p.valid());
    pid = p.pid();
  }
  // Dropping the handle must not kill the child, so the marker still appears.
  EXPECT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(marker); }));
  // Starting another process reaps the finished one.
  platform::Process q = platform::SpawnProcess("/bin/true", {"true"}, "");
  EXPECT_TRUE(q.Wait(0xFFFFFFFFu));
  // Keeps spawning until the old pid is gone. kill with signal 0 only checks that the pid exists,
  // and an unreaped child would still pass that check.
  EXPECT_TRUE(testsupport::WaitFor([&] {
    platform::Process r = platform::SpawnProcess("/bin/true", {"true"}, "");
    r.Wait(0xFFFFFFFFu);
    return ::kill(pid, 0) != 0;
  })) << "no zombie stays behind";
}

TEST(NamedMutex, SecondHolderSeesItExists) {
  testsupport::Sandbox box;
  ::setenv("XDG_RUNTIME_DIR", box.path().c_str(), 1);
  {
    // The first holder creates and owns the lock. A second holder of the same name in this process
    // sees it taken and gets ERROR_ALREADY_EXISTS. A different name is independent.
    platform::NamedMutex first("{bookshelf}");
    EXPECT_TRUE(first.Owned());
    EXPECT_FALSE(first.AlreadyExists());
    EXPECT_EQ(first.path().rfind(box.path(), 0), 0u) << first.path();

    platform::NamedMutex second("{bookshelf}");
    EXPECT_FALSE(second.Owned());
    EXPECT_TRUE(second.AlreadyExists());
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

    platform::NamedMutex other("{other}");
    EXPECT_TRUE(other.Owned());

    // A forked child opens the same name, so the lock must be visible across processes and not
    // only within this one.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::NamedMutex inChild("{bookshelf}");
      ::_exit(inChild.AlreadyExists() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process sees it too";
  }
  // The first holder was destroyed at the end of the block, so the name can be taken again.
  platform::NamedMutex again("{bookshelf}");
  EXPECT_TRUE(again.Owned()) << "released with its holder";
  ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(NamedMutex, NamesCannotLeaveTheLockFolder) {
  testsupport::Sandbox box;
  ::setenv("XDG_RUNTIME_DIR", box.path().c_str(), 1);
  // Path parts in a name must not escape the folder: the lock file still lands directly in the
  // runtime folder.
  platform::NamedMutex m("../../etc/x");
  EXPECT_TRUE(m.Owned());
  EXPECT_EQ(std::filesystem::path(m.path()).parent_path().string(), box.path());
  ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
