/*
 * Makes GUID text from OpenSSL random bytes, turns the thread's last Win32 error into text, reads
 * the browser version from the registry with a fallback, and gives the current time.
 * MakeGuidFields lays 16 random bytes out as GUID fields; FormatNewGuid prints them and
 * NewGuidString wraps it.
 */
#include "foundation/system_info.h"

#include <openssl/rand.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "foundation/registry_values.h"
#include "platform/base/error_messages.h"
#include "platform/base/last_error.h"

namespace {

constexpr DWORD kVersionBufferSize = 200;
constexpr char kDefaultIEVersion[] = "11.0";

// A random (version 4) GUID's fields; false when the random source failed.
bool MakeGuidFields(std::uint32_t& data1, std::uint16_t& data2, std::uint16_t& data3,
                    unsigned char data4[8]) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
  // Sets the version nibble to 4 and the top two variant bits to 10, the RFC 4122 layout for
  // random GUIDs.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  // The fields are assembled big-endian, so printing them in order reproduces bytes 0 to 15 in
  // order.
  data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
          (std::uint32_t{bytes[2]} << 8) | bytes[3];
  data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) data4[i] = bytes[8 + i];
  return true;
}

}  // namespace

bool FormatNewGuid(std::string& text) {
  std::uint32_t d1 = 0;
  std::uint16_t d2 = 0, d3 = 0;
  unsigned char d4[8] = {};
  if (!MakeGuidFields(d1, d2, d3, d4)) return false;
  // 8 + 4 + 4 + 8×2 = 32 hex digits, plus the NUL.
  char buf[33];
  std::snprintf(buf, sizeof buf, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned>(d1), unsigned{d2}, unsigned{d3}, unsigned{d4[0]},
                unsigned{d4[1]}, unsigned{d4[2]}, unsigned{d4[3]}, unsigned{d4[4]}, unsigned{d4[5]},
                unsigned{d4[6]}, unsigned{d4[7]});
  text = buf;
  return true;
}

std::string NewGuidString() {
  std::string text;
  return FormatNewGuid(text) ? text : std::string();
}

DWORD FormatLastError(std::string& text) {
  // The code is read first, before any further call can replace the thread's last error.
  const DWORD error = GetLastError();
  if (auto message = platform::Win32ErrorMessage(error)) text = *message;
  return error;
}

std::string GetLastErrorText() {
  const DWORD error = GetLastError();
  if (auto message = platform::Win32ErrorMessage(error)) return *message;
  return "Errorcode:" + std::to_string(error);
}

std::string GetIEVersion() {
  platform::UniqueHKey key;
  LSTATUS rc = RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer", key.out());
  // A missing key counts as the default version; any other open failure gives the empty text.
  if (rc == ERROR_FILE_NOT_FOUND) return kDefaultIEVersion;
  if (rc != ERROR_SUCCESS) return std::string();
  char buffer[kVersionBufferSize];
  // One byte of the buffer is held back from the size passed in.
  DWORD size = kVersionBufferSize - 1;
  rc = RegQueryValueExA(key.get(), "Version", nullptr, buffer, &size);
  if (rc == ERROR_FILE_NOT_FOUND) return kDefaultIEVersion;
  if (rc != ERROR_SUCCESS) return std::string();
  // strnlen stops at the stored terminator or at the returned size, whichever comes first, so the
  // text has no NUL.
  return std::string(buffer, ::strnlen(buffer, size));
}

std::string GetTimeMark() { return std::to_string(static_cast<long long>(std::time(nullptr))); }
