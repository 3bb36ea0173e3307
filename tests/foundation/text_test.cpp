/*
 * Tests text helpers: escaping and unescaping for script string literals, URL encoding, splitting
 * by delimiter characters or by a separator string, VARIANT to text, and conversions between
 * UTF-8, ANSI and wide text, with and without fixed buffers. Printable shows every byte outside
 * printable ASCII as <XX>, so failure messages reveal control and high bytes. Escaping is checked
 * in both directions: every byte alone, and a text of all bytes, must survive escape followed by
 * unescape. The escaped form must also parse as a JSON string back to the same text. Each buffer
 * conversion gets one byte beyond its stated capacity, prefilled with 'X', so the terminator and
 * any overrun are visible.
 */
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/script_text.h"
#include "foundation/string_lists.h"
#include "foundation/text_conversions.h"
#include "platform/text/encoding.h"

namespace {

// "书架" in GBK: not valid UTF-8.
const std::string kGbk = "\xCA\xE9\xBC\xDC";

// Bytes are read as unsigned so values from 0x80 up print as two hex digits instead of a
// sign-extended number.
std::string Printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "<%02X>", c);
      out += buf;
    }
  }
  return out;
}

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(ScriptText, EscapesTheSevenCharactersAndEveryOtherControlByte) {
  const TextCase cases[] = {
      {"a\\n", "a\\\\n"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"\b\f\r\n\t", "\\b\\f\\r\\n\\t"},
      {std::string("\x01\x1f\x0b\x1b", 4), "\\u0001\\u001f\\u000b\\u001b"},
      {"'single' \x7f", "'single' \x7f"},
      {"书架/\\", "书架/\\\\"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.input;
    EscapeScriptText(text);
    EXPECT_EQ(text, c.expected) << Printable(c.input);
    std::string buffer = "head:";
    EXPECT_EQ(EscapeScriptTextToBuffer(buffer, c.input.c_str()), c.expected.size()) << Printable(c.input);
    EXPECT_EQ(buffer, "head:" + c.expected) << Printable(c.input);
  }
  std::string untouched = "keep";
  EXPECT_EQ(EscapeScriptTextToBuffer(untouched, nullptr), 0u);
  EXPECT_EQ(untouched, "keep");
}

// Every byte from 01 to FF alone, and texts that look like escapes or hold
// the six bytes an older unescaper used as a backslash placeholder.
std::vector<std::string> RoundTripTexts() {
  std::vector<std::string> texts;
  // The texts cover byte values 1 to 255; the zero byte is not among them.
  for (int b = 1; b < 256; ++b) texts.emplace_back(1, static_cast<char>(b));
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  texts.push_back(all);
  texts.push_back("\n\r\t\t\r\n");
  texts.push_back("x\\\n\r\t\t\r\ny");
  texts.push_back("\\n\\r\\t\\t\\r\\n");
  texts.push_back("\\u0041 \\u001f \\");
  texts.push_back("C:\\书架\\课本.txt");
  return texts;
}

TEST(ScriptText, UnescapeUndoesEscapeForEveryByte) {
  for (const auto& original : RoundTripTexts()) {
    std::string text = original;
    EscapeScriptText(text);
    UnescapeScriptText(text);
    EXPECT_EQ(text, original) << Printable(original);
  }
}

TEST(ScriptText, EscapedTextIsAValidJsonString) {
  for (const auto& original : RoundTripTexts()) {
    std::string text = original;
    EscapeScriptText(text);
    // JSON itself only carries UTF-8; skip the lone high bytes.
    bool utf8 = true;
    // Only all-ASCII texts and the one path of valid UTF-8 are parsed, so the all-bytes text is
    // skipped along with the single high bytes.
    for (unsigned char c : original) utf8 = utf8 && c < 0x80;
    if (!utf8 && original != "C:\\书架\\课本.txt") continue;
    const std::string json = "\"" + text + "\"";
    // cJSON_Parse returns null on malformed input and cJSON_IsString is false for null, so a bad
    // escape fails the assertion instead of crashing. The parsed node must be released with
    // cJSON_Delete.
    cJSON* node = cJSON_Parse(json.c_str());
    ASSERT_TRUE(cJSON_IsString(node)) << Printable(original);
    EXPECT_EQ(std::string(node->valuestring), original) << Printable(original);
    cJSON_Delete(node);
  }
}

TEST(ScriptText, UnescapeWorksInOnePassAndKeepsUnknownEscapes) {
  const TextCase cases[] = {
      {"\\n\\r\\t\\t\\r\\n", "\n\r\t\t\r\n"},
      {"\\\\n", "\\n"},
      {"\\\"", "\""},
      {"\\q\\", "\\q\\"},
      {"\\u0041", "\\u0041"},
      {"\\u001F\\u0000", std::string("\x1f\0", 2)},
      {"\\u001", "\\u001"},
      {"书\\n架", "书\n架"},
  };
  for (const auto& c : cases) {
    std::string text = c.input;
    UnescapeScriptText(text);
    EXPECT_EQ(text, c.expected) << Printable(c.input);
  }
}

// Only ASCII letters and digits pass unchanged. Space and the other whitespace control bytes
// become '+'. Every other byte, including '-', '_', '.', '~' and each byte of multibyte text,
// becomes '%' plus two uppercase hex digits.
TEST(ScriptText, UrlEncodeKeepsOnlyLettersAndDigits) {
  const TextCase cases[] = {
      {"abcXYZ019", "abcXYZ019"},
      {"a b", "a+b"},
      {"\t\n\v\f\r", "+++++"},
      {"-_.~", "%2D%5F%2E%7E"},
      {"书", "%E4%B9%A6"},
      {kGbk, "%CA%E9%BC%DC"},
      {"a=1&b=/", "a%3D1%26b%3D%2F"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.input), c.expected) << Printable(c.input);
}

// Each character of the delimiter set separates pieces, and empty pieces are dropped. The vector
// is appended to, not cleared, which the leading "kept" element checks. An empty delimiter set
// yields the whole text as one piece. A null text or null delimiters return false and add nothing.
TEST(StringLists, SplitByCharsDropsEmptyPiecesAndAppends) {
  struct Case {
    const char* text;
    const char* delimiters;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {";;;", ";", {}},
      {"a;b,,c;", ";,", {"a", "b", "c"}},
      {"书;架", ";", {"书", "架"}},
      {"abc", "", {"abc"}},
      {"", ";", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> out = {"kept"};
    EXPECT_TRUE(SplitByChars(c.text, out, c.delimiters)) << c.text;
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(out, expected) << c.text << " by " << c.delimiters;
  }
  std::vector<std::string> out;
  EXPECT_FALSE(SplitByChars(nullptr, out, ";"));
  EXPECT_FALSE(SplitByChars("a;b", out, nullptr));
  EXPECT_TRUE(out.empty());
}

// The whole separator string is matched as one unit, including a multibyte one such as the
// full-width comma. With skipEmpty false, n separators give n+1 pieces, so ";;;" gives four empty
// strings and an empty text gives one. An empty separator returns false and adds nothing.
TEST(StringLists, SplitStringKeepsOrSkipsEmptyPieces) {
  struct Case {
    const char* text;
    const char* separator;
    bool skipEmpty;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {";;;", ";", false, {"", "", "", ""}},
      {";;;", ";", true, {}},
      {"a<>b<><>c", "<>", false, {"a", "b", "", "c"}},
      {"a<>b<><>c", "<>", true, {"a", "b", "c"}},
      {"whole", ";", true, {"whole"}},
      {"", ";", false, {""}},
      {"", ";", true, {}},
      {"书，架，", "，", false, {"书", "架", ""}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> out = {"kept"};
    EXPECT_TRUE(SplitString(out, c.separator, c.text, c.skipEmpty)) << c.text;
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(out, expected) << c.text << " skip " << c.skipEmpty;
  }
  std::vector<std::string> out;
  EXPECT_FALSE(SplitString(out, "", "a;b", false));
  EXPECT_TRUE(out.empty());
}

// The cases expect VT_EMPTY, VT_NULL, VT_DISPATCH and unlisted types such as VT_I8 to give empty
// text. Booleans give -1 and 0, and floats are printed with six decimals as with printf "%f".
// BYREF values are read through their pointer.
TEST(Conversions, VariantToStringByType) {
  std::int32_t referenced = -42;
  std::u16string referencedText = u"引用";
  auto make = [](VARTYPE vt) {
    VARIANT v;
    v.vt = vt;
    return v;
  };
  struct Case {
    const char* what;
    VARIANT value;
    const char* expected;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", make(VT_EMPTY), ""});
  cases.push_back({"null", make(VT_NULL), ""});
  VARIANT i2 = make(VT_I2);
  i2.iVal = -7;
  cases.push_back({"i2", i2, "-7"});
  cases.push_back({"bool true", MakeVariantBool(true), "-1"});
  cases.push_back({"bool false", MakeVariantBool(false), "0"});
  cases.push_back({"i4", MakeVariantI4(2147483647), "2147483647"});
  VARIANT r8 = make(VT_R8);
  r8.dblVal = 1.5;
  cases.push_back({"r8", r8, "1.500000"});
  VARIANT r4 = make(VT_R4);
  r4.fltVal = -0.25f;
  cases.push_back({"r4", r4, "-0.250000"});
  cases.push_back({"bstr", MakeVariantBstr(u"书架 ok"), "书架 ok"});
  VARIANT ui1 = make(VT_UI1);
  ui1.bVal = 200;
  cases.push_back({"ui1", ui1, "200"});
  VARIANT byrefI4 = make(VT_I4 | VT_BYREF);
  byrefI4.plVal = &referenced;
  cases.push_back({"i4 by reference", byrefI4, "-42"});
  VARIANT byrefBstr = make(VT_BSTR | VT_BYREF);
  byrefBstr.pbstrVal = &referencedText;
  cases.push_back({"bstr by reference", byrefBstr, "引用"});
  cases.push_back({"null reference", make(VT_I4 | VT_BYREF), ""});
  VARIANT i8 = make(VT_I8);
  i8.llVal = 5;
  cases.push_back({"other type", i8, ""});
  cases.push_back({"dispatch", make(VT_DISPATCH), ""});
  for (const auto& c : cases) EXPECT_EQ(VariantToString(c.value), c.expected) << c.what;
}

// Utf8ToAnsi and AnsiToUtf8 must agree. Valid UTF-8 passes through unchanged, while invalid or
// truncated sequences become U+FFFD, so each output is valid UTF-8. Replaced cases give only a
// prefix and a suffix, because the test does not fix how many replacement characters appear. A
// null input gives empty text and true.
TEST(Conversions, LenientConversionsReplaceInvalidBytes) {
  const std::string kReplacement = "\xEF\xBF\xBD";
  struct Case {
    std::string input;
    std::string prefix;  // what the result must begin with
    std::string suffix;  // and end with
    bool replaced;       // whether U+FFFD must appear
  };
  const Case cases[] = {
      {"书架 abc", "书架 abc", "", false},
      {kGbk + "x", kReplacement, "x", true},
      {"a\xC0\xAF" "b", "a" + kReplacement, "b", true},
      {"ok\xE4\xB9", "ok" + kReplacement, "", true},
      {"", "", "", false},
  };
  for (const auto& c : cases) {
    std::string out = "stale";
    EXPECT_TRUE(Utf8ToAnsi(out, c.input.c_str())) << Printable(c.input);
    EXPECT_EQ(AnsiToUtf8(c.input), out) << Printable(c.input);
    EXPECT_EQ(out.rfind(c.prefix, 0), 0u) << Printable(c.input) << " gave " << Printable(out);
    EXPECT_TRUE(out.size() >= c.suffix.size() && out.compare(out.size() - c.suffix.size(), c.suffix.size(), c.suffix) == 0)
        << Printable(c.input) << " gave " << Printable(out);
    EXPECT_EQ(out.find(kReplacement) != std::string::npos, c.replaced) << Printable(c.input);
    EXPECT_TRUE(platform::IsValidUtf8(out)) << Printable(out);
    if (!c.replaced) {
      EXPECT_EQ(out, c.input);
    }
  }
  std::string out = "stale";
  EXPECT_TRUE(Utf8ToAnsi(out, nullptr));
  EXPECT_EQ(out, "");
}

// Length is the capacity on the way in and the written length on the way out. Invalid UTF-8 is
// rejected, not replaced, and text longer than the capacity fails with an empty result. A capacity
// equal to the text length is enough, since the terminator goes into the extra byte the caller
// reserves, and embedded zero bytes are copied. With capacity 0, the cases expect valid input to
// succeed with nothing written and invalid input to fail.
TEST(Conversions, Utf8ToAnsiBufferIsStrictAndKeepsToItsCapacity) {
  struct Case {
    std::string bytes;
    std::size_t capacity;
    bool ok;
    std::string expected;
  };
  const std::string text = "书架ab";  // 8 bytes
  const Case cases[] = {
      {text, 8, true, text},
      {text, 100, true, text},
      {text, 7, false, ""},
      {text, 0, true, ""},
      {"", 10, true, ""},
      {kGbk, 100, false, ""},
      {kGbk, 0, false, ""},
      {"\xE4\xB9", 10, false, ""},
      {"\xED\xA0\x80", 10, false, ""},
      {std::string("a\0b", 3), 10, true, std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    std::vector<char> buffer(c.capacity + 1, 'X');
    std::size_t length = c.capacity;
    EXPECT_EQ(Utf8ToAnsiBuffer(buffer.data(), length, c.bytes.data(), c.bytes.size()), c.ok)
        << Printable(c.bytes) << " capacity " << c.capacity;
    // The first byte must be a terminator whenever no text is expected, so a failed call leaves
    // empty text and never partial output.
    EXPECT_EQ(buffer[0] == '\0', c.expected.empty() || c.expected[0] == '\0') << Printable(c.bytes);
    if (c.ok) {
      EXPECT_EQ(length, c.expected.size()) << Printable(c.bytes);
      EXPECT_EQ(std::string(buffer.data(), length), c.expected) << Printable(c.bytes);
      EXPECT_EQ(buffer[length], '\0') << Printable(c.bytes);
    }
  }
}

// Output is UTF-8: a capacity of 6 holds the two three-byte characters, and 5 fails. The cases
// expect a lone 0xD800 unit to become the three-byte replacement character and a surrogate pair to
// become one four-byte sequence.
TEST(Conversions, WideToAnsiBufferKeepsToItsCapacity) {
  struct Case {
    std::u16string units;
    std::size_t capacity;
    bool ok;
    std::string expected;
  };
  const Case cases[] = {
      {u"书架", 6, true, "书架"},
      {u"书架", 5, false, ""},
      {u"", 0, true, ""},
      {u"abc", 0, false, ""},
      {std::u16string(1, static_cast<char16_t>(0xD800)), 3, true, "\xEF\xBF\xBD"},
      {u"\U0001F600", 4, true, "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    std::vector<char> buffer(c.capacity + 1, 'X');
    std::size_t length = c.capacity;
    EXPECT_EQ(WideToAnsiBuffer(buffer.data(), length, c.units.data(), c.units.size()), c.ok)
        << c.expected << " capacity " << c.capacity;
    EXPECT_EQ(buffer[0], c.ok && !c.expected.empty() ? c.expected[0] : '\0');
    if (c.ok) {
      EXPECT_EQ(std::string(buffer.data(), length), c.expected);
      EXPECT_EQ(buffer[length], '\0');
    }
  }
}

// Only the lead and continuation byte pattern is tested, and at least one multibyte sequence is
// needed, so empty and pure-ASCII text give false. The cases accept lead bytes from 0xC0 up to
// 0xFE followed by continuation bytes, including forms that strict UTF-8 decoders reject. A
// sequence cut short anywhere gives false, as does a null pointer.
TEST(Conversions, IsUtf8TextIsAStructuralTest) {
  struct Case {
    std::string bytes;
    bool expected;
  };
  const Case cases[] = {
      {"", false},
      {"plain ascii", false},
      {"书架", true},
      {"abc 书", true},
      {"\xE4\xB9", false},
      {kGbk, false},
      {"\x80", false},
      {"\xC0\x80", true},
      {"\xF8\x88\x80\x80\x80", true},
      {"\xFC\x84\x80\x80\x80\x80", true},
      {"\xFC\x84\x80\x80\x80", false},
      {"\xFE\x80\x80\x80\x80", true},
      {"\xC3\xA9x\xC3", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsUtf8Text(c.bytes.data(), c.bytes.size()), c.expected) << Printable(c.bytes);
  }
  EXPECT_FALSE(IsUtf8Text(nullptr, 4));
}

}  // namespace
