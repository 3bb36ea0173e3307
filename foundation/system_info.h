#pragma once
// New GUIDs as text, the texts of Win32 errors, the browser version and the
// current time as a decimal text.
#include <string>

#include "platform/base/win32_errors.h"

// A new GUID from a cryptographic random source: 32 upper-case hexadecimal
// digits without braces or dashes; the empty text when no GUID could be
// made.
std::string NewGuidString();
// False (text unchanged) when no GUID could be made, else true and the text.
bool FormatNewGuid(std::string& text);

// Takes GetLastError, puts the system's message for it (with its CR LF)
// into text when there is one, and returns the code.
DWORD FormatLastError(std::string& text);
// The system's message for GetLastError, or "Errorcode:<code>".
std::string GetLastErrorText();

// The value "Version" of HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Internet
// Explorer (at most 199 characters); "11.0" when the store holds no such
// value, the embedded engine serving at least what that version served;
// the empty text when the value cannot be read.
std::string GetIEVersion();

// Seconds since 1970 as a decimal text.
std::string GetTimeMark();
