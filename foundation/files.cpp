/*
 * Normalizes each path with NormalizeSeparators and then does folder and file work on it with
 * POSIX calls, reporting failures through the platform last-error value. Writers first create
 * missing parent folders with CreatePrefixFolders. They then either replace the whole file through
 * platform::ReplaceFileContents, or append in place and cut the file back on failure.
 * DeleteDirectoryTree empties the tree by descriptor through EmptyFolderAt, checking each entry
 * without following links, so links are unlinked rather than entered. ReadTextFile builds on
 * ReadWholeFile and picks a decoder from the leading byte order mark.
 */
#include "foundation/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "foundation/paths.h"
#include "platform/base/last_error.h"
#include "platform/files/file_io.h"
#include "platform/text/encoding.h"

namespace {

using foundation::NormalizeSeparators;

// mkdir on every prefix that ends just before a separator; the root itself
// is never created. Failures (the folder exists, no permission) are left
// for the later file operation to report.
void CreatePrefixFolders(const std::string& normal) {
  // Starting at 1 keeps a leading '/' from producing an empty prefix. Skipping a '/' after another
  // '/' avoids repeating a prefix. For example, "a/b/c.txt" makes "a" and "a/b", and "/x/y" makes
  // only "/x".
  for (std::size_t i = 1; i < normal.size(); ++i) {
    if (normal[i] != '/' || normal[i - 1] == '/') continue;
    ::mkdir(normal.substr(0, i).c_str(), 0755);
  }
}

// Without trailing separators, so that a final symbolic link is not
// resolved by the kernel; the root stays "/".
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // For example, "dir///" becomes "dir", while "/" is kept as it is.
  return path;
}

// After fdopendir the DIR owns the duplicated descriptor, so closedir closes it as well.
struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// Empties the folder open as fd, never following a link: links, files and
// other entries are unlinked, real folders are emptied and removed.
void EmptyFolderAt(int fd) {
  // fdopendir takes over its descriptor, so a duplicate is listed while fd stays open for fstatat
  // and unlinkat and for the caller, who closes it.
  const int listFd = ::dup(fd);
  if (listFd < 0) return;
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listFd));
  if (!dir) {
    ::close(listFd);
    return;
  }
  while (dirent* entry = ::readdir(dir.get())) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat st {};
    // An entry that cannot be examined is skipped, and the removal of its folder then fails.
    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode)) {
      ::unlinkat(fd, name, 0);
      continue;
    }
    // A folder without owner rights cannot be listed or emptied: grant them
    // first, as the read-only attribute is cleared on Windows.
    ::fchmodat(fd, name, (st.st_mode & 07777) | S_IRWXU, 0);
    // The recursion goes as deep as the tree, and each level holds the listing duplicate plus this
    // child descriptor.
    platform::UniqueFd child(::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (child) EmptyFolderAt(child.get());
    child.reset();
    ::unlinkat(fd, name, AT_REMOVEDIR);
  }
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// UTF-16 code units after a two-byte mark, in the given byte order.
std::u16string Utf16Units(const std::string& data, bool bigEndian) {
  std::u16string units;
  // Callers pass at least the two mark bytes, and an odd last byte is dropped; for example, 7
  // bytes give 2 units.
  const std::size_t count = (data.size() - 2) / 2;
  units.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto a = static_cast<unsigned char>(data[2 + 2 * i]);
    const auto b = static_cast<unsigned char>(data[3 + 2 * i]);
    // For example, the bytes 0x41 0x00 give 0x0041 in little-endian order and 0x4100 in big-endian
    // order.
    units.push_back(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
  }
  return units;
}

std::string UpToFirstNul(std::string text) {
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

// An existing file keeps its permission bits; a new one is 0644.
mode_t ModeForReplacement(const std::string& path) {
  struct stat st {};
  // stat follows a final link, so a link to a regular file passes on its target's bits.
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  return 0644;
}

bool ReplaceWholeFile(const void* data, std::size_t length, const std::string& path) {
  const std::string normal = NormalizeSeparators(path);
  CreatePrefixFolders(normal);
  return platform::ReplaceFileContents(
      normal, std::string_view(static_cast<const char*>(data), data ? length : 0), ModeForReplacement(normal));
}

}  // namespace

bool CreateParentDirectories(const std::string& path) {
  CreatePrefixFolders(NormalizeSeparators(path));
  // mkdir failures are ignored, so the result says nothing about whether the folders exist.
  return true;
}

bool CreateDirectoryTree(const std::string& path) {
  const std::string normal = NormalizeSeparators(path);
  // The added '/' makes the last component a prefix too, so "a/b" creates "a" and then "a/b".
  CreatePrefixFolders(normal + "/");
  return FileExists(normal);
}

bool DeleteDirectoryTree(const std::string& folder) {
  const std::string path = WithoutTrailingSeparators(NormalizeSeparators(folder));
  // Only an empty input gets here, since "/" is kept; no last error is set in this case.
  if (path.empty()) return false;
  struct stat st {};
  // lstat is used so that a path which is itself a link is seen as a link.
  if (::lstat(path.c_str(), &st) != 0) {
    platform::SetLastErrorFromErrno();
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    if (::unlink(path.c_str()) == 0) return true;
    platform::SetLastErrorFromErrno();
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  ::chmod(path.c_str(), (st.st_mode & 07777) | S_IRWXU);
  {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // If the folder cannot be opened it is not emptied, and the rmdir below reports the failure.
    if (fd) EmptyFolderAt(fd.get());
  }
  if (::rmdir(path.c_str()) == 0) return true;
  platform::SetLastErrorFromErrno();
  return false;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(NormalizeSeparators(path).c_str(), &st) == 0;
}

bool GetFileLength(const std::string& path, std::uint64_t& size) {
  platform::UniqueFd fd = platform::OpenFile(NormalizeSeparators(path), O_RDONLY);
  if (!fd) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    platform::SetLastErrorFromErrno();
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool ReadWholeFile(std::string& data, const std::string& path) {
  if (!platform::ReadWholeFile(NormalizeSeparators(path), data)) return false;
  // An empty file counts as a failure, even though platform::ReadWholeFile succeeded.
  if (data.empty()) {
    SetLastError(ERROR_HANDLE_EOF);
    return false;
  }
  return true;
}

bool WriteWholeFile(const void* data, std::size_t length, const std::string& path) {
  return ReplaceWholeFile(data, length, path);
}

bool WriteWholeFileThrough(const void* data, std::size_t length, const std::string& path) {
  return ReplaceWholeFile(data, length, path);
}

bool AppendToFile(const void* data, std::size_t length, const std::string& path) {
  const std::string normal = NormalizeSeparators(path);
  CreatePrefixFolders(normal);
  platform::UniqueFd fd = platform::OpenFile(normal, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (!fd) return false;
  struct stat st {};
  // The length before the append is the size that a failed write is cut back to.
  if (::fstat(fd.get(), &st) != 0) {
    platform::SetLastErrorFromErrno();
    return false;
  }
  bool ok = platform::WriteAll(fd.get(), data, data ? length : 0);
  if (ok && ::fdatasync(fd.get()) != 0) ok = (platform::SetLastErrorFromErrno(), false);
  if (!ok) {
    // The write's error is saved and set again after the cut-back attempt.
    const DWORD error = GetLastError();
    if (::ftruncate(fd.get(), st.st_size) != 0) {
      // The partial tail stays; the failure is reported all the same.
    }
    SetLastError(error);
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool AppendOrWriteFile(const std::string& text, const std::string& path) {
  std::uint64_t size = 0;
  const std::string normal = NormalizeSeparators(path);
  // A missing file or an existing empty file is written whole, and a file whose size cannot be
  // read is appended to.
  const bool append = FileExists(normal) && (!GetFileLength(normal, size) || size > 0);
  return append ? AppendToFile(text.data(), text.size(), normal)
                : WriteWholeFile(text.data(), text.size(), normal);
}

bool ReadTextFile(std::string& out, const std::string& path) {
  std::string data;
  if (!ReadWholeFile(data, path)) return false;
  // ReadWholeFile guarantees data is not empty, and a first byte of 0xFE means the FE FF mark,
  // which is big-endian.
  if (StartsWith(data, "\xFF\xFE") || StartsWith(data, "\xFE\xFF")) {
    out = UpToFirstNul(platform::Utf16ToUtf8(Utf16Units(data, data[0] == '\xFE')));
  } else if (StartsWith(data, "\xEF\xBB\xBF")) {
    // The three mark bytes are skipped before the text is checked.
    out = UpToFirstNul(platform::SanitizeUtf8(std::string_view(data).substr(3)));
  } else {
    out = UpToFirstNul(platform::DecodeLegacyText(data));
  }
  return true;
}
