#pragma once
// Conversions between the ANSI side (UTF-8 here), UTF-16 and automation
// values, and the structural UTF-8 test.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/com/variant.h"

// The text of a VARIANT: "%d" for VT_I2, VT_BOOL (TRUE gives -1), VT_I4,
// VT_UI1 and VT_I4 by reference; "%f" for VT_R4 and VT_R8; the string of
// VT_BSTR (also by reference); the empty text for every other type.
std::string VariantToString(const VARIANT& value);

// The ANSI text as UTF-8; invalid sequences become U+FFFD.
std::string AnsiToUtf8(const std::string& text);

// out = the UTF-8 text as ANSI (lenient: invalid sequences become U+FFFD);
// a null text gives the empty text. Always true.
bool Utf8ToAnsi(std::string& out, const char* utf8);

// Converts count UTF-8 bytes into out, which has room for length bytes plus
// a terminating NUL. On entry length is the capacity, on return the bytes
// written. False when the bytes are not valid UTF-8 or do not fit; out is
// always NUL-terminated. A capacity of 0 with valid input gives true and the
// empty text.
bool Utf8ToAnsiBuffer(char* out, std::size_t& length, const char* utf8, std::size_t count);

// Converts count UTF-16 units into out as Utf8ToAnsiBuffer does; unpaired
// surrogates become U+FFFD. False when the text does not fit.
bool WideToAnsiBuffer(char* out, std::size_t& length, const char16_t* units, std::size_t count);

// A structural test: every lead byte has its continuation bytes and at
// least one byte has its top bit set (so pure ASCII is not UTF-8).
bool IsUtf8Text(const void* bytes, std::uint64_t length);
