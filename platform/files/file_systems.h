#pragma once
// The mounted file systems and their space: what stands in for drives.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct MountEntry {
  std::string source;      // device or remote name
  std::string mountPoint;  // the "drive root"
  std::string type;        // file system type
};

// Parses the text of /proc/self/mounts (octal escapes such as \040 decoded),
// in its order.
std::vector<MountEntry> ParseMountTable(std::string_view text);

// The process's mount table; empty when it cannot be read.
std::vector<MountEntry> ReadMountTable();

// The nearest existing ancestor of a path (the path itself when it exists);
// a relative path is taken from the current folder. Empty when none exists.
std::string NearestExistingAncestor(const std::string& path);

// Total bytes and bytes available to this user of the file system holding
// the path (its nearest existing ancestor). False when there is none.
bool FileSystemSpace(const std::string& path, std::uint64_t& totalBytes, std::uint64_t& freeBytes);

}  // namespace platform
