/*
 * Tests the text helpers. These cover UTF-8 validation and UTF-8 to UTF-16 conversion both ways:
 * strict forms refuse bad input, and lenient forms put the replacement character in its place. The
 * tests also cover decoding of legacy code page 936 text.
 */
#include "platform/text/encoding.h"

#include <gtest/gtest.h>

#include <array>

namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
};

TEST(Encoding, ValidatesUtf8) {
  const std::array<Utf8Case, 9> cases{{
      {"ascii", "abc", true},
      {"chinese", "\xE4\xB8\xAD\xE6\x96\x87", true},
      {"four-byte", "\xF0\x9F\x98\x80", true},
      {"truncated", "\xE4\xB8", false},
      {"overlong", "\xC0\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above max", "\xF4\x90\x80\x80", false},
      {"lone continuation", "\x80", false},
      {"gbk", "\xD6\xD0\xCE\xC4", false},
  }};
  for (const auto& c : cases) EXPECT_EQ(platform::IsValidUtf8(c.bytes), c.valid) << c.name;
}

TEST(Encoding, Utf16RoundTripAndRepair) {
  const std::string text = "\xE4\xB8\xAD a \xF0\x9F\x98\x80";
  auto wide = platform::Utf8ToUtf16Strict(text);
  ASSERT_TRUE(wide);
  // The pair counts as two UTF-16 units, so 1+1+1+1+2 = 6.
  EXPECT_EQ(wide->size(), 6u);  // one BMP char, space, a, space, a surrogate pair
  EXPECT_EQ(platform::Utf16ToUtf8(*wide), text);

  EXPECT_FALSE(platform::Utf8ToUtf16Strict("a\xFF" "b"));
  // The lenient form replaces the bad byte with the replacement character where the strict form
  // returns nothing.
  EXPECT_EQ(platform::Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_FALSE(platform::Utf16ToUtf8Strict(std::u16string(1, char16_t(0xD800))));
  EXPECT_EQ(platform::Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

TEST(Encoding, DecodesLegacyCp936) {
  // "中文" in GBK.
  EXPECT_EQ(platform::DecodeLegacyText("\xD6\xD0\xCE\xC4"), "\xE4\xB8\xAD\xE6\x96\x87");
  // Plain ASCII, and the already-valid UTF-8 on the next line, pass through unchanged.
  EXPECT_EQ(platform::DecodeLegacyText("plain"), "plain");
  EXPECT_EQ(platform::DecodeLegacyText("\xE4\xB8\xAD"), "\xE4\xB8\xAD");
  // The strict code page 936 decoder refuses this byte pair outright.
  EXPECT_FALSE(platform::Cp936ToUtf8("\xFF\xFF"));
}

}  // namespace
