#pragma once
// Directory listings. Names match the pattern ('*' any run, '?' one
// character) ignoring ASCII case, and "*.*" matches every name. Each folder's
// names come back sorted (ignoring ASCII case, then byte order). A recursive
// listing follows links to folders but never into a folder it is already
// inside, so a symbolic link back up the tree never makes it loop.
#include <string>
#include <vector>

// Flags of ListDirectory.
inline constexpr int LIST_FOLDERS = 1;   // folders instead of files
inline constexpr int LIST_RECURSE = 2;   // also below every subfolder
// Flags of ListDirectoryEntries.
inline constexpr int ENTRIES_FOLDERS = 1;
inline constexpr int ENTRIES_FILES = 2;

// Empties out, then lists the bare names in folder matching the pattern; with
// LIST_RECURSE the matches of each subfolder follow, as "sub/name", after the
// folder's own.
void ListDirectory(std::vector<std::string>& out, const std::string& folder, const std::string& pattern,
                   int flags);

// As ListDirectory, with folders and files chosen by the flags and recursion
// by its own argument.
void ListDirectoryEntries(std::vector<std::string>& out, const std::string& folder,
                          const std::string& pattern, bool recurse, int flags);

// Whether a name matches a wildcard pattern, ignoring ASCII case.
bool MatchesWildcard(const std::string& name, const std::string& pattern);
