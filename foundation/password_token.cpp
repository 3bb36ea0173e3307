/*
 * Builds a password token. The text's bytes are written as hex digits, and those digits, their
 * count and a check digit are mixed into a copy of a hex mask. MakePasswordToken caps the text so
 * that the later steps' length and count limits hold.
 */
#include "foundation/password_token.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";
constexpr std::size_t kMaxTextBytes = 127;  // 254 digits: the count stays two digits

// 0 to 15, or -1 for a character that is not a hexadecimal digit.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Adds two digit values modulo 16 and writes the sum as an upper-case digit; both inputs are
// expected to be hex digits already, as the mask is checked with AllHexDigits first.
char MixDigits(char a, char b) { return kDigits[(DigitValue(a) + DigitValue(b)) % 16]; }

bool AllHexDigits(const std::string& s) {
  for (char c : s) {
    if (DigitValue(c) < 0) return false;
  }
  return true;
}

}  // namespace

std::size_t BytesToHex(const unsigned char* bytes, std::size_t count, std::string& digits) {
  static const char kLower[] = "0123456789abcdef";
  digits.clear();
  digits.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    digits += kLower[bytes[i] >> 4];
    digits += kLower[bytes[i] & 0xF];
  }
  return count * 2;
}

int EmbedTokenLength(const std::string& mask, std::string& out, std::size_t n) {
  out.clear();
  char length[32];
  // For example, n = 6 gives "06". With a mask starting "A", position 1 becomes (10+0)%16, which
  // is 'A', and position 2 becomes (10+6)%16, which is '0'.
  std::snprintf(length, sizeof length, "%02zx", n);
  if (length[0] == '\0' || length[1] == '\0' || length[2] != '\0') return 1;
  if (mask.size() < 3 || !AllHexDigits(mask)) return 2;
  out = mask;
  out[1] = MixDigits(out[0], length[0]);
  out[2] = MixDigits(out[1], length[1]);
  return 0;
}

int MixHexIntoMask(std::string& token, const std::string& hex, const std::string& mask) {
  token.clear();
  const std::size_t L = mask.size();
  const std::size_t n = hex.size();
  if (L < n + 4) return 2;
  std::string out;
  if (EmbedTokenLength(mask, out, n) != 0) return 3;
  // Positions d-1 .. L-2 take the digits; from k = d-1 on, the character
  // read at k is one that this loop wrote before.
  const std::size_t d = L - n;
  // Since L >= n + 4, d - 1 is at least 3, so the count at positions 1 and 2 survives. For L = 10
  // and n = 4, the digits fill 5..8 and the check digit goes to 9.
  for (std::size_t k = 0; k < n; ++k) out[d - 1 + k] = MixDigits(hex[k], out[k]);
  unsigned sum = 0;
  for (std::size_t i = 0; i + 1 < L; ++i) sum += static_cast<unsigned char>(out[i]);
  out[L - 1] = kDigits[sum % 16];
  token = std::move(out);
  return 0;
}

int MakePasswordToken(std::string& token, const std::string& text, const std::string& mask) {
  token.clear();
  const std::size_t L = mask.size();
  if (L < 5 || !AllHexDigits(mask)) return 5;
  std::size_t used = text.size();
  int result = 0;
  // For a 20-character mask, room is 8 bytes, or 16 digits, which leaves the 4 spare positions
  // that MixHexIntoMask requires.
  const std::size_t room = std::min((L - 4) / 2, kMaxTextBytes);
  if (used > room) {
    used = room;
    result = 5;
  }
  std::string digits;
  BytesToHex(reinterpret_cast<const unsigned char*>(text.data()), used, digits);
  MixHexIntoMask(token, digits, mask);
  return result;
}
