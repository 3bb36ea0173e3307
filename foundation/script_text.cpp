#include "foundation/script_text.h"

#include <cstring>

namespace {

const char kHexLower[] = "0123456789abcdef";
const char kHexUpper[] = "0123456789ABCDEF";

// The letter of a two-character escape, or 0 when the byte has none.
char ShortEscape(unsigned char c) {
  switch (c) {
    case '\\': return '\\';
    case '"': return '"';
    case 0x08: return 'b';
    case 0x0C: return 'f';
    case 0x0D: return 'r';
    case 0x0A: return 'n';
    case 0x09: return 't';
    default: return 0;
  }
}

// The byte an escape letter stands for, or -1.
int ShortUnescape(char letter) {
  switch (letter) {
    case '\\': return '\\';
    case '"': return '"';
    case 'b': return 0x08;
    case 'f': return 0x0C;
    case 'r': return 0x0D;
    case 'n': return 0x0A;
    case 't': return 0x09;
    default: return -1;
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The control byte of "\u00xx" at text[i], or -1 when there is none.
int ControlEscapeAt(const std::string& text, std::size_t i) {
  if (i + 6 > text.size() || text[i + 1] != 'u' || text[i + 2] != '0' || text[i + 3] != '0') return -1;
  const int high = HexValue(text[i + 4]);
  const int low = HexValue(text[i + 5]);
  if (high < 0 || low < 0 || high > 1) return -1;
  return high * 16 + low;
}

void AppendEscaped(std::string& out, const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (const char letter = ShortEscape(c)) {
      out.push_back('\\');
      out.push_back(letter);
    } else if (c < 0x20) {
      out += "\\u00";
      // The high and low nibbles index the table: 0x1B gives '1' then 'b'.
      out.push_back(kHexLower[c >> 4]);
      out.push_back(kHexLower[c & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

bool IsFormSpace(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::size_t EscapeScriptTextToBuffer(std::string& out, const char* text) {
  if (text == nullptr) return 0;
  const std::size_t before = out.size();
  AppendEscaped(out, text, std::strlen(text));
  return out.size() - before;
}

void EscapeScriptText(std::string& text) {
  std::string out;
  // One eighth extra is reserved as room for escapes; the string still grows past it when more is
  // needed.
  out.reserve(text.size() + text.size() / 8);
  AppendEscaped(out, text.data(), text.size());
  text.swap(out);
}

void UnescapeScriptText(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash as the last byte has nothing after it, so it is copied as it stands.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    if (const int c = ShortUnescape(text[i + 1]); c >= 0) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (const int control = ControlEscapeAt(text, i); control >= 0) {
      out.push_back(static_cast<char>(control));
      // Together with the loop's increment, this skips the backslash and the five characters
      // "u00xx".
      i += 5;
    } else {
      // Only the backslash is pushed here; the following character is copied on the next
      // iteration, so "\q" stays "\q".
      out.push_back('\\');
    }
  }
  text.swap(out);
}

std::string UrlEncode(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsAsciiAlnum(c)) {
      out.push_back(ch);
    } else if (IsFormSpace(c)) {
      out.push_back('+');
    } else {
      out.push_back('%');
      // '/' (0x2F) gives "%2F"; bytes above 0x7F are encoded too, since IsAsciiAlnum rejects them.
      out.push_back(kHexUpper[c >> 4]);
      out.push_back(kHexUpper[c & 0xF]);
    }
  }
  return out;
}
