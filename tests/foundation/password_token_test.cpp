/*
 * Checks MakePasswordToken and its helpers, mostly against a fixed 32-digit hex mask. A token
 * keeps the mask's length. Its first digit stays as in the mask, the next two carry the count of
 * hex digits, the text's bytes as hex are mixed into the digits after those, and the last digit is
 * a check digit over all the others. Result 5 marks two cases: text that was cut, where a full
 * token is still made, and a mask that is too short or not hex, where the token is left empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/password_token.h"

namespace {

constexpr char kMask[] = "3F2504E04F8911D39A0C0305E82C3301";

// Recomputes the check digit as the sum of every byte but the last, mod 16, written as an
// uppercase hex digit. For "11147" the sum over "1114" is 49+49+49+52 = 199, and 199 mod 16 = 7,
// giving '7'.
char CheckDigit(const std::string& token) {
  unsigned sum = 0;
  for (std::size_t i = 0; i + 1 < token.size(); ++i) sum += static_cast<unsigned char>(token[i]);
  return "0123456789ABCDEF"[sum % 16];
}

TEST(PasswordToken, TokensForAFixedMask) {
  struct Case {
    std::string text;
    int result;
    const char* token;
  };
  // Of the 32 digits, 1 is kept, 2 hold the count and 1 is the check, which leaves 28 for the text
  // at two hex digits per byte.
  const Case cases[] = {
      {"", 0, "333504E04F8911D39A0C0305E82C3308"},
      {"a", 0, "335504E04F8911D39A0C0305E82C3944"},
      {"password", 0, "348D7FC5750A1315591860B458EEE12A"},   // reads digits it wrote
      {"abcdefghijklmn", 0, "340956BB91FF655CCB424ACA526BFC9D"},  // 14 bytes: the most that fits
      {"abcdefghijklmno", 5, "340956BB91FF655CCB424ACA526BFC9D"}, // 15: cut to 14
      {"密码", 0, "33F504E04F8911D39A018948AC7EF0AD"},
  };
  for (const auto& c : cases) {
    // "stale" shows that the token is replaced, not appended to.
    std::string token = "stale";
    EXPECT_EQ(MakePasswordToken(token, c.text, kMask), c.result) << c.text;
    EXPECT_EQ(token, c.token) << c.text;
    EXPECT_EQ(token.back(), CheckDigit(token)) << c.text;
  }
}

TEST(PasswordToken, EmptyTextKeepsTheMaskOutsideTheLengthAndCheck) {
  std::string token;
  ASSERT_EQ(MakePasswordToken(token, "", kMask), 0);
  const std::string mask = kMask;
  EXPECT_EQ(token[0], mask[0]);
  EXPECT_EQ(token.substr(3, 28), mask.substr(3, 28));
}

TEST(PasswordToken, ShortOrNonHexMasksGiveNoToken) {
  struct Case {
    const char* text;
    const char* mask;
    int result;
    const char* token;
  };
  // A 4-digit mask cannot hold 1 kept digit, 2 count digits, 2 text digits and 1 check digit, so
  // "x" is rejected. Five digits are enough for empty text, and 9 are enough for two bytes (1 + 2
  // + 4 + 1 = 8).
  static const Case cases[] = {
      {"x", "1234", 5, ""},
      {"", "", 5, ""},
      {"", "12345", 0, "11147"},
      {"ab", "123456789", 0, "115472B6C"},
      {"x", "12G45678", 5, ""},
      {"x", "1234-678", 5, ""},
  };
  for (const auto& c : cases) {
    std::string token = "stale";
    EXPECT_EQ(MakePasswordToken(token, c.text, c.mask), c.result) << c.mask;
    EXPECT_EQ(token, c.token) << c.mask;
  }
}

TEST(PasswordToken, HugeMaskStillGivesACompleteToken) {
  const std::string mask(600, 'A');
  const std::string text(300, 'z');
  std::string token;
  // Result 5 marks the 300 bytes as cut, yet the token still spans all 600 mask digits.
  EXPECT_EQ(MakePasswordToken(token, text, mask), 5);
  ASSERT_EQ(token.size(), mask.size());
  EXPECT_NE(token.substr(0, 3), "AAA") << "the count of 254 digits is embedded";
  EXPECT_EQ(token.back(), CheckDigit(token));
}

TEST(PasswordToken, HelperResults) {
  std::string digits;
  const unsigned char bytes[] = {0x00, 0x9f, 0xff};
  // Two lowercase hex digits per byte, and the return value is the number of digits written.
  EXPECT_EQ(BytesToHex(bytes, 3, digits), 6u);
  EXPECT_EQ(digits, "009fff");

  struct MixCase {
    const char* hex;
    const char* mask;
    int result;
  };
  static const MixCase mixes[] = {
      {"abcd", "12345678", 0}, {"abcde", "12345678", 2}, {"", "1234", 0}, {"", "123", 2},
  };
  for (const auto& c : mixes) {
    std::string token = "stale";
    EXPECT_EQ(MixHexIntoMask(token, c.hex, c.mask), c.result) << c.hex << " " << c.mask;
    if (c.result != 0) {
      EXPECT_EQ(token, "");
    }
  }
  std::string out;
  // 256 hex digits give 3, even though the 300-digit mask has room for them.
  EXPECT_EQ(MixHexIntoMask(out, std::string(256, 'a'), std::string(300, '0')), 3);
  EXPECT_EQ(out, "");

  EXPECT_EQ(EmbedTokenLength("000", out, 0x2f), 0);
  EXPECT_EQ(out, "021");  // 2, then 2 + 15 mod 16
  // A length of 256 gives 1, and a mask of only two digits gives 2.
  EXPECT_EQ(EmbedTokenLength("000", out, 256), 1);
  EXPECT_EQ(EmbedTokenLength("00", out, 1), 2);
}

}  // namespace
