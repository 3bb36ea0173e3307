#pragma once
// The per-thread last-error value, with errno mapped to Win32 error numbers
// so that the texts callers build ("Err:%d") keep their Windows meaning.
#include "platform/base/win32_errors.h"

DWORD GetLastError();
void SetLastError(DWORD error);

namespace platform {

// The Win32 error number closest to an errno value.
DWORD Win32ErrorFromErrno(int err);

// Sets the last error from errno and returns it.
DWORD SetLastErrorFromErrno();

}  // namespace platform
