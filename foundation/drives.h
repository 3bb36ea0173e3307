#pragma once
// Disk space and the list of drives. A drive is a mounted file system; its
// root is the mount point; the drive of a path is the file system holding
// its nearest existing ancestor.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Drive types, with the numbers of Windows.
inline constexpr std::uint32_t DRIVE_UNKNOWN = 0;
inline constexpr std::uint32_t DRIVE_NO_ROOT_DIR = 1;
inline constexpr std::uint32_t DRIVE_REMOVABLE = 2;
inline constexpr std::uint32_t DRIVE_FIXED = 3;
inline constexpr std::uint32_t DRIVE_REMOTE = 4;
inline constexpr std::uint32_t DRIVE_CDROM = 5;
inline constexpr std::uint32_t DRIVE_RAMDISK = 6;

// Total and free megabytes (available to this user) of the drive holding
// root, truncated to 32 bits (saturating). False, both 0, when the space
// cannot be read.
bool GetDiskSpaceMB(std::uint32_t& totalMB, std::uint32_t& freeMB, const std::string& root);

// Every mounted file system that holds files (kernel pseudo file systems
// left out), in the mount table's order, with its drive type; always true.
bool ListLogicalDrives(std::vector<std::string>& roots, std::vector<std::uint32_t>& types);

namespace foundation {

// The drive type of a mount: CD for iso9660/udf, remote for network file
// systems, RAM disk for tmpfs/ramfs, removable for FAT/exFAT/NTFS below
// /media or /run/media, else fixed.
std::uint32_t DriveTypeOfMount(const std::string& type, const std::string& mountPoint);

// Whether a mount is a drive at all (not proc, sysfs, cgroup and the like).
bool IsDriveMount(const std::string& type, const std::string& mountPoint);

// The root (mount point) of the drive holding the path, and its type;
// empty and DRIVE_NO_ROOT_DIR when none holds it.
std::string GetDriveRootOf(const std::string& path);
std::uint32_t GetDriveTypeOf(const std::string& path);

// Replaces the space query for tests (an empty function restores it): given
// a path, it fills total and free bytes.
using DiskSpaceProvider = std::function<bool(const std::string&, std::uint64_t&, std::uint64_t&)>;
void SetDiskSpaceProviderForTest(DiskSpaceProvider provider);

}  // namespace foundation
