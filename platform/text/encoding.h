#pragma once
// Conversions between UTF-8 (the ANSI code page here), UTF-16 (script
// strings) and CP936 (legacy input only: ZIP names without the UTF-8 flag,
// INI files, the fallback of text-file reads, the installer configuration).
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// UTF-8 to UTF-16. Strict: nullopt on any invalid sequence. Lenient: each
// invalid sequence becomes U+FFFD.
std::optional<std::u16string> Utf8ToUtf16Strict(std::string_view utf8);
std::u16string Utf8ToUtf16(std::string_view utf8);

// UTF-16 to UTF-8. Strict: nullopt on an unpaired surrogate. Lenient: an
// unpaired surrogate becomes U+FFFD.
std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view utf16);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Lenient UTF-8 repair: invalid sequences replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view bytes);

// CP936 (GBK) bytes to UTF-8; nullopt when the bytes are not valid CP936.
std::optional<std::string> Cp936ToUtf8(std::string_view bytes);

// Text from a legacy source: kept when it is valid UTF-8, else decoded as
// CP936, else repaired with U+FFFD.
std::string DecodeLegacyText(std::string_view bytes);

}  // namespace platform
