/*
 * Tests the INI profile functions that mirror GetPrivateProfileString, GetPrivateProfileInt and
 * WritePrivateProfileString, using files in a sandbox. The read tests cover case- and
 * space-insensitive matching, quote stripping, first-match rules, cutting to a buffer size,
 * integer parsing and decoding of a GBK file. Writes must change only the target line and keep
 * line endings and a leading byte-order mark. They must also create new files for the owner only,
 * refuse text that would add or alter other lines, and lose no keys when several threads write at
 * once.
 */
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/ini/profile.h"
#include "tests/support/sandbox.h"

namespace {

// Lines end in CRLF. The sample includes a key before any section, a line with no '=', duplicated
// keys, and a second section whose name differs only in case, so each matching rule has a line to
// test.
const char kSample[] =
    "; settings\r\n"
    "key=outside any section\r\n"
    "[System]\r\n"
    "  StartPage  =  Main.html  \r\n"
    "quoted=\"  padded  \"\r\n"
    "single='x'\r\n"
    "half=\"open\r\n"
    "empty=\r\n"
    "noequals\r\n"
    "dup=first\r\n"
    "dup=second\r\n"
    "[jvq]\r\n"
    "uid=42\r\n"
    "[SYSTEM]\r\n"
    "late=from the second section\r\n"
    "[ie]\r\n"
    "version=11\r\n"
    "neg=-17abc\r\n"
    "word=abc\r\n";

TEST(IniProfile, ReadsWithTheWindowsMatchingRules) {
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  // Spaces around section names, keys and values are trimmed. A matching pair of quotes is removed
  // with its inner spaces kept, while an unmatched quote stays as text.
  static const Case cases[] = {
      {"system", "startpage", "Main.html"},
      {" SYSTEM ", "StartPage", "Main.html"},
      {"system", "quoted", "  padded  "},
      {"system", "single", "x"},
      {"system", "half", "\"open"},
      {"system", "empty", ""},
      {"system", "noequals", "<default>"},
      {"system", "dup", "first"},
      {"system", "late", "<default>"},  // only the first matching section counts
      {"system", "uid", "<default>"},
      {"JVQ", "UID", "42"},
      {"", "key", "<default>"},
      {"missing", "key", "<default>"},
      {"ie", "version", "11"},
  };
  testsupport::Sandbox box;
  const std::string path = box.WriteFile("a.ini", kSample);
  for (const auto& c : cases) {
    // 1024 is the buffer size in bytes, ample for every value here.
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "<default>", 1024, path), c.expected)
        << "[" << c.section << "] " << c.key;
  }
}

TEST(IniProfile, MissingFileGivesTheDefault) {
  testsupport::Sandbox box;
  EXPECT_EQ(GetPrivateProfileString("s", "k", "dflt", 1024, box.At("none.ini")), "dflt");
  EXPECT_EQ(GetPrivateProfileInt("s", "k", 7, box.At("none.ini")), 7);
}

TEST(IniProfile, ResultIsCutToTheBufferSizeAtACharacterBoundary) {
  struct Case {
    std::size_t bufferSize;
    const char* expected;
  };
  // The size counts bytes including room for a terminator, so size n returns at most n-1 bytes,
  // and a multi-byte character that does not fit is dropped whole. Example: abcd is 4 bytes and 课
  // is 3 in UTF-8. Size 7 allows 6 bytes, which is too few for all 7, while size 8 allows exactly
  // 7.
  static const Case cases[] = {
      {0, ""}, {1, ""}, {4, "abc"}, {5, "abcd"}, {6, "abcd"}, {7, "abcd"}, {8, "abcd课"}, {100, "abcd课本"},
  };
  testsupport::Sandbox box;
  const std::string path = box.WriteFile("a.ini", "[s]\nk=abcd课本\n");
  for (const auto& c : cases) {
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", c.bufferSize, path), c.expected)
        << "buffer " << c.bufferSize;
  }
}

TEST(IniProfile, ReadsIntegersFromTheStartOfTheValue) {
  struct Case {
    const char* key;
    int expected;
  };
  // Reads a leading integer and stops at the first non-digit, so "-17abc" gives -17. A value with
  // no leading digits gives 0; only a missing key gives the default.
  static const Case cases[] = {{"version", 11}, {"neg", -17}, {"word", 0}, {"absent", 99}};
  testsupport::Sandbox box;
  const std::string path = box.WriteFile("a.ini", kSample);
  for (const auto& c : cases) {
    EXPECT_EQ(GetPrivateProfileInt("ie", c.key, 99, path), c.expected) << c.key;
  }
}

TEST(IniProfile, Cp936FileIsDecoded) {
  testsupport::Sandbox box;
  // "课本" in GBK.
  const std::string path = box.WriteFile("gbk.ini", "[reader]\nname=\xBF\xCE\xB1\xBE\n");
  EXPECT_EQ(GetPrivateProfileString("reader", "name", "", 1024, path), "课本");
}

TEST(IniProfile, WriteReplacesOrAddsAndKeepsEveryOtherLine) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    const char* expectedFile;
  };
  // Each case starts from the same file: a comment, a blank line inside [a], and a second x under
  // [b]. "A" matches [a] regardless of case. A new key goes after the section's last line, not
  // after the blank line. A new section goes at the end, and an empty value still writes "x=".
  static const Case cases[] = {
      {"A", "x", "9", "; c\n[a]\nx=9\n\ny=2\n[b]\nx=3\n"},
      {"a", "z", "new", "; c\n[a]\nx=1\n\ny=2\nz=new\n[b]\nx=3\n"},
      {"c", "k", "v", "; c\n[a]\nx=1\n\ny=2\n[b]\nx=3\n[c]\nk=v\n"},
      {"b", "x", "", "; c\n[a]\nx=1\n\ny=2\n[b]\nx=\n"},
  };
  for (const auto& c : cases) {
    // A fresh sandbox for each case, so no write leaks into the next expectation.
    testsupport::Sandbox box;
    const std::string path = box.WriteFile("a.ini", "; c\n[a]\nx=1\n\ny=2\n[b]\nx=3\n");
    ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, path)) << c.key;
    EXPECT_EQ(box.ReadFile("a.ini"), c.expectedFile) << "[" << c.section << "] " << c.key;
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "<none>", 1024, path), c.value);
  }
}

TEST(IniProfile, WriteKeepsCrLfLinesAndTheBom) {
  testsupport::Sandbox box;
  const std::string path = box.WriteFile("a.ini", "\xEF\xBB\xBF[s]\r\nk=1\r\n");
  ASSERT_TRUE(WritePrivateProfileString("s", "j", "2", path));
  // The new line follows the file's CRLF endings, and the byte-order mark stays in front.
  EXPECT_EQ(box.ReadFile("a.ini"), "\xEF\xBB\xBF[s]\r\nk=1\r\nj=2\r\n");
  EXPECT_EQ(GetPrivateProfileString("s", "k", "", 1024, path), "1");
}

TEST(IniProfile, NewFileIsCreatedForItsOwnerOnly) {
  testsupport::Sandbox box;
  const std::string path = box.At("new.ini");
  ASSERT_TRUE(WritePrivateProfileString("session", "un", "u1", path));
  // A new file gets LF endings and holds only the one section.
  EXPECT_EQ(box.ReadFile("new.ini"), "[session]\nun=u1\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // 0600 means read and write for the owner, with no access for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(IniProfile, WriteIntoAMissingFolderFails) {
  testsupport::Sandbox box;
  EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", box.At("no/such/a.ini")));
  // A missing folder is reported as file-not-found and is not created.
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(IniProfile, TextsThatWouldChangeOtherLinesAreRefused) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // Each case holds a line break, a misplaced bracket, '=' or ';', or an empty key. Once written,
  // such text would read back as another section, key or comment; the first case would add a
  // [system] section with its own startpage.
  static const Case cases[] = {
      {"s", "k", "a\n[system]\nstartpage=evil"},
      {"s", "k", "a\rb"},
      {"s\n[x", "k", "v"},
      {"s]x", "k", "v"},
      {"s", "k=j", "v"},
      {"s", "[k", "v"},
      {"s", ";k", "v"},
      {"s", "", "v"},
      {"s", "k\nj", "v"},
  };
  testsupport::Sandbox box;
  const std::string path = box.WriteFile("a.ini", "[s]\nk=1\n");
  for (const auto& c : cases) {
    // Cleared first, so a leftover ERROR_INVALID_PARAMETER from an earlier case cannot make the
    // check pass.
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, path)) << c.value;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.value;
  }
  // Every refusal leaves the file unchanged, byte for byte.
  EXPECT_EQ(box.ReadFile("a.ini"), "[s]\nk=1\n");
}

TEST(IniProfile, ThreadsWritingDifferentKeysLoseNone) {
  testsupport::Sandbox box;
  const std::string path = box.At("t.ini");
  constexpr int kThreads = 4;
  constexpr int kKeys = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kKeys; ++k) {
        // Each thread writes its own 25 keys into one section of the same file. Any lost
        // read-modify-write would show up as a missing key below.
        WritePrivateProfileString("s", "k" + std::to_string(t) + "_" + std::to_string(k), "v", path);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kKeys; ++k) {
      const std::string key = "k" + std::to_string(t) + "_" + std::to_string(k);
      EXPECT_EQ(GetPrivateProfileString("s", key, "", 16, path), "v") << key;
    }
  }
}

}  // namespace
