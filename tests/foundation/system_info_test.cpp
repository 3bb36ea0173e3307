/*
 * Tests system helpers: new GUID strings of 32 uppercase hex digits, the text for the thread's
 * last error code, and a time mark of whole seconds. The error tests set the code with
 * SetLastError immediately before each call on the same thread, because the result depends on it.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

#include "foundation/system_info.h"
#include "platform/base/last_error.h"

namespace {

TEST(SystemInfo, GuidsAre32UpperCaseHexDigitsAndDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string guid = NewGuidString();
    ASSERT_EQ(guid.size(), 32u) << guid;
    for (char c : guid) {
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << guid;
    }
    // With dashes removed, index 12 holds the version digit of a standard GUID, which is 4 for a
    // random one.
    EXPECT_EQ(guid[12], '4') << "a random GUID: " << guid;
    EXPECT_TRUE(seen.insert(guid).second) << "repeated: " << guid;
  }
  std::string text = "old";
  EXPECT_TRUE(FormatNewGuid(text));
  EXPECT_EQ(text.size(), 32u);
}

TEST(SystemInfo, LastErrorTexts) {
  struct Case {
    DWORD error;
    const char* expected;
  };
  // A code with no system message is expected to fall back to "Errorcode:" followed by the decimal
  // number.
  static const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
      {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
      {ERROR_MORE_DATA, "More data is available.\r\n"},
      {987654, "Errorcode:987654"},
  };
  for (const auto& c : cases) {
    SetLastError(c.error);
    EXPECT_EQ(GetLastErrorText(), c.expected) << c.error;
  }
}

// FormatLastError returns the code in both cases, but it writes the text only when a system
// message exists.
TEST(SystemInfo, FormatLastErrorLeavesTheTextWhenThereIsNoMessage) {
  SetLastError(ERROR_ACCESS_DENIED);
  std::string text = "before";
  EXPECT_EQ(FormatLastError(text), ERROR_ACCESS_DENIED);
  EXPECT_EQ(text, "Access is denied.\r\n");
  SetLastError(987654);
  text = "before";
  EXPECT_EQ(FormatLastError(text), 987654u);
  EXPECT_EQ(text, "before");
}

// The mark is bracketed by two time() reads, so it must fall between them even if a second
// boundary passes during the call.
TEST(SystemInfo, TimeMarkIsTheCurrentSecondsCount) {
  const long long before = static_cast<long long>(std::time(nullptr));
  const std::string mark = GetTimeMark();
  const long long after = static_cast<long long>(std::time(nullptr));
  ASSERT_FALSE(mark.empty());
  for (char c : mark) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c))) << mark;
  const long long value = std::atoll(mark.c_str());
  EXPECT_GE(value, before);
  EXPECT_LE(value, after);
}

}  // namespace
