/*
 * Checks two path helpers: turning mount-table text into entries, and finding the closest folder
 * that already exists for a path that may not. The mount case also shows that lines with too few
 * fields are dropped. It also shows that octal escapes in a mount point become characters again,
 * so \040 becomes a space and \134 a backslash.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/files/file_systems.h"
#include "tests/support/sandbox.h"

namespace {

TEST(FileSystems, MountTableIsParsedWithItsEscapes) {
  const auto entries = platform::ParseMountTable(
      "/dev/sda1 / ext4 rw 0 0\n"
      "proc /proc proc rw 0 0\n"
      "/dev/sdb1 /media/My\\040Stick vfat rw 0 0\n"
      "server:/x /mnt/back\\134slash nfs4 rw 0 0\n"
      "short line\n");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].mountPoint, "/");
  EXPECT_EQ(entries[1].type, "proc");
  EXPECT_EQ(entries[2].mountPoint, "/media/My Stick");
  EXPECT_EQ(entries[3].mountPoint, "/mnt/back\\slash");
  EXPECT_EQ(entries[3].source, "server:/x");
}

TEST(FileSystems, NearestExistingAncestorOfPathsNotYetMade) {
  testsupport::Sandbox box;
  struct Case {
    std::string path;
    std::string expected;
  };
  // A trailing slash must not change the answer. The relative case falls back to the current
  // folder instead of failing.
  const Case cases[] = {
      {box.path(), box.path()},
      {box.At("a/b/c"), box.path()},
      {box.At("a/b/c/"), box.path()},
      {"/", "/"},
      {"", ""},
      {"no-such-relative-folder/x", "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::NearestExistingAncestor(c.path), c.expected) << c.path;
  }
}

}  // namespace
