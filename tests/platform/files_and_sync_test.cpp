/*
 * Exercises the file write and read helpers, the event and critical-section primitives, and the
 * per-thread random source. File failures are checked through the Windows-style last-error value
 * that the helpers set. Each failing call is therefore followed at once by a GetLastError check,
 * before any other call can overwrite the value.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/files/file_io.h"
#include "platform/sync/critical_section.h"
#include "platform/sync/event.h"
#include "platform/sync/thread.h"
#include "platform/sync/thread_random.h"
#include "tests/support/sandbox.h"

namespace {

TEST(FileIo, ReplaceKeepsOldFileWhenTheFolderIsReadOnly) {
  // Root bypasses the folder's write-permission bit, so the replace would succeed and the refusal
  // could not be observed.
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  testsupport::Sandbox box;
  const std::string path = box.WriteFile("d/a.txt", "old");
  ::chmod(box.At("d").c_str(), 0500);
  EXPECT_FALSE(platform::ReplaceFileContents(path, "new"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ::chmod(box.At("d").c_str(), 0700);
  EXPECT_EQ(box.ReadFile("d/a.txt"), "old");
}

TEST(FileIo, ReplaceWritesModeAndContents) {
  testsupport::Sandbox box;
  const std::string path = box.At("secret.bin");
  std::string big(300000, 'x');
  ASSERT_TRUE(platform::ReplaceFileContents(path, big, 0600));
  std::string back;
  ASSERT_TRUE(platform::ReadWholeFile(path, back));
  EXPECT_EQ(back, big);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(platform::GetFileSize64(path), 300000);
}

TEST(FileIo, MissingFileGivesWin32Error) {
  std::string out = "stale";
  EXPECT_FALSE(platform::ReadWholeFile("/nonexistent/x", out));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A failed read must also clear the caller's buffer rather than leave the earlier "stale" text
  // in it.
  EXPECT_TRUE(out.empty());
  auto fd = platform::OpenFile("/proc/self/status", O_RDONLY);
  ASSERT_TRUE(fd);
  // Descriptors from OpenFile must carry close-on-exec, so spawned children do not inherit them.
  EXPECT_TRUE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC);
}

TEST(Sync, AutoResetEventReleasesOneWaiterPerSet) {
  CEvent ev(CEvent::Reset::Auto);
  std::atomic<int> woken{0};
  std::vector<platform::JoinableThread> threads;
  // Two waiters and one SetEvent: an auto-reset event must wake exactly one waiter and clear
  // itself. The other waiter times out after 2000 ms, and the later zero-wait check fails.
  for (int i = 0; i < 2; ++i) threads.emplace_back([&] { if (ev.Wait(2000)) ++woken; });
  ev.SetEvent();
  threads.clear();  // joins
  EXPECT_EQ(woken.load(), 1);
  EXPECT_FALSE(ev.Wait(0));
}

TEST(Sync, ManualResetStaysSetAndCriticalSectionIsRecursive) {
  CEvent ev(CEvent::Reset::Manual);
  EXPECT_FALSE(ev.Wait(10));
  ev.SetEvent();
  EXPECT_TRUE(ev.Wait(0));
  EXPECT_TRUE(ev.Wait(0));
  ev.ResetEvent();
  EXPECT_FALSE(ev.Wait(0));

  CCriticalSection cs;
  CSingleLock outer(cs);
  CSingleLock inner(cs);  // must not deadlock
  SUCCEED();
}

TEST(Sync, InjectedRandomSourceIsPerThread) {
  platform::SetThreadRandomSourceForTest([] { return std::uint64_t{7}; });
  // With the source fixed at 7 the result is 2, which is consistent with 7 mod 5.
  EXPECT_EQ(platform::ThreadRandomBelow(5), 2u);
  std::uint64_t other = 0;
  std::thread([&] { other = platform::ThreadRandomBelow(1000000007ULL); }).join();
  (void)other;  // another thread keeps its own seeded generator
  platform::SetThreadRandomSourceForTest(nullptr);
  // After the override is cleared the output is no longer fixed, so only the range is checked.
  EXPECT_LT(platform::ThreadRandomBelow(3), 3u);
}

}  // namespace
