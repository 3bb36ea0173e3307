#pragma once
// Folder trees, whole-file reads and writes and text files. Paths use '/'
// (a '\' is accepted as a separator). Sizes are 64-bit. Whole-file writers
// replace the file atomically (temporary file, flush, rename), so a failed
// or short write keeps the old file; every failure sets the last error.
#include <cstddef>
#include <cstdint>
#include <string>

// Creates every folder named by a prefix of the path that ends in a
// separator (so not the file name at the end); always true.
bool CreateParentDirectories(const std::string& path);
// Creates every folder of the path, its last component included; true when
// the path exists afterwards.
bool CreateDirectoryTree(const std::string& path);

// Deletes the folder with everything below it, read-only entries included.
// Symbolic links are removed, never followed (a link to an outside folder
// leaves that folder untouched); a folder path that is itself a link loses
// only the link. True when the folder (or link) itself was removed.
bool DeleteDirectoryTree(const std::string& folder);

// True when the path names an existing file or folder.
bool FileExists(const std::string& path);

// The size of a file that can be opened for reading; false for folders and
// files that cannot be opened.
bool GetFileLength(const std::string& path, std::uint64_t& size);

// The whole file; false (data empty) when it is missing, cannot be read or
// is empty.
bool ReadWholeFile(std::string& data, const std::string& path);

// Creates the parent folders, then replaces the file with the bytes. An
// existing file keeps its permission bits; a new one gets 0644.
bool WriteWholeFile(const void* data, std::size_t length, const std::string& path);
// As WriteWholeFile; the data reach the disk before it returns (both do
// here, the name is kept for its callers).
bool WriteWholeFileThrough(const void* data, std::size_t length, const std::string& path);

// Creates the parent folders, opens or creates the file and appends the
// bytes, flushed to disk. A failed append cuts the file back to its old
// length.
bool AppendToFile(const void* data, std::size_t length, const std::string& path);

// Appends the text when the file exists and is not empty (or its size cannot
// be read), else writes the file whole with it.
bool AppendOrWriteFile(const std::string& text, const std::string& path);

// The file as text: UTF-16 (either byte order) and UTF-8 with their byte
// order marks are converted; text without a mark is kept when it is UTF-8
// and else decoded as CP936. The text ends at its first NUL. False (out
// unchanged) only when the file cannot be read or is empty.
bool ReadTextFile(std::string& out, const std::string& path);
