/*
 * Checks the daily log writer byte for byte. The fixture pins the time zone to UTC, points the
 * program path into a sandbox and swaps the log clock for a lambda that reads now_. Each test
 * therefore sets the stamp and the day's file name just by changing now_ before a write. Entries
 * land in log/ beside that program path, in the file for the entry's own day. WriteLog entries end
 * with one more CRLF than WriteLogString entries.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/daily_log.h"
#include "platform/base/program_folder.h"
#include "platform/sync/thread.h"
#include "tests/support/sandbox.h"

namespace {

// 2026-12-14 23:59:59 UTC.
constexpr std::time_t kLastSecondOfTheDay = 1797292799;

class DailyLog : public ::testing::Test {
 protected:
  // UTC is set before anything formats a time, so the stamp and the day's file name come out the
  // same on any machine.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    platform::SetProgramFilePathForTest(box_.At("bookshelf"));
    // The clock lambda captures this, so it must be cleared in TearDown before the fixture is
    // destroyed.
    foundation::SetLogClockForTest([this] { return now_; });
  }
  void TearDown() override {
    foundation::SetLogClockForTest({});
    platform::SetProgramFilePathForTest("");
  }
  std::string Log(const std::string& name) { return box_.ReadFile("log/" + name); }

  testsupport::Sandbox box_;
  std::time_t now_ = kLastSecondOfTheDay;
};

// All cases append to the same file in order, so expected grows case by case and each check
// compares the whole file so far.
TEST_F(DailyLog, EntriesHaveTheExactBytes) {
  struct Case {
    const char* what;
    std::function<void()> write;
    std::string bytes;
  };
  const Case cases[] = {
      {"WriteLogString", [] { WriteLogString("abc"); }, "26-12-14 23:59:59 : abc\r\n"},
      {"WriteLog", [] { WriteLog("%s%c", "ab", 'c'); }, "26-12-14 23:59:59 : abc\r\n\r\n"},
      {"line breaks kept", [] { WriteLogString("one\r\ntwo"); }, "26-12-14 23:59:59 : one\r\ntwo\r\n"},
      {"no format in text", [] { WriteLogString("100% %s %n"); }, "26-12-14 23:59:59 : 100% %s %n\r\n"},
      {"outside text as argument", [] { WriteLog("%s", "50% %d"); }, "26-12-14 23:59:59 : 50% %d\r\n\r\n"},
      {"Chinese", [] { WriteLogString("书架"); }, "26-12-14 23:59:59 : 书架\r\n"},
  };
  std::string expected;
  for (const auto& c : cases) {
    c.write();
    expected += c.bytes;
    EXPECT_EQ(Log("log261214.txt"), expected) << c.what;
  }
}

TEST_F(DailyLog, AnEntryJustAfterMidnightStartsTheNextDaysFile) {
  WriteLogString("late");
  now_ = kLastSecondOfTheDay + 1;
  WriteLog("early %d", 1);
  EXPECT_EQ(Log("log261214.txt"), "26-12-14 23:59:59 : late\r\n");
  EXPECT_EQ(Log("log261215.txt"), "26-12-15 00:00:00 : early 1\r\n\r\n");
}

// The first write creates the log folder. The second sandbox holds a plain file named log, so
// later writes cannot make the folder and must leave that file as it was.
TEST_F(DailyLog, AMissingOrUnusableFolderLosesTheEntryQuietly) {
  WriteLogString("creates the folder");
  EXPECT_EQ(Log("log261214.txt"), "26-12-14 23:59:59 : creates the folder\r\n");
  testsupport::Sandbox other;
  other.WriteFile("log", "a file where the folder should be");
  platform::SetProgramFilePathForTest(other.At("bookshelf"));
  WriteLogString("lost");
  WriteLog("%s", "lost too");
  EXPECT_EQ(other.ReadFile("log"), "a file where the folder should be");
}

TEST_F(DailyLog, EntriesFromManyThreadsNeverInterleave) {
  constexpr int kThreads = 8, kEntries = 40;
  {
    std::vector<platform::JoinableThread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        const std::string text = "thread " + std::to_string(t) + " " + std::string(200, 'a' + t);
        for (int i = 0; i < kEntries; ++i) {
          if (i % 2) {
            WriteLogString(text);
          } else {
            WriteLog("%s", text.c_str());
          }
        }
      });
    }
  }
  const std::string log = Log("log261214.txt");
  std::size_t entries = 0, pos = 0;
  // Only stamped lines are counted; the blank line after each WriteLog entry holds no stamp and is
  // skipped.
  while ((pos = log.find("26-12-14 23:59:59 : thread ", pos)) != std::string::npos) {
    const std::size_t end = log.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    const std::string line = log.substr(pos, end - pos);
    const char letter = line.back();
    // 27 bytes of stamp and the word thread, then the one-digit thread number and a space, then
    // 200 letters: 229 bytes per entry.
    EXPECT_EQ(line.size(), 27 + 2 + 200u) << line;
    // From index 29 on, every byte must be the thread's own letter, so bytes from another thread
    // inside the line fail here.
    EXPECT_EQ(line.find_first_not_of(letter, 29), std::string::npos) << line;
    ++entries;
    pos = end;
  }
  // 8 threads times 40 entries gives 320.
  EXPECT_EQ(entries, static_cast<std::size_t>(kThreads * kEntries));
}

}  // namespace
