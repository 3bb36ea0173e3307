/*
 * Keeps a per-thread last-error value and translates errno values into the Win32 numbers stored
 * there.
 */
#include "platform/base/last_error.h"

#include <cerrno>

namespace {
// thread_local: each thread starts at ERROR_SUCCESS and never sees another thread's value.
thread_local DWORD t_last_error = ERROR_SUCCESS;
}

DWORD GetLastError() { return t_last_error; }

void SetLastError(DWORD error) { t_last_error = error; }

namespace platform {

DWORD Win32ErrorFromErrno(int err) {
  // Several errno values share one number; for example, EACCES, EPERM, EROFS and EISDIR all become
  // ERROR_ACCESS_DENIED. Any value not listed becomes ERROR_GEN_FAILURE.
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBUSY: return ERROR_BUSY;
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case EIO: return ERROR_GEN_FAILURE;
    case ELOOP: return ERROR_BAD_PATHNAME;
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    default: return ERROR_GEN_FAILURE;
  }
}

DWORD SetLastErrorFromErrno() {
  // errno is read once, before SetLastError, so the returned value and the stored one always
  // agree.
  DWORD e = Win32ErrorFromErrno(errno);
  SetLastError(e);
  return e;
}

}  // namespace platform
