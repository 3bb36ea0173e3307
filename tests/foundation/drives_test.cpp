/*
 * Checks how mount table entries become drives, the drive list and drive roots of the running
 * machine, and disk space rounded down to whole megabytes. Space can come from an injected
 * provider. The last test installs one and resets it to an empty function at the end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "foundation/drives.h"
#include "tests/support/sandbox.h"

namespace {

// Both the file system and the mount point matter: vfat is removable under /media but fixed at
// /boot/efi, and tmpfs is a drive at /tmp but not at /dev/shm or under /run/user.
TEST(Drives, MountsMapToDriveTypes) {
  struct Case {
    const char* type;
    const char* mountPoint;
    bool isDrive;
    std::uint32_t driveType;
  };
  static const Case cases[] = {
      {"ext4", "/", true, DRIVE_FIXED},
      {"overlay", "/", true, DRIVE_FIXED},
      {"iso9660", "/media/cdrom", true, DRIVE_CDROM},
      {"udf", "/mnt/dvd", true, DRIVE_CDROM},
      {"nfs4", "/home", true, DRIVE_REMOTE},
      {"cifs", "/mnt/share", true, DRIVE_REMOTE},
      {"tmpfs", "/tmp", true, DRIVE_RAMDISK},
      {"vfat", "/media/user/STICK", true, DRIVE_REMOVABLE},
      {"vfat", "/boot/efi", true, DRIVE_FIXED},
      {"proc", "/proc", false, DRIVE_FIXED},
      {"cgroup2", "/sys/fs/cgroup", false, DRIVE_FIXED},
      {"tmpfs", "/dev/shm", false, DRIVE_RAMDISK},
      {"tmpfs", "/run/user/1000", false, DRIVE_RAMDISK},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(foundation::IsDriveMount(c.type, c.mountPoint), c.isDrive) << c.type << " " << c.mountPoint;
    // driveType is checked only for mounts that count as drives.
    if (c.isDrive) {
      EXPECT_EQ(foundation::DriveTypeOfMount(c.type, c.mountPoint), c.driveType) << c.type << " " << c.mountPoint;
    }
  }
}

TEST(Drives, TheRootIsADriveAndPseudoFileSystemsAreNot) {
  std::vector<std::string> roots = {"stale"};
  std::vector<std::uint32_t> types = {99};
  // Both vectors are replaced, not appended to, and must stay the same length.
  EXPECT_TRUE(ListLogicalDrives(roots, types));
  ASSERT_EQ(roots.size(), types.size());
  bool sawRoot = false;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    EXPECT_NE(roots[i], "/proc");
    EXPECT_NE(roots[i], "stale");
    if (roots[i] == "/") sawRoot = true;
  }
  EXPECT_TRUE(sawRoot);
  testsupport::Sandbox box;
  const std::string root = foundation::GetDriveRootOf(box.path());
  ASSERT_FALSE(root.empty());
  // The root must be a prefix of the sandbox path ending at a folder boundary. The root / is
  // compared alone, since root plus a slash would give //.
  EXPECT_EQ(box.path().rfind(root == "/" ? "/" : root + "/", 0), 0u) << root;
  // A path not yet made must map to the same root as the sandbox it would sit in.
  EXPECT_EQ(foundation::GetDriveRootOf(box.At("not/yet/made")), root);
  EXPECT_NE(foundation::GetDriveTypeOf(box.path()), DRIVE_NO_ROOT_DIR);
}

TEST(Drives, DiskSpaceOfAFolderAndOfAPathNotYetMade) {
  testsupport::Sandbox box;
  std::uint32_t total = 0, free = 0;
  ASSERT_TRUE(GetDiskSpaceMB(total, free, box.path()));
  EXPECT_GT(total, 0u);
  EXPECT_LE(free, total);
  std::uint32_t total2 = 0, free2 = 0;
  // A path not yet made must also report the same total as its sandbox.
  EXPECT_TRUE(GetDiskSpaceMB(total2, free2, box.At("install/here")));
  EXPECT_EQ(total2, total);
  total = free = 7;
  // An empty path fails and sets both outputs to zero, overwriting the 7s.
  EXPECT_FALSE(GetDiskSpaceMB(total, free, ""));
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(free, 0u);
}

TEST(Drives, InjectedSpaceIsTruncatedToWholeMegabytes) {
  struct Case {
    std::uint64_t totalBytes;
    std::uint64_t freeBytes;
    std::uint32_t totalMB;
    std::uint32_t freeMB;
  };
  // 5 GiB is 5120 MB, and one byte under 1 MB gives 0. 151 MB plus 5 bytes gives 151. 2^64 - 1
  // bytes divided by 2^20 is about 2^44 MB, too big for 32 bits, so both outputs stop at the
  // 32-bit maximum.
  static const Case cases[] = {
      {5ull << 30, (1ull << 20) - 1, 5120, 0},
      {(151ull << 20) + 5, 151ull << 20, 151, 151},
      {~0ull, ~0ull, std::numeric_limits<std::uint32_t>::max(), std::numeric_limits<std::uint32_t>::max()},
  };
  for (const auto& c : cases) {
    std::string asked;
    foundation::SetDiskSpaceProviderForTest([&](const std::string& path, std::uint64_t& t, std::uint64_t& f) {
      asked = path;
      t = c.totalBytes;
      f = c.freeBytes;
      return true;
    });
    std::uint32_t total = 0, free = 0;
    EXPECT_TRUE(GetDiskSpaceMB(total, free, "\\data\\books"));
    // Backslashes in the given path are turned into slashes before the provider sees it.
    EXPECT_EQ(asked, "/data/books");
    EXPECT_EQ(total, c.totalMB) << c.totalBytes;
    EXPECT_EQ(free, c.freeMB) << c.freeBytes;
  }
  // A provider that fails makes the call fail with both outputs zero.
  foundation::SetDiskSpaceProviderForTest([](const std::string&, std::uint64_t&, std::uint64_t&) { return false; });
  std::uint32_t total = 1, free = 1;
  EXPECT_FALSE(GetDiskSpaceMB(total, free, "/"));
  EXPECT_EQ(total + free, 0u);
  foundation::SetDiskSpaceProviderForTest({});
}

}  // namespace
