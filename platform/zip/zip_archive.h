#pragma once
// Reading ZIP archives over zlib: the end of the central directory (ZIP64
// included), stored and deflated entries, CRC-32 checked when an entry is
// closed. Nothing here throws: every failure returns false (or an error
// value) and leaves a message text in the caller's string.
//
// An archive whose central directory names an entry that is absolute, holds
// a ".." component or a NUL byte does not open: it is refused as a damaged
// archive before anything is written. Entry names are UTF-8 with '/' between
// folders (names without the UTF-8 flag that are not valid UTF-8 are decoded
// as CP936; '\' becomes '/').
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/unique_fd.h"

// Windows attribute bits as entries carry them.
inline constexpr std::uint32_t kZipAttributeReadOnly = 0x01;
inline constexpr std::uint32_t kZipAttributeDirectory = 0x10;

// Results of CZipArchive::CloseFile.
inline constexpr int kZipCloseOk = 1;
inline constexpr int kZipCloseFault = 0;            // CRC or size mismatch, write failure: see the text
inline constexpr int kZipCloseDataLeft = -1;        // uncompressed data was left unread
inline constexpr int kZipCloseAttributesFailed = -2;  // time or mode could not be set

// One entry of the central directory.
struct CZipFileHeader {
  std::string name;  // UTF-8, folders separated by '/'; a folder entry may end with '/'
  std::uint64_t uncompressedSize = 0;
  std::uint64_t compressedSize = 0;
  std::uint32_t crc32 = 0;
  std::uint16_t method = 0;  // 0 stored, 8 deflated
  std::uint16_t flags = 0;   // general-purpose bit flags
  std::uint16_t madeBy = 0;  // high byte: the system that made the entry (3 = Unix)
  std::uint32_t externalAttributes = 0;
  std::uint32_t attributes = 0;  // Windows attribute bits (kZipAttribute...)
  std::time_t modificationTime = 0;

  bool IsDirectory() const { return (attributes & kZipAttributeDirectory) != 0; }
  bool IsEncrypted() const { return (flags & 0x0001) != 0; }
  bool MadeOnUnix() const;
  // The Unix st_mode of an entry made on Unix, else 0.
  std::uint32_t UnixMode() const;
  // The permission bits a written file gets: 0644, 0755 when an entry made
  // on Unix is executable by its owner, write bits cleared for read-only
  // entries; never setuid, setgid or sticky.
  mode_t FileMode() const;
};

class CZipArchive {
 public:
  CZipArchive();
  ~CZipArchive();
  CZipArchive(const CZipArchive&) = delete;
  CZipArchive& operator=(const CZipArchive&) = delete;

  // Opens an archive file and reads its central directory. An archive
  // already open is closed first.
  bool Open(const std::string& path, std::string& error);
  // The same over bytes in memory (the archive keeps its own copy).
  bool OpenBuffer(std::string bytes, std::string& error);
  // Closes an entry still open and the archive.
  void Close();
  bool IsOpen() const;

  std::size_t GetCount() const;
  // The archive comment as stored (bytes).
  const std::string& GetComment() const;
  // False when the index is not below the count.
  bool GetFileInfo(CZipFileHeader& header, std::size_t index) const;
  bool IsDirectory(std::size_t index) const;

  // Opens entry index for reading (a folder entry reads as empty); false
  // with a text for an encrypted entry, an unsupported method or a damaged
  // local header.
  bool OpenFile(std::size_t index, std::string& error);
  // Reads up to size uncompressed bytes of the open entry; fewer only at its
  // end (0 once it is all read). -1 with a text on damaged or truncated data
  // or data longer than the entry's recorded size.
  std::int64_t ReadFile(void* buffer, std::size_t size, std::string& error);
  // Closes the open entry and the output file: when all data was read,
  // checks size and CRC-32, then sets the file's modification time and mode
  // from the entry. Returns kZipClose... (the output file is closed in
  // every case).
  int CloseFile(platform::UniqueFd& output, std::string& error);
  // Closes the open entry without an output file (data read to memory).
  int CloseFile(std::string& error);

  // Writes entry index to the file at path (replaced; a symbolic link at
  // path is not followed) through the caller's buffer. A failed entry
  // leaves no file behind.
  bool ExtractToFile(std::size_t index, const std::string& path, std::span<char> buffer,
                     std::string& error);
  // Reads entry index whole into out, CRC-32 checked.
  bool ExtractToBuffer(std::size_t index, std::string& out, std::string& error);
  // Writes entry index below folder at its stored path: a folder entry
  // creates its folder, a file entry its parent folders and the file. No
  // symbolic link is created or followed below folder.
  bool ExtractToFolder(std::size_t index, const std::string& folder, std::span<char> buffer,
                       std::string& error);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

namespace platform {

// True when a stored name (already '/'-separated) stays inside any folder it
// is extracted to: not empty, not absolute (no leading '/', no drive
// letter), no ".." component, no NUL byte.
bool IsSafeZipEntryName(std::string_view name);

// folder + '/' + the stored name without "." and empty components; false
// when the name is not safe.
bool ZipEntryTargetPath(const std::string& folder, std::string_view name, std::string& target);

// Creates the folders of relative below root (root itself with its parents
// when missing). A component that exists as a symbolic link or a file is an
// error; relative must be a safe name.
bool CreateFolderChainBelow(const std::string& root, std::string_view relative, std::string& error);

}  // namespace platform
