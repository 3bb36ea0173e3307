/*
 * Wraps POSIX descriptor calls into whole-buffer reads and writes that retry EINTR and partial
 * transfers, and reports failures through the last error. OpenFile produces the UniqueFd used by
 * ReadWholeFile, ReplaceFileContents and AppendToFile. ReadWholeFile loops over ReadFull, and
 * ReplaceFileContents writes a randomly named sibling with WriteAll before renaming it over the
 * target.
 */
#include "platform/files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/base/last_error.h"

namespace platform {
namespace {

// Appends 12 hex digits, low nibble first, taken from the low 48 bits of one random value to path
// plus ".tmp"; the generator is per thread, so concurrent callers share no generator state.
std::string TemporarySibling(const std::string& path) {
  thread_local std::mt19937_64 gen{std::random_device{}()};
  static const char kHex[] = "0123456789abcdef";
  std::string name = path + ".tmp";
  std::uint64_t r = gen();
  for (int i = 0; i < 12; ++i) {
    name.push_back(kHex[r & 0xF]);
    r >>= 4;
  }
  return name;
}

}  // namespace

UniqueFd OpenFile(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) SetLastErrorFromErrno();
  return UniqueFd(fd);
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno();
      return false;
    }
    // A write of zero bytes counts as a failure, since looping on it would never finish.
    if (n == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Stops early only at end of file, so a count below size means the file ended; an empty file gives
// 0.
std::int64_t ReadFull(int fd, void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  std::size_t total = 0;
  while (total < size) {
    ssize_t n = ::read(fd, p + total, size - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno();
      return -1;
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(total);
}

// pread leaves the file offset unchanged, so the offset is advanced here. At end of file (n == 0)
// the function returns false without setting the last error.
bool ReadExactAt(int fd, std::uint64_t offset, void* out, std::size_t count) {
  char* p = static_cast<char*>(out);
  while (count > 0) {
    const ssize_t n = ::pread(fd, p, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) SetLastErrorFromErrno();
    if (n <= 0) return false;
    p += n;
    offset += static_cast<std::uint64_t>(n);
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  UniqueFd fd = OpenFile(path, O_RDONLY);
  if (!fd) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // The size only reserves capacity; reading goes on until a short read, so a file whose size
  // changes is still read to its end.
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    std::int64_t n = ReadFull(fd.get(), buf, sizeof buf);
    if (n < 0) {
      out.clear();
      return false;
    }
    out.append(buf, static_cast<std::size_t>(n));
    // A full 64 KiB buffer means more data may follow; a short count means end of file.
    if (n < static_cast<std::int64_t>(sizeof buf)) break;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool ReplaceFileContents(const std::string& path, std::string_view data, mode_t mode) {
  const std::string tmp = TemporarySibling(path);
  // O_EXCL makes the open fail instead of reusing an existing file of that name.
  UniqueFd fd = OpenFile(tmp, O_WRONLY | O_CREAT | O_EXCL | O_TRUNC, mode);
  if (!fd) return false;
  bool ok = WriteAll(fd.get(), data.data(), data.size());
  // fchmod sets the mode exactly, because the umask reduces the mode given to open.
  if (ok && ::fchmod(fd.get(), mode) != 0) ok = (SetLastErrorFromErrno(), false);
  // fsync runs before rename so the new contents are on disk before they replace the old file.
  if (ok && ::fsync(fd.get()) != 0) ok = (SetLastErrorFromErrno(), false);
  // Releases the descriptor before closing it, so the close error is seen here and UniqueFd does
  // not close it a second time.
  if (ok && ::close(fd.release()) != 0) ok = (SetLastErrorFromErrno(), false);
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = (SetLastErrorFromErrno(), false);
  if (!ok) {
    // Saves the failing step's error and restores it after the cleanup, so the caller sees that
    // error.
    DWORD err = GetLastError();
    fd.reset();
    ::unlink(tmp.c_str());
    SetLastError(err);
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool AppendToFile(const std::string& path, std::string_view data, mode_t mode) {
  UniqueFd fd = OpenFile(path, O_WRONLY | O_CREAT | O_APPEND, mode);
  if (!fd) return false;
  return WriteAll(fd.get(), data.data(), data.size());
}

std::int64_t GetFileSize64(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    SetLastErrorFromErrno();
    return -1;
  }
  return static_cast<std::int64_t>(st.st_size);
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace platform
