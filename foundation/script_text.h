#pragma once
// Escaping of text for script (and JSON) string literals, and form
// URL-encoding.
#include <cstddef>
#include <string>

// Appends the escaped text to out and returns the number of bytes appended;
// 0 and nothing appended when text is null. Byte by byte: backslash, double
// quote, backspace, form feed, carriage return, line feed and tab get their
// two-character escapes, every other byte below 0x20 becomes \u00xx, all
// else is copied. The result is always a valid JSON and script string body.
std::size_t EscapeScriptTextToBuffer(std::string& out, const char* text);

// The same escapes, in place.
void EscapeScriptText(std::string& text);

// Undoes the escapes in place, in one left-to-right pass: "\\", "\"", "\b",
// "\f", "\r", "\n", "\t" and "\u00xx" (xx below 20 hex) become their
// characters; a backslash before anything else is kept as it stands.
void UnescapeScriptText(std::string& text);

// Form URL-encoding: ASCII letters and digits are copied, white space
// (space, tab, LF, VT, FF, CR) becomes '+', every other byte %XX (upper case).
std::string UrlEncode(const std::string& text);
