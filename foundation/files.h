#pragma once
// Folder trees, whole-file reads and writes, text files, listings, disk
// space and drives. Paths use '/' (a '\' is accepted as a separator).
#include <string>

// Creates every folder named by a prefix of the path that ends in a
// separator (so not the file name at the end); always true.
bool CreateParentDirectories(const std::string& path);
// Creates every folder of the path, its last component included; true when
// the path exists afterwards.
bool CreateDirectoryTree(const std::string& path);
