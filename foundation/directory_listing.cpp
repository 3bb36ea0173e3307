/*
 * Lists the names in a folder that match a wildcard pattern, optionally descending into
 * subfolders. RunListing moves any folder part of the pattern onto the base folder, and Lister
 * then walks the tree. Each folder's own matching entries come first in sorted order, followed by
 * each subfolder's results prefixed with the subfolder's name. Identifying folders by device and
 * inode stops the walk at a link leading back to a folder still being listed.
 */
#include "foundation/directory_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "foundation/paths.h"

namespace {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

struct Entry {
  std::string name;
  bool isFolder;
};

using FolderId = std::pair<dev_t, ino_t>;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Length of the UTF-8 character at s[i] (1 for a stray byte).
std::size_t CharLength(const std::string& s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  // Judged by the lead byte alone and clamped to the end of the string.
  std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  return std::min(n, s.size() - i);
}

bool LessIgnoringCase(const Entry& a, const Entry& b) {
  const auto key = [](const std::string& s) {
    std::string k = s;
    for (char& c : k) c = LowerAscii(c);
    return k;
  };
  const std::string ka = key(a.name), kb = key(b.name);
  // ASCII letters are compared folded, and exact byte order breaks ties: "b", "a", "A" sort as
  // "A", "a", "b".
  return ka != kb ? ka < kb : a.name < b.name;
}

// The folder's entries other than "." and "..", sorted; a link counts as
// what it points to.
std::vector<Entry> ReadFolder(const std::string& folder) {
  std::vector<Entry> entries;
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return entries;
  while (dirent* e = ::readdir(dir.get())) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder and a broken link counts as a
    // file.
    const bool isFolder = ::stat(JoinPath(folder, e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    entries.push_back({e->d_name, isFolder});
  }
  std::sort(entries.begin(), entries.end(), LessIgnoringCase);
  return entries;
}

struct Lister {
  std::string pattern;
  bool folders;
  bool files;
  bool recurse;
  std::set<FolderId> ancestors;  // the folders from the top down to this one

  void List(const std::string& folder, std::vector<std::string>& out) {
    struct stat st {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return;
    const FolderId id{st.st_dev, st.st_ino};
    if (!ancestors.insert(id).second) return;  // a link back up the tree
    ListEntries(folder, out);
    // The id is removed again on the way out, so only cycles stop the walk. One folder reached
    // through two separate links is listed under both.
    ancestors.erase(id);
  }

  void ListEntries(const std::string& folder, std::vector<std::string>& out) {
    const std::vector<Entry> entries = ReadFolder(folder);
    for (const Entry& e : entries) {
      if ((e.isFolder ? folders : files) && MatchesWildcard(e.name, pattern)) out.push_back(e.name);
    }
    // Subfolders are walked whether or not their own names match. Their results are joined under
    // the subfolder name, relative to the top folder.
    if (!recurse) return;
    for (const Entry& e : entries) {
      if (!e.isFolder) continue;
      std::vector<std::string> below;
      List(JoinPath(folder, e.name), below);
      for (const std::string& name : below) out.push_back(JoinPath(e.name, name));
    }
  }
};

void RunListing(std::vector<std::string>& out, const std::string& folder, const std::string& pattern,
                bool folders, bool files, bool recurse) {
  out.clear();
  // A pattern with a folder part lists that folder.
  std::string base = foundation::NormalizeSeparators(folder);
  std::string namePattern = foundation::NormalizeSeparators(pattern);
  const std::size_t sep = namePattern.rfind('/');
  if (sep != std::string::npos) {
    base = JoinPath(base, namePattern.substr(0, sep));
    namePattern = namePattern.substr(sep + 1);
  }
  Lister lister{namePattern, folders, files, recurse, {}};
  lister.List(base, out);
}

}  // namespace

bool MatchesWildcard(const std::string& name, const std::string& pattern) {
  // "*.*" matches every name, including one without a dot.
  if (pattern == "*.*") return true;
  // Iterative match with one backtrack point for the last '*'.
  std::size_t n = 0, p = 0;
  std::size_t starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      // '?' stands for one whole UTF-8 character, while literals compare one byte at a time with
      // ASCII case ignored.
      n += CharLength(name, n);
      ++p;
    } else if (p < pattern.size() && LowerAscii(pattern[p]) == LowerAscii(name[n])) {
      ++n;
      ++p;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      // A mismatch after a '*' lets that '*' take one more character and retries from there. With
      // no '*' seen, the match fails.
      starN += CharLength(name, starN);
      n = starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void ListDirectory(std::vector<std::string>& out, const std::string& folder, const std::string& pattern,
                   int flags) {
  const bool folders = (flags & LIST_FOLDERS) != 0;
  // Without LIST_FOLDERS only files are listed, so this form never lists both.
  RunListing(out, folder, pattern, folders, !folders, (flags & LIST_RECURSE) != 0);
}

void ListDirectoryEntries(std::vector<std::string>& out, const std::string& folder,
                          const std::string& pattern, bool recurse, int flags) {
  RunListing(out, folder, pattern, (flags & ENTRIES_FOLDERS) != 0, (flags & ENTRIES_FILES) != 0, recurse);
}
