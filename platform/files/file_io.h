#pragma once
// Whole-file reads and writes. Every failure sets the last error (Win32
// numbers) and returns false; descriptors are opened close-on-exec; sizes
// are 64-bit.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/unique_fd.h"

namespace platform {

// Opens with O_CLOEXEC added; sets the last error on failure.
UniqueFd OpenFile(const std::string& path, int flags, mode_t mode = 0644);

// Writes every byte, retrying short writes and EINTR.
bool WriteAll(int fd, const void* data, std::size_t size);

// Reads up to size bytes, retrying short reads and EINTR; returns the count
// read or -1.
std::int64_t ReadFull(int fd, void* data, std::size_t size);

// Reads exactly count bytes at offset, retrying short reads and EINTR;
// false at the end of the file or on an error.
bool ReadExactAt(int fd, std::uint64_t offset, void* out, std::size_t count);

bool ReadWholeFile(const std::string& path, std::string& out);

// Replaces the file atomically: a temporary file in the same folder is
// written, flushed to disk and renamed over the target; on failure the old
// file stays as it was and the temporary file is removed.
bool ReplaceFileContents(const std::string& path, std::string_view data, mode_t mode = 0644);

// Appends to the file, creating it when missing.
bool AppendToFile(const std::string& path, std::string_view data, mode_t mode = 0644);

// Size in bytes, or -1 when the file cannot be examined.
std::int64_t GetFileSize64(const std::string& path);

bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);

}  // namespace platform
