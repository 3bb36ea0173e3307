#include "foundation/files.h"

#include <sys/stat.h>

#include "foundation/paths.h"

namespace {

// mkdir on every prefix that ends just before a separator; the root itself
// is never created. Failures (the folder exists, no permission) are left
// for the later file operation to report.
void CreatePrefixFolders(const std::string& path) {
  const std::string normal = foundation::NormalizeSeparators(path);
  for (std::size_t i = 1; i < normal.size(); ++i) {
    if (normal[i] != '/' || normal[i - 1] == '/') continue;
    ::mkdir(normal.substr(0, i).c_str(), 0755);
  }
}

}  // namespace

bool CreateParentDirectories(const std::string& path) {
  CreatePrefixFolders(path);
  return true;
}

bool CreateDirectoryTree(const std::string& path) {
  CreatePrefixFolders(path + "/");
  struct stat st {};
  return ::stat(foundation::NormalizeSeparators(path).c_str(), &st) == 0;
}
