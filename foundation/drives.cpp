/*
 * Answers drive questions from the mount table, which each query reads afresh through
 * platform::ReadMountTable(). IsDriveMount filters out pseudo file systems, and DriveTypeOfMount
 * classifies the rest by file-system type and mount point. To find the drive of a path, the path
 * is first made absolute, resolving through its nearest existing ancestor, and then the longest
 * mount point that holds it is picked. Disk space goes through a replaceable provider guarded by a
 * mutex, with platform::FileSystemSpace used when none is set. Byte counts are turned into
 * saturating megabytes.
 */
#include "foundation/drives.h"

#include <limits>
#include <mutex>
#include <set>

#include "foundation/paths.h"
#include "platform/files/file_systems.h"

namespace foundation {
namespace {

std::mutex& ProviderMutex() {
  static std::mutex m;
  return m;
}

DiskSpaceProvider& Provider() {
  static DiskSpaceProvider provider;
  return provider;
}

// Copies the provider under the lock and calls the copy after releasing it. A test that swaps the
// provider during a query then cannot destroy the function being run, and a slow provider never
// holds the lock.
bool QuerySpace(const std::string& path, std::uint64_t& total, std::uint64_t& free) {
  DiskSpaceProvider provider;
  {
    std::lock_guard lock(ProviderMutex());
    provider = Provider();
  }
  if (provider) return provider(path, total, free);
  return platform::FileSystemSpace(path, total, free);
}

// Shifting by 20 gives whole mebibytes, truncated: 5,000,000 bytes >> 20 = 4. Anything above
// 2^32-1 MB (4 PiB and up) saturates instead of wrapping.
std::uint32_t Megabytes(std::uint64_t bytes) {
  const std::uint64_t mb = bytes >> 20;
  return mb > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                        : static_cast<std::uint32_t>(mb);
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Compares whole components because a '/' is appended to the folder: "/media/usb" is below
// "/media", but "/mediax" is not.
bool IsBelow(const std::string& path, const std::string& folder) {
  return path == folder || StartsWith(path, folder + "/");
}

// Whether the mount point holds the path (as a whole path component).
bool Holds(const std::string& mountPoint, const std::string& path) {
  // The root needs its own case, since "/" + "/" gives "//", which a path like "/home" does not
  // start with. The result is that "/" holds every path, even a relative one.
  return mountPoint == "/" || IsBelow(path, mountPoint);
}

// realpath fails on paths that do not exist, so a relative path is resolved through its nearest
// existing ancestor, and the ancestor's real path is what comes back. That path lies on the same
// drive. Absolute paths are returned as given. When no ancestor resolves, the relative text is
// returned, and only "/" can hold it.
std::string AbsolutePath(const std::string& path) {
  std::string normal = NormalizeSeparators(path);
  if (!normal.empty() && normal[0] == '/') return normal;
  const std::string existing = platform::NearestExistingAncestor(normal);
  char* real = existing.empty() ? nullptr : ::realpath(existing.c_str(), nullptr);
  if (real == nullptr) return normal;
  std::string out = real;
  ::free(real);
  return out;
}

}  // namespace

bool IsDriveMount(const std::string& type, const std::string& mountPoint) {
  static const std::set<std::string> kPseudo = {
      "proc",     "sysfs",     "devtmpfs",  "devpts",      "cgroup",     "cgroup2",   "securityfs",
      "pstore",   "debugfs",   "tracefs",   "mqueue",      "hugetlbfs",  "configfs",  "fusectl",
      "bpf",      "autofs",    "binfmt_misc", "efivarfs",  "nsfs",       "rpc_pipefs", "selinuxfs",
      "nfsd",     "fuse.gvfsd-fuse", "fuse.portal", "ramfs-internal"};
  // Only exact type names are rejected, so a type absent from every list counts as a drive.
  if (kPseudo.count(type) != 0) return false;
  // The kernel's own tmpfs mounts are no place for files of the user.
  if (type == "tmpfs" && (IsBelow(mountPoint, "/dev") || IsBelow(mountPoint, "/sys") ||
                          IsBelow(mountPoint, "/proc") || IsBelow(mountPoint, "/run"))) {
    return false;
  }
  return true;
}

std::uint32_t DriveTypeOfMount(const std::string& type, const std::string& mountPoint) {
  static const std::set<std::string> kCd = {"iso9660", "udf"};
  static const std::set<std::string> kRemote = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "sshfs",
                                                "fuse.sshfs", "ceph", "glusterfs", "davfs", "fuse.davfs2",
                                                "afs", "fuse.rclone"};
  static const std::set<std::string> kRam = {"tmpfs", "ramfs"};
  static const std::set<std::string> kRemovable = {"vfat", "exfat", "msdos", "ntfs", "ntfs3", "fuseblk"};
  // The checks run in this order. A vfat mount outside /media and /run/media fails the removable
  // test and falls through to fixed.
  if (kCd.count(type)) return DRIVE_CDROM;
  if (kRemote.count(type)) return DRIVE_REMOTE;
  if (kRam.count(type)) return DRIVE_RAMDISK;
  if (kRemovable.count(type) && (IsBelow(mountPoint, "/media") || IsBelow(mountPoint, "/run/media"))) {
    return DRIVE_REMOVABLE;
  }
  return DRIVE_FIXED;
}

std::string GetDriveRootOf(const std::string& path) {
  const std::string absolute = AbsolutePath(path);
  std::string best;
  for (const auto& m : platform::ReadMountTable()) {
    if (!IsDriveMount(m.type, m.mountPoint) || !Holds(m.mountPoint, absolute)) continue;
    // Keeps the longest holding mount point. With >=, a later table entry of equal length replaces
    // an earlier one, so a later mount over the same point wins. For "/home/u/f" with mounts "/"
    // and "/home", the result is "/home". It stays empty when no drive mount holds the path.
    if (m.mountPoint.size() >= best.size()) best = m.mountPoint;
  }
  return best;
}

std::uint32_t GetDriveTypeOf(const std::string& path) {
  const std::string absolute = AbsolutePath(path);
  std::string best;
  // Stays DRIVE_NO_ROOT_DIR when nothing holds the path. The longest-match rule is the same as in
  // GetDriveRootOf, so a root and a type found for one path come from the same mount.
  std::uint32_t type = DRIVE_NO_ROOT_DIR;
  for (const auto& m : platform::ReadMountTable()) {
    if (!IsDriveMount(m.type, m.mountPoint) || !Holds(m.mountPoint, absolute)) continue;
    if (m.mountPoint.size() >= best.size()) {
      best = m.mountPoint;
      type = DriveTypeOfMount(m.type, m.mountPoint);
    }
  }
  return type;
}

void SetDiskSpaceProviderForTest(DiskSpaceProvider provider) {
  std::lock_guard lock(ProviderMutex());
  Provider() = std::move(provider);
}

}  // namespace foundation

bool GetDiskSpaceMB(std::uint32_t& totalMB, std::uint32_t& freeMB, const std::string& root) {
  // Both outputs are zeroed first, so callers see 0 and 0 on failure. The root is only normalized,
  // not made absolute, before the query.
  totalMB = freeMB = 0;
  std::uint64_t total = 0, free = 0;
  if (!foundation::QuerySpace(foundation::NormalizeSeparators(root), total, free)) return false;
  totalMB = foundation::Megabytes(total);
  freeMB = foundation::Megabytes(free);
  return true;
}

bool ListLogicalDrives(std::vector<std::string>& roots, std::vector<std::uint32_t>& types) {
  roots.clear();
  types.clear();
  for (const auto& m : platform::ReadMountTable()) {
    if (!foundation::IsDriveMount(m.type, m.mountPoint)) continue;
    const std::uint32_t type = foundation::DriveTypeOfMount(m.type, m.mountPoint);
    bool seen = false;
    // Keeps each mount point once, at its first position in the table, while a repeated point only
    // updates the type.
    for (std::size_t i = 0; i < roots.size(); ++i) {
      if (roots[i] == m.mountPoint) {
        types[i] = type;  // a later mount over the same point is the one in use
        seen = true;
      }
    }
    if (!seen) {
      roots.push_back(m.mountPoint);
      types.push_back(type);
    }
  }
  return true;
}
