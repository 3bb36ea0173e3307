/*
 * Checks the path helpers and the program folders derived from the running program's path. The
 * string helpers accept '/' and '\\' alike and write '/' as the separator, with root and empty
 * inputs handled as the cases spell out. The ProgramFolders fixture overrides the program path
 * through SetProgramFilePathForTest and restores the real one after each test, since every folder
 * getter is built from it.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/paths.h"
#include "platform/base/program_folder.h"

namespace {

struct PathCase {
  const char* input;
  const char* expected;
};

TEST(Paths, ParentDirFollowsTheRootRulesWithBothSeparators) {
  // A path with no separator comes back unchanged rather than empty, the root stays "/", and a
  // trailing separator is dropped before the parent is taken.
  static const PathCase cases[] = {
      {"/dir/a.txt", "/dir"},
      {"\\dir\\a.txt", "/dir"},
      {"/dir\\sub/a.txt", "/dir/sub"},
      {"/a.txt", "/"},
      {"\\a.txt", "/"},
      {"/", "/"},
      {"a.txt", "a.txt"},
      {"", ""},
      {"rel/a.txt", "rel"},
      {"/dir/", "/dir"},
      {"/书架/课本.txt", "/书架"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetParentDir(c.input), c.expected) << "input: " << c.input;
  }
}

TEST(Paths, FileNameTakesThePartAfterTheLastSeparator) {
  // A trailing separator gives an empty name, and a drive prefix is just another part before the
  // last separator.
  static const PathCase cases[] = {
      {"/dir/a.txt", "a.txt"},
      {"C:\\dir\\a.txt", "a.txt"},
      {"/dir\\b.tar.gz", "b.tar.gz"},
      {"a.txt", "a.txt"},
      {"/dir/", ""},
      {"", ""},
      {"/书/课本.txt", "课本.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileName(c.input), c.expected) << "input: " << c.input;
    std::string part = "stale";
    // GetFileNamePart returns the length in bytes, so the UTF-8 name 课本.txt counts 10 (6 + 4), not
    // 6 characters.
    EXPECT_EQ(GetFileNamePart(c.input, part), static_cast<int>(std::string(c.expected).size()))
        << "input: " << c.input;
    EXPECT_EQ(part, c.expected) << "input: " << c.input;
  }
}

TEST(Paths, BaseNameCutsOnlyAtALastDotThatIsNotFirst) {
  // A leading dot belongs to the name, and dots in folder names are ignored; only the last dot
  // inside the file name itself counts.
  static const PathCase cases[] = {
      {"/d/a.txt", "a"},
      {"/d/.profile", ".profile"},
      {"/d/a.b.c", "a.b"},
      {"d\\noext", "noext"},
      {"/d.x/noext", "noext"},
      {"课本.pdf", "课本"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileBaseName(c.input), c.expected) << "input: " << c.input;
  }
}

TEST(Paths, JoinPathPutsExactlyOneSeparatorBetweenTheParts) {
  struct JoinCase {
    const char* first;
    const char* second;
    const char* expected;
  };
  // A run of separators at the join collapses to one, an empty first part adds none, and an empty
  // second part leaves a trailing '/'.
  static const JoinCase cases[] = {
      {"/a//", "//b", "/a/b"},
      {"/a\\\\", "\\\\b", "/a/b"},
      {"/a", "b", "/a/b"},
      {"/", "x", "/x"},
      {"//", "/x", "/x"},
      {"", "/x", "/x"},
      {"", "x", "x"},
      {"", "\\x", "/x"},
      {"/a", "", "/a/"},
      {"rel", "sub\\f.txt", "rel/sub/f.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JoinPath(c.first, c.second), c.expected)
        << "first: " << c.first << " second: " << c.second;
  }
  // Passing '/' explicitly gives the same result as the two-argument form.
  EXPECT_EQ(JoinPath("/a/", "b", '/'), "/a/b");
}

class ProgramFolders : public ::testing::Test {
 protected:
  // An empty path clears the override, so later tests see the real program file.
  void TearDown() override { platform::SetProgramFilePathForTest(""); }
};

TEST_F(ProgramFolders, FoldersAreBuiltFromTheProgramFile) {
  platform::SetProgramFilePathForTest("/opt/reader/bookshelf");
  EXPECT_EQ(GetExePath(), "/opt/reader/bookshelf");
  EXPECT_EQ(GetExeFileName(), "bookshelf");
  EXPECT_EQ(GetExeDir(), "/opt/reader");
  EXPECT_EQ(GetAppSystemDir(), "/opt/reader/system");
  EXPECT_EQ(GetTempDir(), "/opt/reader/temp");
  EXPECT_EQ(GetDownloadDir(), "/opt/reader/download");
  EXPECT_EQ(GetIniPath(), "/opt/reader/system/bookshelf.ini");
  // Unlike the other getters, this one does not follow the program path and comes back empty.
  EXPECT_EQ(GetWindowsSystemDir(), "");
}

TEST_F(ProgramFolders, IniPathDropsTheProgramsExtension) {
  platform::SetProgramFilePathForTest("/opt/reader/bookshelf.bin");
  EXPECT_EQ(GetIniPath(), "/opt/reader/system/bookshelf.ini");
  // For a program in the root, its folder is "/" and the system folder is joined without doubling
  // the separator.
  platform::SetProgramFilePathForTest("/a.b");
  EXPECT_EQ(GetExeDir(), "/");
  EXPECT_EQ(GetIniPath(), "/system/a.ini");
}

TEST_F(ProgramFolders, RealProgramFileIsThisTestProgram) {
  platform::SetProgramFilePathForTest("");
  // This is the test binary's own file name, so renaming the build target breaks this check.
  EXPECT_EQ(GetExeFileName(), "foundation_paths_test");
  EXPECT_EQ(GetExePath().front(), '/');
}

TEST(Paths, IniPathForDropsOnlyAThreeLetterExtension) {
  // Only an extension of exactly three letters, after a dot that is not the name's first
  // character, is dropped: .sh stays, a bare .exe stays, and x.exe loses its extension.
  static const PathCase cases[] = {
      {"/books/reader.exe", "/books/system/reader.ini"},
      {"\\books\\reader.exe", "/books/system/reader.ini"},
      {"/books/bookreader", "/books/system/bookreader.ini"},
      {"/books/read.me.txt", "/books/system/read.me.ini"},
      {"/books/app.sh", "/books/system/app.sh.ini"},
      {"/books/.exe", "/books/system/.exe.ini"},
      {"/books/x.exe", "/books/system/x.ini"},
      {"/reader.exe", "/system/reader.ini"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetIniPathFor(c.input), c.expected) << "input: " << c.input;
  }
}

}  // namespace
