#pragma once
// The system's message texts for Win32 error numbers, each ending in CR LF
// as the system gives them.
#include <optional>
#include <string>

#include "platform/base/win32_errors.h"

namespace platform {

// The message for the error, or nullopt when the system has none.
std::optional<std::string> Win32ErrorMessage(DWORD error);

}  // namespace platform
