/*
 * Checks the folder and whole-file helpers against a real file system, each test working inside
 * its own Sandbox folder. The local IsFolder and Exists probes use lstat, so a link is judged as
 * itself and not as its target. That lets the deletion tests see that links were removed while
 * their targets were left alone. Failures are produced with file modes, symbolic links and a
 * FileSizeLimit. Each test then reads files back to show what a failed call left unchanged.
 */
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/files.h"
#include "platform/base/last_error.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::FileSizeLimit;

// True only for a real folder; lstat reports a link to a folder as a link, so such a link gives
// false.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True for anything with a directory entry, including a dangling link, because lstat does not
// follow the link.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Each case lists the folders that must exist afterwards and the path that must not. Backslashes
// count as separators, so "f\\g\\h.txt" yields f and f/g. A doubled slash adds no empty folder. A
// trailing slash makes the last element a folder, so "d/e/" creates d/e and leaves nothing
// uncreated.
TEST(Folders, CreateParentDirectoriesStopsBeforeTheFileName) {
  struct Case {
    const char* path;
    std::vector<const char*> folders;
    const char* notCreated;
  };
  const Case cases[] = {
      {"a/b/c.txt", {"a", "a/b"}, "a/b/c.txt"},
      {"d/e/", {"d", "d/e"}, nullptr},
      {"f\\g\\h.txt", {"f", "f/g"}, "f/g/h.txt"},
      {"i//j/k", {"i", "i/j"}, "i/j/k"},
  };
  for (const auto& c : cases) {
    // A fresh sandbox per case keeps folders made by an earlier case from satisfying a later one.
    testsupport::Sandbox box;
    std::string path = box.path() + "/" + c.path;
    EXPECT_TRUE(CreateParentDirectories(path)) << c.path;
    for (const char* folder : c.folders) EXPECT_TRUE(IsFolder(box.At(folder))) << c.path << ": " << folder;
    if (c.notCreated) {
      EXPECT_FALSE(Exists(box.At(c.notCreated))) << c.path;
    }
  }
}

TEST(Folders, CreateDirectoryTreeCreatesTheLastFolderAndReportsIt) {
  testsupport::Sandbox box;
  EXPECT_TRUE(CreateDirectoryTree(box.At("x/y/z")));
  EXPECT_TRUE(IsFolder(box.At("x/y/z")));
  // A second call on a tree that already exists still reports success.
  EXPECT_TRUE(CreateDirectoryTree(box.At("x/y/z")));
  // Backslashes work here too: "\\w\\v" appended to the sandbox path creates w and w/v.
  EXPECT_TRUE(CreateDirectoryTree(box.path() + "\\w\\v"));
  EXPECT_TRUE(IsFolder(box.At("w/v")));
  box.WriteFile("file", "x");
  // A regular file in the middle of the path cannot become a folder, so the call fails.
  EXPECT_FALSE(CreateDirectoryTree(box.At("file/sub")));
}

// The tree holds read-only files, a folder without write permission, and links to a folder, to a
// file, to its own parent and to nothing. The two "outside" entries sit beside the tree and must
// keep their contents.
TEST(Folders, DeleteDirectoryTreeRemovesReadOnlyEntriesButNeverFollowsLinks) {
  testsupport::Sandbox box;
  box.WriteFile("outside/keep.txt", "precious");
  box.WriteFile("outside.txt", "precious too");
  box.WriteFile("tree/a.txt", "a");
  box.WriteFile("tree/ro/b.txt", "b");
  box.WriteFile("tree/deep/er/c.txt", "c");
  ::chmod(box.At("tree/a.txt").c_str(), 0400);
  ::chmod(box.At("tree/ro/b.txt").c_str(), 0400);
  ::chmod(box.At("tree/ro").c_str(), 0500);
  // If deletion followed this link into the outside folder, keep.txt would be lost.
  ASSERT_EQ(::symlink(box.At("outside").c_str(), box.At("tree/to-outside").c_str()), 0);
  ASSERT_EQ(::symlink(box.At("outside.txt").c_str(), box.At("tree/deep/file-link").c_str()), 0);
  // A relative ".." link points back up from tree/deep, so following links would revisit the tree.
  ASSERT_EQ(::symlink("..", box.At("tree/deep/loop").c_str()), 0);
  ASSERT_EQ(::symlink("missing", box.At("tree/dangling").c_str()), 0);

  EXPECT_TRUE(DeleteDirectoryTree(box.At("tree")));
  EXPECT_FALSE(Exists(box.At("tree")));
  EXPECT_EQ(box.ReadFile("outside/keep.txt"), "precious");
  EXPECT_EQ(box.ReadFile("outside.txt"), "precious too");
}

TEST(Folders, DeleteDirectoryTreeOfALinkRemovesOnlyTheLink) {
  // Under POSIX a trailing slash makes path lookup follow a link, yet both spellings must remove
  // only the link itself.
  for (const char* suffix : {"", "/"}) {
    testsupport::Sandbox box;
    box.WriteFile("target/keep.txt", "k");
    ASSERT_EQ(::symlink(box.At("target").c_str(), box.At("link").c_str()), 0);
    EXPECT_TRUE(DeleteDirectoryTree(box.At("link") + suffix)) << "suffix '" << suffix << "'";
    EXPECT_FALSE(Exists(box.At("link"))) << "suffix '" << suffix << "'";
    EXPECT_EQ(box.ReadFile("target/keep.txt"), "k") << "suffix '" << suffix << "'";
  }
}

TEST(Folders, DeleteDirectoryTreeFailsOnWhatIsNoFolder) {
  testsupport::Sandbox box;
  box.WriteFile("plain.txt", "p");
  EXPECT_FALSE(DeleteDirectoryTree(box.At("plain.txt")));
  EXPECT_EQ(box.ReadFile("plain.txt"), "p");
  // A missing path fails and leaves ERROR_FILE_NOT_FOUND as the last error.
  EXPECT_FALSE(DeleteDirectoryTree(box.At("missing")));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(DeleteDirectoryTree(""));
}

TEST(Folders, DeleteDirectoryTreeReportsAFolderThatStays) {
  // Root bypasses the write permission check on the parent, so the deletion would succeed and the
  // test would prove nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root may remove entries of any folder";
  testsupport::Sandbox box;
  box.WriteFile("locked/tree/a.txt", "a");
  ::chmod(box.At("locked").c_str(), 0500);
  // With the parent at mode 0500, the tree's entry cannot be removed from it, so the call returns
  // false.
  EXPECT_FALSE(DeleteDirectoryTree(box.At("locked/tree")));
  ::chmod(box.At("locked").c_str(), 0700);
  // The folder is still present; the parent got its write permission back on the line before,
  // since the failed call leaves the 0500 mode in place.
  EXPECT_TRUE(IsFolder(box.At("locked/tree")));
}

TEST(WholeFiles, WriteCreatesFoldersAndKeepsTheModeOfAnExistingFile) {
  testsupport::Sandbox box;
  const std::string path = box.At("new/folder/data.bin");
  // Four bytes including a NUL and 0xFF; the explicit length keeps the string from stopping at the
  // NUL.
  const std::string bytes("a\0b\xff", 4);
  // Writing creates the missing folders new and new/folder.
  ASSERT_TRUE(WriteWholeFile(bytes.data(), bytes.size(), path));
  EXPECT_EQ(box.ReadFile("new/folder/data.bin"), bytes);
  ::chmod(path.c_str(), 0600);
  // Rewriting the existing file keeps its 0600 mode, which stat checks below.
  ASSERT_TRUE(WriteWholeFileThrough("xy", 2, path));
  EXPECT_EQ(box.ReadFile("new/folder/data.bin"), "xy");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A zero-length write succeeds and leaves an empty file rather than the old bytes.
  ASSERT_TRUE(WriteWholeFile("", 0, path));
  EXPECT_EQ(box.ReadFile("new/folder/data.bin"), "");
}

TEST(WholeFiles, AFailedWriteKeepsTheOldFile) {
  testsupport::Sandbox box;
  const std::string path = box.WriteFile("cfg.txt", "old contents");
  const std::string big(4096, 'n');
  {
    // The limit holds only inside this block; 4096 bytes exceed the 1000-byte limit, so each write
    // fails part-way.
    FileSizeLimit limit(1000);
    EXPECT_FALSE(WriteWholeFile(big.data(), big.size(), path));
    EXPECT_FALSE(WriteWholeFileThrough(big.data(), big.size(), path));
  }
  // Neither failed write left a partly written file in place of the old contents.
  EXPECT_EQ(box.ReadFile("cfg.txt"), "old contents");
  box.WriteFile("blocker", "a file where a folder should be");
  // A regular file named blocker stands where a parent folder would have to be created.
  EXPECT_FALSE(WriteWholeFile("x", 1, box.At("blocker/f.txt")));
}

TEST(WholeFiles, AFailedAppendLeavesTheFileAsItWas) {
  testsupport::Sandbox box;
  const std::string path = box.WriteFile("log.txt", "line 1\r\n");
  const std::string big(4096, 'n');
  {
    FileSizeLimit limit(1000);
    // The append would pass the limit; the read below shows that no part of it was kept.
    EXPECT_FALSE(AppendToFile(big.data(), big.size(), path));
  }
  EXPECT_EQ(box.ReadFile("log.txt"), "line 1\r\n");
  EXPECT_TRUE(AppendToFile("line 2\r\n", 8, path));
  EXPECT_EQ(box.ReadFile("log.txt"), "line 1\r\nline 2\r\n");
  // Appending to a missing path creates its folders and the file.
  EXPECT_TRUE(AppendToFile("first", 5, box.At("made/by/append.txt")));
  EXPECT_EQ(box.ReadFile("made/by/append.txt"), "first");
}

// Missing and empty files both end up holding just the new text; only a file with content gets the
// text appended.
TEST(WholeFiles, AppendOrWriteAppendsOnlyToANonEmptyFile) {
  struct Case {
    const char* what;
    const char* before;  // null: no file
    const char* after;
  };
  static const Case cases[] = {
      {"missing", nullptr, "text"},
      {"empty", "", "text"},
      {"non-empty", "old ", "old text"},
  };
  for (const auto& c : cases) {
    testsupport::Sandbox box;
    const std::string path = box.At("f.txt");
    if (c.before) box.WriteFile("f.txt", c.before);
    EXPECT_TRUE(AppendOrWriteFile("text", path)) << c.what;
    EXPECT_EQ(box.ReadFile("f.txt"), c.after) << c.what;
  }
}

TEST(WholeFiles, ReadsAndSizes) {
  testsupport::Sandbox box;
  const std::string bytes("\x00\x01z\xff", 4);
  box.WriteFile("bin", bytes);
  box.WriteFile("empty", "");
  std::string data;
  EXPECT_TRUE(ReadWholeFile(data, box.At("bin")));
  EXPECT_EQ(data, bytes);
  // An empty file counts as a failed read, like a missing file or a folder.
  EXPECT_FALSE(ReadWholeFile(data, box.At("empty")));
  EXPECT_FALSE(ReadWholeFile(data, box.At("missing")));
  EXPECT_FALSE(ReadWholeFile(data, box.path()));
  // size starts at 99, so a successful call must overwrite it with 4.
  std::uint64_t size = 99;
  EXPECT_TRUE(GetFileLength(box.At("bin"), size));
  EXPECT_EQ(size, 4u);
  EXPECT_FALSE(GetFileLength(box.At("missing"), size));
  EXPECT_FALSE(GetFileLength(box.path(), size));
  EXPECT_TRUE(FileExists(box.At("bin")));
  // FileExists accepts a folder as well as a file.
  EXPECT_TRUE(FileExists(box.path()));
  EXPECT_FALSE(FileExists(box.At("missing")));
  ASSERT_EQ(::symlink("missing", box.At("dangling").c_str()), 0);
  // Unlike the local Exists probe, FileExists reports false for a link whose target is missing.
  EXPECT_FALSE(FileExists(box.At("dangling")));
}

// Each case stores raw bytes and checks the decoded text. Text stops at the first NUL in both
// UTF-16 and single-byte text. A trailing odd UTF-16 byte is dropped. A file holding only the mark
// yields empty text and success. A byte that fits neither UTF-8 nor GBK becomes the sequence shown
// in the expected value.
TEST(TextFiles, ReadTextFileRecognisesEveryMarkAndEncoding) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"UTF-16 LE", std::string("\xFF\xFE\x66\x4E\xB6\x67\x41\x00", 8), "书架A"},
      {"UTF-16 BE", std::string("\xFE\xFF\x4E\x66\x67\xB6\x00\x41", 8), "书架A"},
      {"UTF-16 LE odd length", std::string("\xFF\xFE\x41\x00\x42", 5), "A"},
      {"UTF-16 mark only", std::string("\xFF\xFE", 2), ""},
      {"UTF-16 with NUL", std::string("\xFF\xFE\x41\x00\x00\x00\x42\x00", 8), "A"},
      {"UTF-8 mark", "\xEF\xBB\xBF书架", "书架"},
      {"UTF-8 without mark", "书架 text", "书架 text"},
      {"GBK", "\xCA\xE9\xBC\xDC abc", "书架 abc"},
      {"ASCII", "plain ascii\r\n", "plain ascii\r\n"},
      {"ASCII with NUL", std::string("ab\0cd", 5), "ab"},
      {"neither UTF-8 nor GBK", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
  };
  for (const auto& c : cases) {
    testsupport::Sandbox box;
    box.WriteFile("t.txt", c.bytes);
    // "stale" shows that a successful read replaces the string rather than appending to it.
    std::string text = "stale";
    EXPECT_TRUE(ReadTextFile(text, box.At("t.txt"))) << c.what;
    EXPECT_EQ(text, c.expected) << c.what;
  }
  testsupport::Sandbox box;
  box.WriteFile("empty.txt", "");
  std::string text = "unchanged";
  EXPECT_FALSE(ReadTextFile(text, box.At("empty.txt")));
  EXPECT_FALSE(ReadTextFile(text, box.At("missing.txt")));
  // Failed reads leave the output string as it was.
  EXPECT_EQ(text, "unchanged");
}

}  // namespace
