/*
 * Converts text between UTF-8, UTF-16 and CP936. One UTF-8 decoder checks a single sequence at a
 * time and serves both the validity check and UTF-8 to UTF-16 conversion. Strict callers get
 * nullopt at the first bad sequence; lenient ones get U+FFFD and skip the bytes InvalidRun
 * measures. CP936 goes through iconv, and legacy text tries UTF-8, then CP936, then repair.
 */
#include "platform/text/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace platform {
namespace {

// Decodes one UTF-8 sequence at bytes[i]; returns its length, or 0 when the
// sequence is invalid.
std::size_t DecodeOne(std::string_view bytes, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(bytes[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len;
  char32_t min;
  // C0 and C1 are left out because they could only start overlong two-byte forms; F5 and above
  // would exceed U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2; cp = b0 & 0x1F; min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3; cp = b0 & 0x0F; min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4; cp = b0 & 0x07; min = 0x10000;
  } else {
    return 0;
  }
  // A lead byte whose sequence runs past the end counts as invalid.
  if (i + len > bytes.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(bytes[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // min rejects overlong forms: E0 80 80 decodes to 0, below 0x800. F4 90 80 80 decodes to
  // 0x110000 and fails the upper bound.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Length of the maximal invalid prefix to replace by one U+FFFD: the lead
// byte plus the continuation bytes that could still belong to it.
std::size_t InvalidRun(std::string_view bytes, std::size_t i) {
  std::size_t n = 1;
  const auto b0 = static_cast<unsigned char>(bytes[i]);
  // A stray continuation byte such as 0x80 gives want 1, so it is replaced on its own.
  std::size_t want = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
  while (n < want && i + n < bytes.size() &&
         (static_cast<unsigned char>(bytes[i + n]) & 0xC0) == 0x80) {
    ++n;
  }
  return n;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    // U+1F600 becomes 0xF600 here, giving the pair D83D (0xD800 + 0x3D) and DE00 (0xDC00 + 0x200).
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::optional<std::u16string> Utf8ToUtf16Impl(std::string_view utf8, bool strict) {
  std::u16string out;
  // Each UTF-16 unit comes from at least one input byte, so the byte count is an upper bound.
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp;
    std::size_t n = DecodeOne(utf8, i, cp);
    if (n == 0) {
      if (strict) return std::nullopt;
      out.push_back(static_cast<char16_t>(kReplacementChar));
      i += InvalidRun(utf8, i);
      continue;
    }
    AppendUtf16(out, cp);
    i += n;
  }
  return out;
}

std::optional<std::string> Utf16ToUtf8Impl(std::u16string_view utf16, bool strict) {
  std::string out;
  // One unit yields at most 3 bytes and a surrogate pair 4 bytes for two units, so this bound
  // covers every input.
  out.reserve(utf16.size() * 3);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() &&
        utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (strict) return std::nullopt;
      cp = kReplacementChar;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t cp;
    std::size_t n = DecodeOne(bytes, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::optional<std::u16string> Utf8ToUtf16Strict(std::string_view utf8) {
  return Utf8ToUtf16Impl(utf8, true);
}

// The lenient path never returns nullopt, so the dereference always has a value.
std::u16string Utf8ToUtf16(std::string_view utf8) { return *Utf8ToUtf16Impl(utf8, false); }

std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view utf16) {
  return Utf16ToUtf8Impl(utf16, true);
}

std::string Utf16ToUtf8(std::u16string_view utf16) { return *Utf16ToUtf8Impl(utf16, false); }

std::string SanitizeUtf8(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  // The round trip replaces each invalid run with U+FFFD and leaves valid sequences as they were.
  return Utf16ToUtf8(Utf8ToUtf16(bytes));
}

std::optional<std::string> Cp936ToUtf8(std::string_view bytes) {
  iconv_t raw = iconv_open("UTF-8", "CP936");
  if (raw == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::unique_ptr<void, IconvCloser> cd(raw);
  // The estimate is only a starting size; E2BIG below doubles it as often as needed.
  std::string out(bytes.size() * 3 + 4, '\0');
  // POSIX iconv takes a non-const char** for its input, which it advances but does not write
  // through.
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* dst = out.data();
  std::size_t out_left = out.size();
  while (in_left > 0) {
    std::size_t r = iconv(raw, &in, &in_left, &dst, &out_left);
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) {
        // used is counted before the resize, because resizing may move the buffer that dst points
        // into.
        std::size_t used = out.size() - out_left;
        out.resize(out.size() * 2);
        dst = out.data() + used;
        out_left = out.size() - used;
        continue;
      }
      // Any other failure, such as an illegal or incomplete CP936 sequence, makes the whole
      // conversion fail.
      return std::nullopt;
    }
  }
  // Drops the unused tail of the buffer.
  out.resize(out.size() - out_left);
  return out;
}

std::string DecodeLegacyText(std::string_view bytes) {
  // UTF-8 is tried first because CP936 decoding can also accept many UTF-8 byte strings and would
  // garble them.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  if (auto decoded = Cp936ToUtf8(bytes)) return *decoded;
  return SanitizeUtf8(bytes);
}

}  // namespace platform
