/*
 * Defines the Windows message numbers, show commands, dialog result codes and word-packing helpers
 * used by the window table and message boxes, so callers keep their Windows spellings and values.
 */
#pragma once
// Window messages, show commands and the value types of messages, with the
// numbers of Windows.
#include <cstdint>

#include "platform/base/window_handle.h"

using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using UINT_PTR = std::uintptr_t;

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;
// RegisterWindowMessage hands out ids from here on.
inline constexpr UINT kFirstRegisteredMessage = 0xC000;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;

// Dialog results.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// WM_SIZE types.
inline constexpr WPARAM SIZE_RESTORED = 0;

// Packs two 16-bit halves, masking each argument first; MAKELPARAM(-1, 2) gives 0x0002FFFF, and
// LOWORD of that gives 65535 rather than -1.
inline constexpr LPARAM MAKELPARAM(int low, int high) {
  return static_cast<LPARAM>((static_cast<std::uint32_t>(high & 0xFFFF) << 16) |
                             static_cast<std::uint32_t>(low & 0xFFFF));
}
inline constexpr int LOWORD(std::uintptr_t v) { return static_cast<int>(v & 0xFFFF); }
// Both helpers return the unsigned 16-bit field, so a negative coordinate packed by MAKELPARAM
// comes back as a value from 32768 to 65535.
inline constexpr int HIWORD(std::uintptr_t v) { return static_cast<int>((v >> 16) & 0xFFFF); }
