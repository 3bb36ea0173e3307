#pragma once
// Layout of the payload appended to the installer program: the payload
// files one after another, then one record per file (offset u32, size u32,
// name bytes, name length u32; first file first), the entry count u32 and
// the 10-byte magic "!QOVA_SFX!" at the very end. Numbers are little-endian.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sfx {

inline constexpr std::string_view kMagic = "!QOVA_SFX!";
inline constexpr std::size_t kMagicSize = 10;
inline constexpr std::size_t kMaxEntries = 256;
inline constexpr std::size_t kMaxNameSize = 1000;

// A payload name is a plain file name: not empty, not "." or "..", no '/',
// '\' or NUL, at most kMaxNameSize bytes.
inline bool IsValidPayloadName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameSize || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace sfx
