/*
 * Reads ZIP archives from a file or from an in-memory buffer and extracts their entries. Opening
 * finds the end-of-central-directory record at the tail, follows a ZIP64 locator when one is
 * present, and parses every central directory entry into a header. It rejects split archives and
 * names that would climb out of a target folder. An entry is then read through OpenFile, repeated
 * ReadFile calls and CloseFile: ReadFile copies stored bytes or inflates deflated ones while
 * keeping a CRC-32, and CloseFile checks the size and CRC against the directory. The Extract
 * helpers run that sequence into a file, a string or a folder, and all per-archive and per-entry
 * state sits in one State object that Close replaces wholesale.
 */
#include "platform/zip/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/files/file_io.h"
#include "platform/text/encoding.h"

namespace {

// Record signatures of the ZIP format, compared with values read little-endian from the archive.
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
// Byte sizes of the fixed parts of each record, before any variable-length name, extra field or
// comment.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
// The comment length is a 16-bit field, so the end record must start within the last 22 + 65535
// bytes of the archive.
constexpr std::size_t kMaxCommentSize = 0xFFFF;
constexpr std::uint16_t kExtraZip64 = 0x0001;
constexpr std::uint16_t kExtraTimestamp = 0x5455;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
// Upper bound on the compressed bytes fetched by one RefillInput call.
constexpr std::size_t kInputChunk = 64 * 1024;

// Little-endian decoders; the caller must make sure that 2, 4 or 8 bytes are readable at p.
std::uint16_t Get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t Get64(const unsigned char* p) {
  return static_cast<std::uint64_t>(Get32(p)) | (static_cast<std::uint64_t>(Get32(p + 4)) << 32);
}

// a + b <= limit without wrapping.
bool FitsWithin(std::uint64_t a, std::uint64_t b, std::uint64_t limit) {
  // Compares b against limit - a, so the sum is never formed and cannot wrap; for example, a=10,
  // b=5 and limit=12 gives 5 <= 2, which is false.
  return a <= limit && b <= limit - a;
}

std::string Damaged(const std::string& what) { return "damaged archive: " + what; }

// Sanitizing keeps arbitrary name bytes from reaching error messages as invalid UTF-8.
std::string Quoted(std::string_view name) { return "\"" + platform::SanitizeUtf8(name) + "\""; }

// DOS dates hold years since 1980 in bits 9-15, the month in bits 5-8 and the day in bits 0-4;
// times hold the hour in bits 11-15, the minute in bits 5-10 and half the seconds in bits 0-4, so
// a seconds field of 29 means 58. The result is interpreted as local time.
std::time_t DosTimeToTime(std::uint16_t time, std::uint16_t date) {
  std::tm tm{};
  tm.tm_year = ((date >> 9) & 0x7F) + 80;
  // A zero month or day would be out of range for std::tm, so they are clamped to January and day
  // 1.
  tm.tm_mon = std::max(((date >> 5) & 0x0F) - 1, 0);
  tm.tm_mday = std::max(date & 0x1F, 1);
  tm.tm_hour = (time >> 11) & 0x1F;
  tm.tm_min = (time >> 5) & 0x3F;
  tm.tm_sec = (time & 0x1F) * 2;
  // A negative tm_isdst lets mktime decide whether daylight saving applies.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // When mktime fails, 0 is returned instead of -1.
  return t == static_cast<std::time_t>(-1) ? 0 : t;
}

// The name's components without empty and "." ones, joined by '/'.
std::string CleanRelativeName(std::string_view name) {
  // Example: "./a//b/" splits into ".", "a", "", "b" and "", which gives "a/b". ".." parts are
  // kept, so callers check names with IsSafeZipEntryName first.
  std::string out;
  std::size_t start = 0;
  while (start < name.size()) {
    const std::size_t slash = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, slash - start);
    if (!part.empty() && part != ".") {
      if (!out.empty()) out.push_back('/');
      out.append(part);
    }
    // When no slash is left, slash equals the size and this step ends the loop.
    start = slash + 1;
  }
  return out;
}

std::string DecodeEntryName(std::string_view raw, std::uint16_t flags) {
  // The UTF-8 flag chooses between sanitizing the name as UTF-8 and decoding it as legacy text.
  std::string name = (flags & kFlagUtf8) ? platform::SanitizeUtf8(raw) : platform::DecodeLegacyText(raw);
  // Backslashes become '/', so the later name checks and path building treat both separators
  // alike.
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

// Reads byte ranges of the archive from a file or from memory.
class Source {
 public:
  // Accepts only regular files. The size is taken once from fstat, and every later ReadAt is
  // bounded by it.
  bool OpenPath(const std::string& path, std::string& error) {
    fd_ = platform::OpenFile(path, O_RDONLY);
    if (!fd_) {
      error = "cannot open the archive " + path + ": " + std::strerror(errno);
      return false;
    }
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      error = "the archive " + path + " is not a regular file";
      fd_.reset();
      return false;
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    return true;
  }
  // Takes ownership of the bytes and drops any descriptor, which makes ReadAt copy from memory.
  void OpenMemory(std::string bytes) {
    fd_.reset();
    memory_ = std::move(bytes);
    size_ = memory_.size();
  }
  std::uint64_t size() const { return size_; }
  // All-or-nothing read that fails when the range passes the recorded size; a zero count succeeds
  // even at offset == size.
  bool ReadAt(std::uint64_t offset, void* out, std::size_t count) const {
    if (!FitsWithin(offset, count, size_)) return false;
    if (count == 0) return true;
    if (!fd_) {
      std::memcpy(out, memory_.data() + offset, count);
      return true;
    }
    return platform::ReadExactAt(fd_.get(), offset, out, count);
  }

 private:
  // An empty descriptor means memory_ is the data source.
  platform::UniqueFd fd_;
  std::string memory_;
  std::uint64_t size_ = 0;
};

// The fields read from either the classic or the ZIP64 end record.
struct EndRecord {
  std::uint64_t entries = 0;
  std::uint64_t directorySize = 0;
  std::uint64_t directoryOffset = 0;
  std::uint64_t directoryEnd = 0;  // where the central directory must end
  std::string comment;
};

// localHeaderOffset is where OpenFile looks for the local header that comes before the entry's
// data.
struct Entry {
  CZipFileHeader header;
  std::uint64_t localHeaderOffset = 0;
};

// Owns a zlib stream set up for raw deflate data (negative window bits, no zlib wrapper), which is
// how ZIP stores deflated entries. live records whether inflateEnd is still owed, and Begin ends
// any earlier stream first so restarting it leaks nothing.
struct InflateStream {
  z_stream z{};
  bool live = false;
  ~InflateStream() { End(); }
  bool Begin() {
    End();
    z = z_stream{};
    live = inflateInit2(&z, -MAX_WBITS) == Z_OK;
    return live;
  }
  void End() {
    if (live) inflateEnd(&z);
    live = false;
  }
};

}  // namespace

bool CZipFileHeader::MadeOnUnix() const {
  // The high byte of madeBy names the host system that wrote the entry.
  const int host = madeBy >> 8;
  return host == 3 || host == 19;  // Unix, OS X
}

// On Unix-made entries, the upper 16 bits of the external attributes carry st_mode; other hosts
// give 0.
std::uint32_t CZipFileHeader::UnixMode() const { return MadeOnUnix() ? externalAttributes >> 16 : 0; }

mode_t CZipFileHeader::FileMode() const {
  // Example: Unix mode 0100755 with the read-only attribute set gives 0755 & ~0222 = 0555.
  mode_t mode = 0644;
  if (MadeOnUnix() && (UnixMode() & S_IXUSR)) mode = 0755;
  if (attributes & kZipAttributeReadOnly) mode &= ~static_cast<mode_t>(0222);
  return mode;
}

// Holds the opened source, the parsed entries and the read state of the one entry open at a time.
// current points at an element of entries, and nothing shown changes entries after Load, so that
// pointer stays valid until Close.
struct CZipArchive::State {
  Source source;
  bool open = false;
  std::vector<Entry> entries;
  std::string comment;
  std::uint64_t directoryOffset = 0;

  // The entry open for reading.
  const Entry* current = nullptr;
  InflateStream inflate;
  // The inflater's next_in points into this buffer, so it is resized only in RefillInput, once its
  // contents have been used up.
  std::vector<unsigned char> input;
  std::uint64_t dataOffset = 0;         // next compressed byte to fetch
  std::uint64_t compressedLeft = 0;     // compressed bytes not yet fetched
  std::uint64_t produced = 0;           // uncompressed bytes handed out
  // Running CRC-32 over every byte handed out by ReadFile, compared in CloseFile.
  std::uint32_t crc = 0;
  bool finished = false;                // all data read and the stream ended

  bool ReadEnd(EndRecord& end, std::string& error);
  bool ReadZip64End(std::uint64_t endPosition, EndRecord& end, std::string& error);
  bool ReadDirectory(const EndRecord& end, std::string& error);
  bool ParseEntry(const unsigned char*& p, const unsigned char* limit, Entry& entry, std::string& error);
  bool Load(std::string& error);
  std::int64_t ReadStored(unsigned char* out, std::size_t size, std::string& error);
  std::int64_t ReadDeflated(unsigned char* out, std::size_t size, std::string& error);
  bool CheckInflateEnded(std::string& error);
  bool RefillInput(std::string& error);
  // Drops the open entry and frees the inflater; OpenFile sets the remaining fields again.
  void Reset() {
    current = nullptr;
    inflate.End();
  }
};

bool CZipArchive::State::ReadEnd(EndRecord& end, std::string& error) {
  const std::uint64_t size = source.size();
  if (size < kEndSize) {
    error = "not a ZIP archive: the file is too short";
    return false;
  }
  // When the file is shorter than 22 + 65535 bytes, the tail covers the whole file.
  const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndSize + kMaxCommentSize));
  std::vector<unsigned char> tail(tailSize);
  const std::uint64_t tailStart = size - tailSize;
  if (!source.ReadAt(tailStart, tail.data(), tailSize)) {
    error = "cannot read the archive";
    return false;
  }
  // The last end record whose comment fits in the file; a signature inside
  // a comment is passed over when a later record fits exactly.
  std::optional<std::size_t> found;
  // Scans from the last possible record start down to 0, with the i-- > 0 form stopping after
  // index 0; a tail of 100 bytes starts at i = 78.
  for (std::size_t i = tailSize - kEndSize + 1; i-- > 0;) {
    if (Get32(&tail[i]) != kEndSignature) continue;
    const std::size_t commentSize = Get16(&tail[i + 20]);
    // A candidate whose comment would run past the end of the file cannot be the real record.
    if (i + kEndSize + commentSize > tailSize) continue;
    if (!found) found = i;
    if (i + kEndSize + commentSize == tailSize) {
      found = i;
      break;
    }
  }
  if (!found) {
    error = "not a ZIP archive: no end of central directory";
    return false;
  }
  const unsigned char* e = &tail[*found];
  const std::uint64_t endPosition = tailStart + *found;
  const std::uint16_t disk = Get16(e + 4);
  const std::uint16_t directoryDisk = Get16(e + 6);
  const std::uint16_t entriesHere = Get16(e + 8);
  end.entries = Get16(e + 10);
  end.directorySize = Get32(e + 12);
  end.directoryOffset = Get32(e + 16);
  // Without ZIP64, the central directory must end exactly where the end record starts.
  end.directoryEnd = endPosition;
  end.comment.assign(reinterpret_cast<const char*>(e + kEndSize), Get16(e + 20));

  // The locator must sit directly before the end record; *found >= 20 keeps the read inside the
  // tail buffer.
  const bool hasLocator = endPosition >= kZip64LocatorSize && *found >= kZip64LocatorSize &&
                          Get32(e - kZip64LocatorSize) == kZip64LocatorSignature;
  if (hasLocator) {
    if (!ReadZip64End(endPosition - kZip64LocatorSize, end, error)) return false;
  } else {
    // These all-ones values mean the real values are kept in a ZIP64 record, so without a locator
    // they cannot be read.
    if (end.entries == 0xFFFF || end.directorySize == 0xFFFFFFFF || end.directoryOffset == 0xFFFFFFFF) {
      error = Damaged("the ZIP64 end of central directory is missing");
      return false;
    }
    if (disk != 0 || directoryDisk != 0 || entriesHere != end.entries) {
      error = "archives split into several parts are not supported";
      return false;
    }
  }
  // The directory must lie between its offset and the start of the record that describes it.
  if (!FitsWithin(end.directoryOffset, end.directorySize, end.directoryEnd)) {
    error = Damaged("the central directory lies outside the file");
    return false;
  }
  // Each central header takes at least 46 bytes, so a 460-byte directory allows at most 10
  // entries; this also bounds the reserve in ReadDirectory.
  if (end.entries > end.directorySize / kCentralHeaderSize) {
    error = Damaged("the entry count does not fit the central directory");
    return false;
  }
  return true;
}

// The locator gives the offset of the ZIP64 end record, which must end at or before the locator.
// That record's offset then becomes the limit for the end of the directory.
bool CZipArchive::State::ReadZip64End(std::uint64_t locatorPosition, EndRecord& end, std::string& error) {
  unsigned char locator[kZip64LocatorSize];
  if (!source.ReadAt(locatorPosition, locator, sizeof locator)) {
    error = Damaged("cannot read the ZIP64 locator");
    return false;
  }
  const std::uint32_t endDisk = Get32(locator + 4);
  const std::uint64_t recordOffset = Get64(locator + 8);
  const std::uint32_t disks = Get32(locator + 16);
  if (endDisk != 0 || disks > 1) {
    error = "archives split into several parts are not supported";
    return false;
  }
  unsigned char record[kZip64EndSize];
  if (!FitsWithin(recordOffset, kZip64EndSize, locatorPosition) ||
      !source.ReadAt(recordOffset, record, sizeof record) || Get32(record) != kZip64EndSignature) {
    error = Damaged("bad ZIP64 end of central directory");
    return false;
  }
  const std::uint32_t disk = Get32(record + 16);
  const std::uint32_t directoryDisk = Get32(record + 20);
  const std::uint64_t entriesHere = Get64(record + 24);
  end.entries = Get64(record + 32);
  end.directorySize = Get64(record + 40);
  end.directoryOffset = Get64(record + 48);
  end.directoryEnd = recordOffset;
  if (disk != 0 || directoryDisk != 0 || entriesHere != end.entries) {
    error = "archives split into several parts are not supported";
    return false;
  }
  return true;
}

// Parses one central header at p, and moves p past the header, name, extra field and comment only
// on success; limit is the end of the directory buffer.
bool CZipArchive::State::ParseEntry(const unsigned char*& p, const unsigned char* limit, Entry& entry,
                                    std::string& error) {
  if (limit - p < static_cast<std::ptrdiff_t>(kCentralHeaderSize) || Get32(p) != kCentralHeaderSignature) {
    error = Damaged("bad central directory entry");
    return false;
  }
  CZipFileHeader& h = entry.header;
  h.madeBy = Get16(p + 4);
  h.flags = Get16(p + 8);
  h.method = Get16(p + 10);
  const std::uint16_t dosTime = Get16(p + 12);
  const std::uint16_t dosDate = Get16(p + 14);
  h.crc32 = Get32(p + 16);
  h.compressedSize = Get32(p + 20);
  h.uncompressedSize = Get32(p + 24);
  const std::size_t nameSize = Get16(p + 28);
  const std::size_t extraSize = Get16(p + 30);
  const std::size_t commentSize = Get16(p + 32);
  std::uint32_t startDisk = Get16(p + 34);
  h.externalAttributes = Get32(p + 38);
  entry.localHeaderOffset = Get32(p + 42);
  // Three 16-bit lengths plus 46 cannot overflow size_t, so this bounds check is exact.
  if (static_cast<std::size_t>(limit - p) < kCentralHeaderSize + nameSize + extraSize + commentSize) {
    error = Damaged("central directory entry runs past its end");
    return false;
  }
  const std::string_view rawName(reinterpret_cast<const char*>(p + kCentralHeaderSize), nameSize);
  const unsigned char* extra = p + kCentralHeaderSize + nameSize;
  const unsigned char* extraEnd = extra + extraSize;
  // The DOS time is set first, so an extended timestamp field found below replaces it.
  h.modificationTime = DosTimeToTime(dosTime, dosDate);

  // Each extra field has a 2-byte id and a 2-byte length. A field whose length runs past the extra
  // area quietly ends the walk.
  while (extraEnd - extra >= 4) {
    const std::uint16_t id = Get16(extra);
    const std::size_t size = Get16(extra + 2);
    const unsigned char* field = extra + 4;
    if (static_cast<std::size_t>(extraEnd - field) < size) break;
    if (id == kExtraZip64) {
      const unsigned char* q = field;
      const unsigned char* qEnd = field + size;
      // Takes the next 8 bytes of the ZIP64 field, failing when fewer remain.
      auto take64 = [&](std::uint64_t& value) {
        if (qEnd - q < 8) return false;
        value = Get64(q);
        q += 8;
        return true;
      };
      bool ok = true;
      // The ZIP64 field holds only the values whose short slots are all-ones, in this fixed order.
      // If only the compressed size is all-ones, for example, its 8 bytes come first.
      if (h.uncompressedSize == 0xFFFFFFFF) ok = ok && take64(h.uncompressedSize);
      if (ok && h.compressedSize == 0xFFFFFFFF) ok = take64(h.compressedSize);
      if (ok && entry.localHeaderOffset == 0xFFFFFFFF) ok = take64(entry.localHeaderOffset);
      if (ok && startDisk == 0xFFFF) {
        ok = qEnd - q >= 4;
        if (ok) startDisk = Get32(q);
      }
      if (!ok) {
        error = Damaged("short ZIP64 field of " + Quoted(rawName));
        return false;
      }
    } else if (id == kExtraTimestamp && size >= 5 && (field[0] & 0x01)) {
      h.modificationTime = static_cast<std::time_t>(static_cast<std::int32_t>(Get32(field + 1)));
    }
    extra = field + size;
  }
  if (startDisk != 0) {
    error = "archives split into several parts are not supported";
    return false;
  }

  h.name = DecodeEntryName(rawName, h.flags);
  // The low byte of the external attributes holds the DOS attribute bits.
  h.attributes = h.externalAttributes & 0xFF;
  const std::uint32_t unixMode = h.UnixMode();
  // On Unix-made entries, the directory type and a missing owner-write bit are turned into the
  // directory and read-only attributes.
  if (h.MadeOnUnix() && unixMode != 0) {
    if (S_ISDIR(unixMode)) h.attributes |= kZipAttributeDirectory;
    if (!(unixMode & S_IWUSR)) h.attributes |= kZipAttributeReadOnly;
  }
  if (!h.name.empty() && h.name.back() == '/') h.attributes |= kZipAttributeDirectory;
  // Only the directory bit, the read-only bit and the three other listed bits are kept.
  h.attributes &= kZipAttributeDirectory | kZipAttributeReadOnly | 0x02 | 0x04 | 0x20;
  // The check runs on the decoded name, after backslashes have become '/'.
  if (!platform::IsSafeZipEntryName(h.name)) {
    error = Damaged("the entry name " + Quoted(h.name) + " would leave the target folder");
    return false;
  }
  p += kCentralHeaderSize + nameSize + extraSize + commentSize;
  return true;
}

bool CZipArchive::State::ReadDirectory(const EndRecord& end, std::string& error) {
  // The whole directory is read at once; ReadEnd has already bounded its size by the file size.
  std::vector<unsigned char> directory(static_cast<std::size_t>(end.directorySize));
  if (!source.ReadAt(end.directoryOffset, directory.data(), directory.size())) {
    error = Damaged("cannot read the central directory");
    return false;
  }
  entries.reserve(static_cast<std::size_t>(end.entries));
  const unsigned char* p = directory.data();
  const unsigned char* limit = p + directory.size();
  for (std::uint64_t i = 0; i < end.entries; ++i) {
    Entry entry;
    if (!ParseEntry(p, limit, entry, error)) return false;
    // An entry's local header must start before the central directory.
    if (entry.localHeaderOffset >= end.directoryOffset) {
      error = Damaged("the data of " + Quoted(entry.header.name) + " lies outside the file");
      return false;
    }
    entries.push_back(std::move(entry));
  }
  // Kept as the upper bound for entry data in OpenFile.
  directoryOffset = end.directoryOffset;
  return true;
}

bool CZipArchive::State::Load(std::string& error) {
  EndRecord end;
  // On failure the entries are cleared and open stays false, so a half-parsed archive is never
  // visible.
  if (!ReadEnd(end, error) || !ReadDirectory(end, error)) {
    entries.clear();
    return false;
  }
  comment = std::move(end.comment);
  open = true;
  return true;
}

// Replaces the inflater's input with up to 64 KiB of the remaining compressed bytes, so it is
// called only once avail_in is 0. With nothing left, the stream needs more data than the entry
// recorded.
bool CZipArchive::State::RefillInput(std::string& error) {
  if (compressedLeft == 0) {
    error = Damaged("the data of " + Quoted(current->header.name) + " ends early");
    return false;
  }
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(compressedLeft, kInputChunk));
  input.resize(count);
  if (!source.ReadAt(dataOffset, input.data(), count)) {
    error = Damaged("the data of " + Quoted(current->header.name) + " is truncated");
    return false;
  }
  dataOffset += count;
  compressedLeft -= count;
  inflate.z.next_in = input.data();
  inflate.z.avail_in = static_cast<uInt>(count);
  return true;
}

std::int64_t CZipArchive::State::ReadStored(unsigned char* out, std::size_t size, std::string& error) {
  // OpenFile ensures stored entries have equal sizes, so compressedLeft is also the number of
  // output bytes left. For example, 10 left and size 4 returns 4 and leaves 6.
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size, compressedLeft));
  if (count > 0 && !source.ReadAt(dataOffset, out, count)) {
    error = Damaged("the data of " + Quoted(current->header.name) + " is truncated");
    return -1;
  }
  dataOffset += count;
  compressedLeft -= count;
  produced += count;
  finished = compressedLeft == 0;
  return static_cast<std::int64_t>(count);
}

// After the recorded size was produced, the stream must end without
// yielding another byte.
bool CZipArchive::State::CheckInflateEnded(std::string& error) {
  // A one-byte output window shows whether inflate would produce anything past the recorded size.
  unsigned char extraByte;
  for (;;) {
    if (inflate.z.avail_in == 0 && compressedLeft > 0 && !RefillInput(error)) return false;
    inflate.z.next_out = &extraByte;
    inflate.z.avail_out = 1;
    const int rc = ::inflate(&inflate.z, Z_NO_FLUSH);
    // The stream ended without writing the probe byte, which is the only successful outcome.
    if (rc == Z_STREAM_END && inflate.z.avail_out == 1) {
      finished = true;
      return true;
    }
    if (inflate.z.avail_out == 0) {
      error = Damaged("the data of " + Quoted(current->header.name) + " is longer than its recorded size");
      return false;
    }
    // Inflate cannot go on with no input left and no compressed bytes to fetch.
    if (rc == Z_BUF_ERROR && inflate.z.avail_in == 0 && compressedLeft == 0) {
      error = Damaged("the data of " + Quoted(current->header.name) + " ends early");
      return false;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      error = Damaged("bad compressed data in " + Quoted(current->header.name));
      return false;
    }
  }
}

std::int64_t CZipArchive::State::ReadDeflated(unsigned char* out, std::size_t size, std::string& error) {
  // Output is capped at the recorded size, so an oversized stream is caught in CheckInflateEnded
  // rather than written.
  const std::uint64_t total = current->header.uncompressedSize;
  std::size_t done = 0;
  while (done < size && produced < total) {
    if (inflate.z.avail_in == 0 && !RefillInput(error)) return -1;
    // avail_out is a uInt, so room is also capped at its maximum. Example: size 100, total 30 and
    // produced 20 give room 10.
    const std::size_t room = static_cast<std::size_t>(
        std::min<std::uint64_t>({size - done, total - produced, std::numeric_limits<uInt>::max()}));
    inflate.z.next_out = out + done;
    inflate.z.avail_out = static_cast<uInt>(room);
    const int rc = ::inflate(&inflate.z, Z_NO_FLUSH);
    const std::size_t got = room - inflate.z.avail_out;
    done += got;
    produced += got;
    if (rc == Z_STREAM_END) {
      if (produced < total) {
        error = Damaged("the data of " + Quoted(current->header.name) + " is shorter than its recorded size");
        return -1;
      }
      finished = true;
      break;
    }
    // Z_BUF_ERROR is accepted only when no progress was made and the input is empty; the next pass
    // then refills.
    if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && got == 0 && inflate.z.avail_in == 0)) {
      error = Damaged("bad compressed data in " + Quoted(current->header.name));
      return -1;
    }
  }
  // Once the recorded size is reached without seeing the stream end, the stream is probed for its
  // end.
  if (produced == total && !finished && !CheckInflateEnded(error)) return -1;
  return static_cast<std::int64_t>(done);
}

CZipArchive::CZipArchive() : state_(std::make_unique<State>()) {}
CZipArchive::~CZipArchive() = default;

bool CZipArchive::Open(const std::string& path, std::string& error) {
  // Closing first means a failed open leaves the archive closed, not holding the previous one.
  Close();
  if (!state_->source.OpenPath(path, error)) return false;
  return state_->Load(error);
}

bool CZipArchive::OpenBuffer(std::string bytes, std::string& error) {
  Close();
  state_->source.OpenMemory(std::move(bytes));
  return state_->Load(error);
}

// Replacing the State frees the source, the entries and any inflater in one step.
void CZipArchive::Close() { state_ = std::make_unique<State>(); }

bool CZipArchive::IsOpen() const { return state_->open; }

std::size_t CZipArchive::GetCount() const { return state_->entries.size(); }

const std::string& CZipArchive::GetComment() const { return state_->comment; }

bool CZipArchive::GetFileInfo(CZipFileHeader& header, std::size_t index) const {
  if (index >= state_->entries.size()) return false;
  // Hands out a copy, so the caller's header does not depend on the archive staying open.
  header = state_->entries[index].header;
  return true;
}

bool CZipArchive::IsDirectory(std::size_t index) const {
  return index < state_->entries.size() && state_->entries[index].header.IsDirectory();
}

bool CZipArchive::OpenFile(std::size_t index, std::string& error) {
  State& s = *state_;
  // Reset runs first, so any entry already open is dropped even when this call fails.
  s.Reset();
  if (index >= s.entries.size()) {
    error = "no entry " + std::to_string(index) + " in the archive";
    return false;
  }
  const Entry& entry = s.entries[index];
  const CZipFileHeader& h = entry.header;
  // Both the general encryption check and the strong-encryption flag refuse the entry.
  if (h.IsEncrypted() || (h.flags & kFlagStrongEncryption)) {
    error = "the entry " + Quoted(h.name) + " is encrypted; encrypted entries are not supported";
    return false;
  }
  if (h.method != kMethodStored && h.method != kMethodDeflated) {
    error = "the entry " + Quoted(h.name) + " uses the unsupported compression method " + std::to_string(h.method);
    return false;
  }
  if (h.method == kMethodStored && h.compressedSize != h.uncompressedSize) {
    error = Damaged("the stored entry " + Quoted(h.name) + " has two different sizes");
    return false;
  }
  unsigned char local[kLocalHeaderSize];
  if (!s.source.ReadAt(entry.localHeaderOffset, local, sizeof local) || Get32(local) != kLocalHeaderSignature) {
    error = Damaged("bad local header of " + Quoted(h.name));
    return false;
  }
  // Data starts after the 30-byte local header and the local name and extra lengths, which can
  // differ from the central ones.
  const std::uint64_t dataStart = entry.localHeaderOffset + kLocalHeaderSize + Get16(local + 26) + Get16(local + 28);
  // Entry data must end before the central directory.
  if (!FitsWithin(dataStart, h.compressedSize, s.directoryOffset)) {
    error = Damaged("the data of " + Quoted(h.name) + " lies outside the file");
    return false;
  }
  if (h.method == kMethodDeflated && !s.inflate.Begin()) {
    error = "cannot start decompression";
    return false;
  }
  s.current = &entry;
  s.dataOffset = dataStart;
  s.compressedLeft = h.compressedSize;
  s.produced = 0;
  // crc32 with a null buffer gives the starting CRC value.
  s.crc = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
  // An empty stored entry is finished at once; an empty deflated one still needs its end of stream
  // checked on the first ReadFile.
  s.finished = h.method == kMethodStored && h.compressedSize == 0;
  return true;
}

// Returns the bytes copied into buffer, 0 once the entry is finished or when size is 0, and -1
// with error set.
std::int64_t CZipArchive::ReadFile(void* buffer, std::size_t size, std::string& error) {
  State& s = *state_;
  if (!s.current) {
    error = "no entry is open";
    return -1;
  }
  if (size == 0 || s.finished) return 0;
  unsigned char* out = static_cast<unsigned char*>(buffer);
  const std::int64_t got = s.current->header.method == kMethodStored ? s.ReadStored(out, size, error)
                                                                       : s.ReadDeflated(out, size, error);
  if (got > 0) {
    for (std::size_t done = 0; done < static_cast<std::size_t>(got);) {
      // crc32 takes a uInt length, so the CRC is updated in pieces of at most 1 GiB.
      const uInt part = static_cast<uInt>(std::min<std::size_t>(static_cast<std::size_t>(got) - done, 1u << 30));
      s.crc = static_cast<std::uint32_t>(crc32(s.crc, out + done, part));
      done += part;
    }
  }
  return got;
}

// An entry not read to its end returns kZipCloseDataLeft without checks. Otherwise the size is
// checked and then the CRC, and every path with an open entry resets it.
int CZipArchive::CloseFile(std::string& error) {
  State& s = *state_;
  if (!s.current) {
    error = "no entry is open";
    return kZipCloseFault;
  }
  const CZipFileHeader& h = s.current->header;
  const bool allRead = s.finished;
  const std::uint32_t crc = s.crc;
  const std::uint64_t produced = s.produced;
  s.Reset();
  if (!allRead) return kZipCloseDataLeft;
  if (produced != h.uncompressedSize) {
    error = Damaged("the size of " + Quoted(h.name) + " does not match its data");
    return kZipCloseFault;
  }
  if (crc != h.crc32) {
    error = Damaged("CRC mismatch in " + Quoted(h.name));
    return kZipCloseFault;
  }
  return kZipCloseOk;
}

int CZipArchive::CloseFile(platform::UniqueFd& output, std::string& error) {
  // The header values are captured before CloseFile resets current, because afterwards the pointer
  // is gone.
  const CZipFileHeader* h = state_->current ? &state_->current->header : nullptr;
  const std::time_t mtime = h ? h->modificationTime : 0;
  const mode_t mode = h ? h->FileMode() : 0644;
  int result = CloseFile(error);
  if (!output) {
    if (result != kZipCloseOk) return result;
    error = "no output file";
    return kZipCloseFault;
  }
  if (result == kZipCloseOk) {
    // The access time is set to now and the modification time to the entry's time.
    const timespec times[2] = {{0, UTIME_NOW}, {mtime, 0}};
    if (::futimens(output.get(), times) != 0 || ::fchmod(output.get(), mode) != 0) {
      error = std::string("cannot set the time or mode of the written file: ") + std::strerror(errno);
      result = kZipCloseAttributesFailed;
    }
  }
  // The output is closed whenever it is present, and a close error turns only a successful result
  // into a fault.
  if (::close(output.release()) != 0 && result == kZipCloseOk) {
    error = std::string("cannot write the file: ") + std::strerror(errno);
    result = kZipCloseFault;
  }
  return result;
}

bool CZipArchive::ExtractToFile(std::size_t index, const std::string& path, std::span<char> buffer,
                                std::string& error) {
  if (buffer.empty()) {
    error = "no buffer given";
    return false;
  }
  if (!OpenFile(index, error)) return false;
  // The file is created with mode 0600 and O_NOFOLLOW, so a symbolic link at path is not followed;
  // CloseFile later applies the entry's mode.
  platform::UniqueFd out = platform::OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  if (!out) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    state_->Reset();
    return false;
  }
  // Closes the output by moving it into a local, resets the entry and removes the partial file.
  auto fail = [&] {
    platform::UniqueFd dropped = std::move(out);
    state_->Reset();
    ::unlink(path.c_str());
    return false;
  };
  for (;;) {
    const std::int64_t got = ReadFile(buffer.data(), buffer.size(), error);
    if (got < 0) return fail();
    if (got == 0) break;
    if (!platform::WriteAll(out.get(), buffer.data(), static_cast<std::size_t>(got))) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      return fail();
    }
  }
  // Any result other than kZipCloseOk, including failing to set attributes, removes the written
  // file.
  if (CloseFile(out, error) != kZipCloseOk) {
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

bool CZipArchive::ExtractToBuffer(std::size_t index, std::string& out, std::string& error) {
  out.clear();
  if (!OpenFile(index, error)) return false;
  constexpr std::size_t kChunk = 64 * 1024;
  // Each pass grows the string by 64 KiB, reads into the new tail and trims it to the bytes
  // received; the final pass returns 0 and trims the string back.
  for (;;) {
    const std::size_t at = out.size();
    out.resize(at + kChunk);
    const std::int64_t got = ReadFile(out.data() + at, kChunk, error);
    if (got < 0) {
      state_->Reset();
      out.clear();
      return false;
    }
    out.resize(at + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  // On a size or CRC mismatch, or data left unread, the output is cleared.
  if (CloseFile(error) != kZipCloseOk) {
    out.clear();
    return false;
  }
  return true;
}

bool CZipArchive::ExtractToFolder(std::size_t index, const std::string& folder, std::span<char> buffer,
                                  std::string& error) {
  CZipFileHeader h;
  if (!GetFileInfo(h, index)) {
    error = "no entry " + std::to_string(index) + " in the archive";
    return false;
  }
  std::string target;
  // The target path is checked before any folder is created.
  if (!platform::ZipEntryTargetPath(folder, h.name, target)) {
    error = Damaged("the entry name " + Quoted(h.name) + " would leave the target folder");
    return false;
  }
  const std::string relative = CleanRelativeName(h.name);
  // A directory entry only creates its folder chain. For "a/b/c.txt", "a/b" is created below
  // folder and the file is then written at folder/a/b/c.txt.
  if (h.IsDirectory()) return platform::CreateFolderChainBelow(folder, relative, error);
  const std::size_t slash = relative.rfind('/');
  const std::string parent = slash == std::string::npos ? std::string() : relative.substr(0, slash);
  if (!platform::CreateFolderChainBelow(folder, parent, error)) return false;
  return ExtractToFile(index, target, buffer, error);
}

namespace platform {

bool IsSafeZipEntryName(std::string_view name) {
  // Rejects empty, absolute, NUL-containing and backslashed names, and names starting with a drive
  // letter and colon.
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return false;
  if (name.find('\\') != std::string_view::npos) return false;
  if (name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return false;
  std::size_t start = 0;
  // The <= keeps the last part in the check: "a/.." gives "a" and "..", which is rejected, while
  // "a/b/" gives "a", "b" and "", which is accepted.
  while (start <= name.size()) {
    const std::size_t slash = std::min(name.find('/', start), name.size());
    if (name.substr(start, slash - start) == "..") return false;
    start = slash + 1;
  }
  return true;
}

// Example: folder "out//" and name "./x/y" give "out/x/y". A name such as "./" whose relative part
// is empty gives the folder itself.
bool ZipEntryTargetPath(const std::string& folder, std::string_view name, std::string& target) {
  if (!IsSafeZipEntryName(name)) return false;
  target = folder;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  const std::string relative = CleanRelativeName(name);
  if (!relative.empty()) {
    if (target.empty() || target.back() != '/') target.push_back('/');
    target += relative;
  }
  return true;
}

// Creates root, trying each of its parents if the first attempt fails, then creates each component
// of relative below it. Any component that already exists must be a real directory, and lstat
// refuses symbolic links, so the chain never passes through one.
bool CreateFolderChainBelow(const std::string& root, std::string_view relative, std::string& error) {
  std::string path = root;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    // The root may lack parents too.
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
      ::mkdir(path.substr(0, at).c_str(), 0755);
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
      error = "cannot create the folder " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  // relative is checked here too, because this function can be called directly with any string.
  if (!relative.empty() && !IsSafeZipEntryName(relative)) {
    error = Damaged("the folder " + Quoted(relative) + " would leave the target folder");
    return false;
  }
  std::size_t start = 0;
  while (start < relative.size()) {
    const std::size_t slash = std::min(relative.find('/', start), relative.size());
    const std::string_view part = relative.substr(start, slash - start);
    start = slash + 1;
    // Empty and "." parts add nothing to the path, just as in CleanRelativeName.
    if (part.empty() || part == ".") continue;
    path.push_back('/');
    path.append(part);
    if (::mkdir(path.c_str(), 0755) == 0) continue;
    const int err = errno;
    struct stat st {};
    if (err != EEXIST || ::lstat(path.c_str(), &st) != 0) {
      error = "cannot create the folder " + path + ": " + std::strerror(err);
      return false;
    }
    if (S_ISLNK(st.st_mode)) {
      error = "the folder " + path + " is a symbolic link; it is not followed";
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      error = "cannot create the folder " + path + ": a file of that name exists";
      return false;
    }
  }
  return true;
}

}  // namespace platform
