/*
 * Reads the mount table from /proc/self/mounts and measures space on the file system that holds a
 * path. ParseMountTable splits each line with Fields, keeps the first three fields and decodes
 * their octal escapes with DecodeField. FileSystemSpace walks up to an existing ancestor with
 * NearestExistingAncestor, so it also works for paths that do not exist yet, and queries statvfs
 * there.
 */
#include "platform/files/file_systems.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include "platform/base/last_error.h"
#include "platform/files/file_io.h"

namespace platform {
namespace {

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// Decodes the \ooo escapes the kernel writes for space, tab, newline and
// backslash.
std::string DecodeField(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // An escape needs a backslash followed by three octal digits; "\040" gives (0<<6)|(4<<3)|0 =
    // 32, a space. Anything else is copied unchanged.
    if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
        IsOctal(field[i + 3])) {
      out.push_back(static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                      (field[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

// Runs of spaces and tabs separate fields and empty fields are dropped, so "a  b" gives two
// fields.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

}  // namespace

std::vector<MountEntry> ParseMountTable(std::string_view text) {
  std::vector<MountEntry> entries;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const auto fields = Fields(text.substr(start, end - start));
    // Lines with fewer than three fields, including empty lines, are skipped.
    if (fields.size() >= 3) {
      entries.push_back({DecodeField(fields[0]), DecodeField(fields[1]), DecodeField(fields[2])});
    }
    start = end + 1;
  }
  return entries;
}

std::vector<MountEntry> ReadMountTable() {
  std::string text;
  if (!ReadWholeFile("/proc/self/mounts", text)) return {};
  return ParseMountTable(text);
}

std::string NearestExistingAncestor(const std::string& path) {
  std::string candidate = path;
  while (!candidate.empty()) {
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0) return candidate;
    // The root and "." are the last candidates; if neither exists, the result is empty.
    if (candidate == "/" || candidate == ".") break;
    while (candidate.size() > 1 && candidate.back() == '/') candidate.pop_back();
    // For "/a/b/" the trailing slash is dropped and the cut gives "/a"; "/a" gives "/" and a bare
    // "a" gives ".".
    const std::size_t sep = candidate.rfind('/');
    if (sep == std::string::npos) {
      candidate.assign(1, '.');
    } else {
      candidate.resize(sep == 0 ? 1 : sep);  // keeps "/" for the root
    }
  }
  return std::string();
}

bool FileSystemSpace(const std::string& path, std::uint64_t& totalBytes, std::uint64_t& freeBytes) {
  totalBytes = freeBytes = 0;
  const std::string existing = NearestExistingAncestor(path);
  if (existing.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  struct statvfs vfs {};
  if (::statvfs(existing.c_str(), &vfs) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  // f_frsize is the unit of the block counts, and f_bsize is used when it is zero; 1000 available
  // blocks of 4096 bytes give 4096000. f_bavail counts only blocks available to unprivileged
  // users.
  const std::uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  totalBytes = static_cast<std::uint64_t>(vfs.f_blocks) * unit;
  freeBytes = static_cast<std::uint64_t>(vfs.f_bavail) * unit;
  return true;
}

}  // namespace platform
