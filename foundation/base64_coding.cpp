/*
 * Encodes bytes to Base64 with optional CR LF line breaks and decodes Base64 text back to bytes.
 * One template encoder serves both the string and the byte-vector output, which differ only in
 * line length. The decoding table is built on the first decode. Its entry for byte 0 doubles as
 * the not-yet-built marker: the constructor sets it to 0, and the built table holds kInvalid
 * there.
 */
#include "foundation/base64_coding.h"

#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Table markers: kInvalid for bytes outside the alphabet and kSkipped for white space. Both are 64
// or more, unlike any sextet.
constexpr std::uint8_t kInvalid = 255;
constexpr std::uint8_t kSkipped = 254;
constexpr std::size_t kLineLength = 72;

// Appends the Base64 text of the bytes to out, with CR LF after every
// lineLength characters (0: no line breaks).
template <typename Out>
void EncodeInto(const std::uint8_t* data, std::size_t count, std::size_t lineLength, Out& out) {
  std::size_t column = 0;
  auto put = [&](char c) {
    out.push_back(static_cast<typename Out::value_type>(c));
    // A break follows every lineLength-th character, so output whose length is a multiple of 72
    // ends with CR LF.
    if (lineLength != 0 && ++column == lineLength) {
      out.push_back('\r');
      out.push_back('\n');
      column = 0;
    }
  };
  std::size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    put(kAlphabet[(v >> 18) & 63]);
    put(kAlphabet[(v >> 12) & 63]);
    put(kAlphabet[(v >> 6) & 63]);
    put(kAlphabet[v & 63]);
  }
  // One leftover byte makes two characters and "=="; two leftover bytes make three characters and
  // "=".
  if (count - i == 1) {
    const std::uint32_t v = std::uint32_t{data[i]} << 16;
    put(kAlphabet[(v >> 18) & 63]);
    put(kAlphabet[(v >> 12) & 63]);
    put('=');
    put('=');
  } else if (count - i == 2) {
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
    put(kAlphabet[(v >> 18) & 63]);
    put(kAlphabet[(v >> 12) & 63]);
    put(kAlphabet[(v >> 6) & 63]);
    put('=');
  }
}

}  // namespace

CBase64Coding::CBase64Coding() { decoderTable_[0] = 0; }

void CBase64Coding::InitDecoderTable() {
  std::memset(decoderTable_, kInvalid, sizeof decoderTable_);
  for (int i = 0; i < 64; ++i) decoderTable_[static_cast<std::uint8_t>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  for (char c : {'\t', '\n', '\r', ' '}) decoderTable_[static_cast<std::uint8_t>(c)] = kSkipped;
}

int CBase64Coding::Decode(const std::string& text, std::vector<std::uint8_t>& out) {
  return DecodeBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), out);
}

int CBase64Coding::Decode(const std::vector<std::uint8_t>& text, std::vector<std::uint8_t>& out) {
  return DecodeBytes(text.data(), text.size(), out);
}

int CBase64Coding::DecodeBytes(const std::uint8_t* text, std::size_t length,
                               std::vector<std::uint8_t>& out) {
  if (decoderTable_[0] == 0) InitDecoderTable();
  out.clear();
  out.reserve(length * 3 / 4 + 1);
  std::size_t pos = 0;
  auto skipBlanks = [&] {
    while (pos < length && decoderTable_[text[pos]] == kSkipped) ++pos;
  };
  for (;;) {
    skipBlanks();
    // The text ended on a group boundary, white space after it included
    // (as the encoder's own final line break): the bytes so far stand.
    if (pos == length) return 0;
    std::uint32_t sextets[4] = {};
    for (int k = 0; k < 4; ++k) {
      skipBlanks();
      if (pos == length) {  // ended inside a group
        out.clear();
        return 0;
      }
      const std::uint8_t c = text[pos++];
      // A '=' ends decoding at once, whatever follows it. At k 2, one byte comes from two sextets:
      // "AQ==" gives sextets 0 and 16, so (0 << 2) | (16 >> 4) is 1. At k 3, two bytes come from
      // three sextets. At k 0 or 1, the group adds nothing.
      if (c == '=') {
        if (k == 2) out.push_back(static_cast<std::uint8_t>((sextets[0] << 2) | (sextets[1] >> 4)));
        if (k == 3) {
          const std::uint32_t v = (sextets[0] << 18) | (sextets[1] << 12) | (sextets[2] << 6);
          out.push_back(static_cast<std::uint8_t>(v >> 16));
          out.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        return 1;
      }
      const std::uint8_t value = decoderTable_[c];
      // Catches kInvalid, since white space was already skipped above. A NUL or any byte above 127
      // lands here.
      if (value >= 64) {
        out.clear();
        return 0;
      }
      sextets[k] = value;
    }
    const std::uint32_t v = (sextets[0] << 18) | (sextets[1] << 12) | (sextets[2] << 6) | sextets[3];
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  }
}

bool CBase64Coding::Encode(const std::uint8_t* data, std::size_t count, std::string& out) {
  out.clear();
  // Four characters per three bytes rounded up, plus room for one CR LF per 54 input bytes (72
  // characters) and one more.
  out.reserve((count + 2) / 3 * 4 + (count / 54 + 1) * 2);
  EncodeInto(data, count, kLineLength, out);
  return true;
}

bool CBase64Coding::Encode(const std::vector<std::uint8_t>& data, std::string& out) {
  return Encode(data.data(), data.size(), out);
}

bool CBase64Coding::Encode(const std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& out) {
  out.clear();
  out.reserve((data.size() + 2) / 3 * 4);
  EncodeInto(data.data(), data.size(), 0, out);
  return true;
}
