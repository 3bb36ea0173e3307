/*
 * Checks wildcard matching and the two directory listing calls on a small sandbox tree. The
 * matching cases show several rules: a pattern must cover the whole name, ? takes one whole UTF-8
 * character, case is folded for ASCII letters only, and *.* also matches names without a dot.
 * Listings are expected in order without regard to ASCII case, with each folder's own matches
 * before the contents of its subfolders. Paths are relative to the listed folder, and the output
 * vector is replaced rather than appended to.
 */
#include <unistd.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/directory_listing.h"
#include "tests/support/sandbox.h"

namespace {

using Names = std::vector<std::string>;

// Joins names with commas for failure messages; an empty list gives an empty string.
std::string Join(const Names& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

TEST(Wildcards, MatchIgnoringAsciiCase) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  static const Case cases[] = {
      {"book.INF", "*.inf", true},
      {"book.inf", "*.INF", true},
      {"noext", "*.*", true},
      {".hidden", "*.*", true},
      {"noext", "*.txt", false},
      {"a.txt.bak", "*.txt", false},
      {"a.txt.bak", "*.txt*", true},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"书c", "?c", true},
      {"课本.lst", "??.lst", true},
      {"anything", "*", true},
      {"", "*", true},
      {"x", "", false},
      {"aXbXc", "a*b*c", true},
      {"aXbXd", "a*b*c", false},
      {"ÄB", "äb", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.matches) << c.name << " against " << c.pattern;
  }
}

class Listing : public ::testing::Test {
 protected:
  // The up link resolves to sub1, the parent of the folder that holds it, so sub1 is reachable
  // three ways.
  void SetUp() override {
    box_.WriteFile("b.txt", "");
    box_.WriteFile("A.TXT", "");
    box_.WriteFile("c.log", "");
    box_.WriteFile("noext", "");
    box_.WriteFile("sub1/x.txt", "");
    box_.WriteFile("sub1/deep/y.txt", "");
    box_.WriteFile("Sub2/z.TXT", "");
    // A link back up the tree and one to a folder already listed.
    ::symlink("..", box_.At("sub1/deep/up").c_str());
    ::symlink(box_.At("sub1").c_str(), box_.At("alias").c_str());
  }
  testsupport::Sandbox box_;
};

TEST_F(Listing, ListDirectoryFlagsAndPatterns) {
  struct Case {
    const char* pattern;
    int flags;
    Names expected;
  };
  // The recursive cases show that alias is entered just like sub1, giving alias/x.txt. Yet
  // deep/up, which leads back to an ancestor, is listed as a folder but never entered.
  const Case cases[] = {
      {"*.*", 0, {"A.TXT", "b.txt", "c.log", "noext"}},
      {"*.txt", 0, {"A.TXT", "b.txt"}},
      {"*.*", LIST_FOLDERS, {"alias", "sub1", "Sub2"}},
      {"sub*", LIST_FOLDERS, {"sub1", "Sub2"}},
      {"*.txt", LIST_RECURSE,
       {"A.TXT", "b.txt", "alias/x.txt", "alias/deep/y.txt", "sub1/x.txt", "sub1/deep/y.txt", "Sub2/z.TXT"}},
      {"*.*", LIST_FOLDERS | LIST_RECURSE,
       {"alias", "sub1", "Sub2", "alias/deep", "alias/deep/up", "sub1/deep", "sub1/deep/up"}},
      {"sub1/*.txt", 0, {"x.txt"}},
      {"*.none", LIST_RECURSE, {}},
  };
  // Patterns apply at every level, while recursion still descends into folders whose names do not
  // match, such as deep under d*.
  for (const auto& c : cases) {
    Names out = {"stale"};
    ListDirectory(out, box_.path(), c.pattern, c.flags);
    EXPECT_EQ(out, c.expected) << c.pattern << " flags " << c.flags << " gave " << Join(out);
  }
}

// Unlike ListDirectory, folders and files come in one sorted list here, and flags of 0 select
// nothing.
TEST_F(Listing, ListDirectoryEntriesChoosesFoldersAndFiles) {
  struct Case {
    const char* pattern;
    bool recurse;
    int flags;
    Names expected;
  };
  const Case cases[] = {
      {"*", false, ENTRIES_FOLDERS | ENTRIES_FILES, {"A.TXT", "alias", "b.txt", "c.log", "noext", "sub1", "Sub2"}},
      {"*", false, ENTRIES_FILES, {"A.TXT", "b.txt", "c.log", "noext"}},
      {"*", false, 0, {}},
      {"*.txt", true, ENTRIES_FILES,
       {"A.TXT", "b.txt", "alias/x.txt", "alias/deep/y.txt", "sub1/x.txt", "sub1/deep/y.txt", "Sub2/z.TXT"}},
      {"d*", true, ENTRIES_FOLDERS, {"alias/deep", "sub1/deep"}},
  };
  for (const auto& c : cases) {
    Names out = {"stale"};
    ListDirectoryEntries(out, box_.path(), c.pattern, c.recurse, c.flags);
    EXPECT_EQ(out, c.expected) << c.pattern << " flags " << c.flags << " gave " << Join(out);
  }
}

TEST_F(Listing, AFolderThatCannotBeListedGivesNothing) {
  Names out = {"stale"};
  ListDirectory(out, box_.At("missing"), "*.*", LIST_RECURSE);
  EXPECT_TRUE(out.empty());
  // A path naming a file is treated like a folder that cannot be listed.
  ListDirectoryEntries(out, box_.At("b.txt"), "*", true, ENTRIES_FILES);
  EXPECT_TRUE(out.empty());
}

}  // namespace
