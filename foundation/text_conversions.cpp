/*
 * Turns automation VARIANTs into text and moves text between UTF-8, the ANSI side and UTF-16
 * through the platform encoding helpers. The buffer-filling forms report the written length back
 * through a reference. IsUtf8Text is a separate byte-level check that counts the continuation
 * bytes each lead byte announces.
 */
#include "foundation/text_conversions.h"

#include <cstring>

#include "platform/text/encoding.h"

namespace {

// Copies the text into the caller's buffer when it fits the capacity.
bool CopyIntoBuffer(char* out, std::size_t& length, const std::string& text) {
  // length excludes the NUL, so out must hold length + 1 bytes: a capacity of 5 fits "hello" and
  // the NUL goes to out[5].
  if (text.size() > length) return false;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  length = text.size();
  return true;
}

// Number of continuation bytes a lead byte announces, or -1 for a byte that
// cannot start a sequence.
int ExpectedContinuations(unsigned char c) {
  if (c < 0x80) return 0;
  // Lead bytes of the 5- and 6-byte forms are accepted. Every byte from 0xF8 up other than 0xFC
  // and 0xFD announces four.
  if (c == 0xFC || c == 0xFD) return 5;
  if (c >= 0xF8) return 4;
  if (c >= 0xF0) return 3;
  if (c >= 0xE0) return 2;
  if (c >= 0xC0) return 1;
  // 0x80–0xBF are continuation bytes and cannot start a sequence.
  return -1;
}

}  // namespace

std::string VariantToString(const VARIANT& value) {
  switch (value.vt) {
    case VT_I2: return std::to_string(value.iVal);
    // VARIANT_TRUE is -1, so true prints as "-1".
    case VT_BOOL: return std::to_string(value.boolVal);
    case VT_I4: return std::to_string(value.lVal);
    case VT_R4: return std::to_string(static_cast<double>(value.fltVal));
    case VT_R8: return std::to_string(value.dblVal);
    case VT_BSTR: return platform::Utf16ToUtf8(value.bstrVal);
    case VT_UI1: return std::to_string(value.bVal);
    case VT_I4 | VT_BYREF: return value.plVal ? std::to_string(*value.plVal) : std::string();
    case VT_BSTR | VT_BYREF: return value.pbstrVal ? platform::Utf16ToUtf8(*value.pbstrVal) : std::string();
    default: return std::string();
  }
}

std::string AnsiToUtf8(const std::string& text) { return platform::SanitizeUtf8(text); }

bool Utf8ToAnsi(std::string& out, const char* utf8) {
  out.clear();
  if (utf8 == nullptr) return true;
  out = platform::SanitizeUtf8(utf8);
  return true;
}

bool Utf8ToAnsiBuffer(char* out, std::size_t& length, const char* utf8, std::size_t count) {
  if (out == nullptr) return false;
  // The terminator is written before any check, so out is NUL-terminated on every return past this
  // point.
  out[0] = '\0';
  const std::string_view bytes(utf8 ? utf8 : "", utf8 ? count : 0);
  if (!platform::IsValidUtf8(bytes)) return false;
  // Zero capacity: length stays 0 and only the NUL at out[0] is written.
  if (length == 0) return true;
  return CopyIntoBuffer(out, length, std::string(bytes));
}

bool WideToAnsiBuffer(char* out, std::size_t& length, const char16_t* units, std::size_t count) {
  if (out == nullptr) return false;
  out[0] = '\0';
  // Null or empty input sets length to 0 and gives true with the empty text.
  if (units == nullptr || count == 0) {
    length = 0;
    return true;
  }
  return CopyIntoBuffer(out, length, platform::Utf16ToUtf8(std::u16string_view(units, count)));
}

bool IsUtf8Text(const void* bytes, std::uint64_t length) {
  if (bytes == nullptr || length == 0) return false;
  const auto* p = static_cast<const unsigned char*>(bytes);
  int pending = 0;
  bool sawHighBit = false;
  for (std::uint64_t i = 0; i < length; ++i) {
    const unsigned char c = p[i];
    if (c & 0x80) sawHighBit = true;
    if (pending > 0) {
      // A lead byte followed by a non-continuation byte fails, as in 0xC3 0x41.
      if ((c & 0xC0) != 0x80) return false;
      --pending;
      continue;
    }
    pending = ExpectedContinuations(c);
    if (pending < 0) return false;
  }
  // Nonzero pending means the data ended mid-sequence; sawHighBit makes pure ASCII fail.
  return pending == 0 && sawHighBit;
}
