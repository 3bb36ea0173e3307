/*
 * Checks CBase64Coding and the MD5 file hashing helpers against fixed vectors. Base64 cases run
 * through both the std::string and the byte-vector overloads. In these tests the string output
 * breaks lines with CR LF after 72 characters while the byte-vector output stays unbroken, and
 * decoding replaces whatever the output held. The MD5 cases hash sandbox files with different
 * chunk sizes, which must not change the digest, and every failure must leave an empty digest.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base64_coding.h"
#include "foundation/md5.h"
#include "platform/files/file_io.h"
#include "tests/support/sandbox.h"

namespace {

// Byte-for-byte conversions between strings and byte vectors, so both overloads can be fed and
// compared.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
std::string Text(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

TEST(Base64, EncodesTheRfc4648Vectors) {
  struct Case {
    const char* plain;
    const char* encoded;
  };
  static const Case cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& c : cases) {
    CBase64Coding coder;
    std::string text;
    // For these short inputs the string form and the byte-vector form give the same text, since no
    // line reaches 72 characters.
    EXPECT_TRUE(coder.Encode(Bytes(c.plain), text));
    EXPECT_EQ(text, c.encoded) << c.plain;
    std::vector<std::uint8_t> asBytes;
    EXPECT_TRUE(coder.Encode(Bytes(c.plain), asBytes));
    EXPECT_EQ(Text(asBytes), c.encoded) << c.plain;
  }
}

TEST(Base64, TextFormsBreakLinesAfter72Characters) {
  struct Case {
    std::size_t bytes;
    std::size_t lines;      // full 72-character lines, each followed by CR LF
    std::size_t restChars;  // characters after the last CR LF
  };
  // Each 3 bytes give 4 characters, so 54 bytes fill a 72-character line. 51 bytes give 68
  // characters and no break. 53 and 54 bytes both fill exactly 72 and still get CR LF after them.
  // 55 bytes give 76 = 72 + CR LF + 4, and 110 bytes give 148 = two lines + 4.
  static const Case cases[] = {{51, 0, 68}, {53, 1, 0}, {54, 1, 0}, {55, 1, 4}, {108, 2, 0}, {110, 2, 4}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> data(c.bytes);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    CBase64Coding coder;
    std::string text;
    coder.Encode(data.data(), data.size(), text);
    std::size_t pos = 0;
    for (std::size_t line = 0; line < c.lines; ++line) {
      // A full line is 72 characters plus CR LF, hence the step of 74.
      ASSERT_EQ(text.substr(pos + 72, 2), "\r\n") << c.bytes << " line " << line;
      pos += 74;
    }
    EXPECT_EQ(text.size() - pos, c.restChars) << c.bytes;
    std::vector<std::uint8_t> unbroken;
    coder.Encode(data, unbroken);
    EXPECT_EQ(Text(unbroken).find('\r'), std::string::npos) << c.bytes;
    // The byte-vector form never breaks lines, so its length is 4 per started group of 3: (55 + 2)
    // / 3 * 4 = 76.
    EXPECT_EQ(unbroken.size(), (c.bytes + 2) / 3 * 4);
  }
}

TEST(Base64, DecodesWithTheSpecifiedResults) {
  struct Case {
    const char* text;
    int result;
    const char* bytes;
  };
  // The result is 1 only when an '=' ended decoding. A complete unpadded text, a rejected text and
  // the empty text all give 0, and only the output tells them apart.
  static const Case cases[] = {
      {"Zm9v", 0, "foo"},
      {"Zm9vYmFy", 0, "foobar"},
      {"Zm8=", 1, "fo"},
      {"Zg==", 1, "f"},
      {"Zm9vYg==", 1, "foob"},
      {"Zm9v=", 1, "foo"},        // "=" first in a group ends the text
      {"Zm9vY=", 1, "foo"},       // "=" second: the group gives nothing
      {"Zm8=Zm9v", 1, "fo"},      // nothing after the padding is read
      {"Zg", 0, ""},              // ended inside a group
      {"Zm9vY", 0, ""},
      {"Zm9v!", 0, ""},           // outside the alphabet
      {"Zm-v", 0, ""},
      {"Z m\r\n9\tv", 0, "foo"},  // white space anywhere is skipped
      {"Zm9v\r\n", 0, "foo"},     // a final line break, as the encoder writes
      {"  Zm9v  ", 0, "foo"},
      {"", 0, ""},
      {"\r\n", 0, ""},
  };
  for (const auto& c : cases) {
    CBase64Coding coder;
    // The output starts with stale bytes to show Decode replaces them rather than appending, even
    // when it rejects the text.
    std::vector<std::uint8_t> out = {'s', 't', 'a', 'l', 'e'};
    EXPECT_EQ(coder.Decode(std::string(c.text), out), c.result) << c.text;
    EXPECT_EQ(Text(out), c.bytes) << c.text;
    std::vector<std::uint8_t> viaBytes;
    EXPECT_EQ(coder.Decode(Bytes(c.text), viaBytes), c.result) << c.text;
    EXPECT_EQ(Text(viaBytes), c.bytes) << c.text;
  }
}

TEST(Base64, OwnTextFormRoundTripsAtEveryLength) {
  // Lengths 0 to 229 cover every remainder mod 3 and up to four line breaks (229 bytes give 308
  // characters). The decoder must therefore skip the encoder's own CR LF.
  for (std::size_t n = 0; n < 230; ++n) {
    std::vector<std::uint8_t> data(n);
    // 255 - i * 13 wraps modulo 256, which spreads the bytes over the whole range.
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(255 - i * 13);
    CBase64Coding coder;
    std::string text;
    coder.Encode(data, text);
    std::vector<std::uint8_t> back;
    coder.Decode(text, back);
    EXPECT_EQ(back, data) << "length " << n;
  }
}

TEST(Md5, DigestsOfKnownFiles) {
  struct Case {
    std::string contents;
    std::uint32_t chunk;
    const char* digest;
  };
  // The million-byte file is hashed twice: 100000 splits it into ten equal reads, while 99999
  // leaves a last read of 10 bytes. The 43-byte sentence in chunks of 7 ends with a 1-byte read.
  // Every split must give the same digest.
  const Case cases[] = {
      {"", 100000, "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", 100000, "900150983cd24fb0d6963f7d28e17f72"},
      {"The quick brown fox jumps over the lazy dog", 7, "9e107d9d372bb6826bd81d3542a419d6"},
      {std::string(1000000, 'a'), 100000, "7707d6ae4e027c70eea2a935c2296f21"},
      {std::string(1000000, 'a'), 99999, "7707d6ae4e027c70eea2a935c2296f21"},
  };
  testsupport::Sandbox box;
  for (const auto& c : cases) {
    const std::string path = box.WriteFile("f.bin", c.contents);
    CMd5FileHelper md5(c.chunk);
    std::string digest;
    EXPECT_TRUE(md5.HashFile(digest, path)) << c.contents.size();
    EXPECT_EQ(digest, c.digest) << c.contents.size() << " bytes in chunks of " << c.chunk;
  }
}

TEST(Md5, UnreadableFilesGiveNoDigest) {
  testsupport::Sandbox box;
  box.WriteFile("dir/x", "");
  // A missing file and a directory must both fail.
  const std::string cases[] = {box.At("missing.zip"), box.At("dir")};
  for (const auto& path : cases) {
    CMd5FileHelper md5;
    // The digest starts stale to show that a failure clears it.
    std::string digest = "stale";
    EXPECT_FALSE(md5.HashFile(digest, path)) << path;
    EXPECT_EQ(digest, "") << path;
  }
}

TEST(Md5, AFileShorterThanItsSizeEndsWithAFailure) {
  testsupport::Sandbox box;
  const std::string path = box.WriteFile("short.bin", std::string(10, 'x'));
  platform::UniqueFd fd = platform::OpenFile(path, O_RDONLY);
  ASSERT_TRUE(fd);
  CMd5FileHelper md5(4);
  std::string digest;
  // The descriptor is declared to hold 20 bytes but the file has only 10. With chunks of 4 the
  // reads run dry early, so hashing must fail with an empty digest instead of digesting the
  // shorter content.
  EXPECT_FALSE(md5.HashDescriptor(digest, fd.get(), 20));
  EXPECT_EQ(digest, "");
}

TEST(Md5, DigestToHexIsLowerCaseHighNibbleFirst) {
  // Bytes such as 0x00, 0x01 and 0x0f check that each byte is padded to two digits.
  const std::uint8_t digest[16] = {0x00, 0x01, 0x0f, 0x10, 0xab, 0xcd, 0xef, 0xff,
                                   0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0};
  EXPECT_EQ(DigestToHex(digest), "00010f10abcdefff123456789abcdef0");
}

}  // namespace
