#pragma once
// Window handles: an opaque value that names an entry in the table of live
// windows (never a pointer to be followed), and the result type of messages.
#include <cstdint>

struct HWND__;
using HWND = HWND__*;
using LRESULT = std::intptr_t;
