/*
 * Reads the table of contents at the end of the running installer's own file and copies payload
 * files from it into a folder. ReadToc checks the trailing magic and entry count, then walks the
 * records backwards into entries_ and count_. PrepareExtraction re-reads that table and opens a
 * second descriptor, which CopyItemTo reads with pread at each entry's offset. Every extraction
 * call replaces any table an earlier ReadToc loaded.
 */
#include "installer/self_extractor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/program_folder.h"
#include "platform/base/result_codes.h"
#include "platform/files/file_io.h"

namespace {

constexpr std::size_t kCopyChunk = 1000;
// The entry count sits directly before the magic, so the fixed tail is the magic plus four bytes,
// and the count is read at fileSize - kTailSize.
constexpr std::uint64_t kTailSize = sfx::kMagicSize + 4;  // magic and entry count

bool ReadU32(int fd, std::uint64_t offset, std::uint32_t& value) {
  unsigned char b[4];
  if (!platform::ReadExactAt(fd, offset, b, sizeof b)) return false;
  // Little-endian: the bytes 01 02 00 00 give 0x0201, that is 513.
  value = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
          (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  return true;
}

// Reads the records behind the entry count, last entry first. Distances are
// counted back from the end in 64-bit arithmetic, so nothing can wrap.
bool ReadRecords(int fd, std::uint64_t fileSize, std::uint32_t count,
                 std::array<SfxTocEntry, sfx::kMaxEntries>& slots) {
  // distance is how far back from the end the next field starts; step refuses any move past the
  // file's start, so fileSize - distance never underflows. Example: fileSize 100 and a 14-byte
  // tail put the name length at 82, a 5-byte name at 77, size at 73 and offset at 69.
  std::uint64_t distance = kTailSize;
  auto step = [&](std::uint64_t bytes) {
    distance += bytes;
    return distance <= fileSize;
  };
  // Counting k down stores the record nearest the tail in slot count-1, so the slots end up in
  // file order, with the first file in slot 0.
  for (std::uint32_t k = count; k-- > 0;) {
    std::uint32_t nameSize = 0, size = 0, offset = 0;
    if (!step(4) || !ReadU32(fd, fileSize - distance, nameSize)) return false;
    if (nameSize > sfx::kMaxNameSize || !step(nameSize)) return false;
    std::string name(nameSize, '\0');
    if (!platform::ReadExactAt(fd, fileSize - distance, name.data(), nameSize)) return false;
    if (!step(4) || !ReadU32(fd, fileSize - distance, size)) return false;
    if (!step(4) || !ReadU32(fd, fileSize - distance, offset)) return false;
    if (!sfx::IsValidPayloadName(name)) return false;
    // Summed in 64 bits, so offset plus size cannot wrap; the payload must end inside the file.
    if (static_cast<std::uint64_t>(offset) + size > fileSize) return false;
    slots[k] = SfxTocEntry{std::move(name), size, offset};
  }
  return true;
}

}  // namespace

bool AddTrailingBackslash(std::string& folder) {
  if (folder.empty()) return false;
  if (folder.back() != '/' && folder.back() != '\\') folder.push_back('/');
  return true;
}

void CSelfExtractor::ClearEntries() {
  entries_.fill(SfxTocEntry{});
  count_ = 0;
}

int CSelfExtractor::ReadToc(const std::string& path) {
  ClearEntries();
  platform::UniqueFd fd = platform::OpenFile(path, O_RDONLY);
  if (!fd) return rc::sfx::kCannotOpen;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return rc::sfx::kCannotOpen;
  const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);
  if (fileSize < kTailSize) return rc::sfx::kNoMagic;

  char magic[sfx::kMagicSize];
  if (!platform::ReadExactAt(fd.get(), fileSize - sfx::kMagicSize, magic, sizeof magic)) return rc::sfx::kNoMagic;
  if (std::string_view(magic, sizeof magic) != sfx::kMagic) return rc::sfx::kNoMagic;

  std::uint32_t count = 0;
  if (!ReadU32(fd.get(), fileSize - kTailSize, count)) return rc::sfx::kDamaged;
  if (count == 0 || count > sfx::kMaxEntries) return rc::sfx::kDamaged;

  // Records go into a local array and reach entries_ only when all of them pass.
  std::array<SfxTocEntry, sfx::kMaxEntries> slots{};
  if (!ReadRecords(fd.get(), fileSize, count, slots)) return rc::sfx::kDamaged;
  entries_ = std::move(slots);
  count_ = static_cast<int>(count);
  return rc::sfx::kOk;
}

SfxTocEntry CSelfExtractor::GetItem(int index) const {
  if (index < 0 || index >= count_) return SfxTocEntry{};
  return entries_[static_cast<std::size_t>(index)];
}

std::string CSelfExtractor::GetModulePath() { return platform::ProgramFilePath(); }

int CSelfExtractor::PrepareExtraction(std::string& folder, platform::UniqueFd& source) {
  if (!AddTrailingBackslash(folder)) return rc::sfx::kEntryNotWritten;
  const std::string module = GetModulePath();
  const int result = ReadToc(module);
  if (result != rc::sfx::kOk) return result;
  // ReadToc closed its own descriptor, so the program file is opened again to read the payload.
  source = platform::OpenFile(module, O_RDONLY);
  return source ? rc::sfx::kOk : rc::sfx::kCannotOpenForCopy;
}

int CSelfExtractor::ExtractItem(int index, const std::string& folder) {
  std::string target = folder;
  platform::UniqueFd source;
  const int result = PrepareExtraction(target, source);
  if (result != rc::sfx::kOk) return result;
  return CopyItemTo(source.get(), index, target);
}

int CSelfExtractor::ExtractAll(const std::string& folder, SfxAfterFileCallback afterFile, void* user) {
  return ExtractAllWithHooks(folder, nullptr, afterFile, user);
}

int CSelfExtractor::ExtractAllWithHooks(const std::string& folder, SfxBeforeFileCallback beforeFile,
                                        SfxAfterFileCallback afterFile, void* user) {
  std::string target = folder;
  platform::UniqueFd source;
  const int result = PrepareExtraction(target, source);
  if (result != rc::sfx::kOk) return result;
  // A copy's result is ignored: a failed entry still gets the after-file callback, and the run
  // ends with kOk. When beforeFile refuses, the files already written stay.
  for (int i = count_; i-- > 0;) {
    const SfxTocEntry& entry = entries_[static_cast<std::size_t>(i)];
    if (beforeFile && !beforeFile(&entry, user)) return rc::sfx::kEntryNotWritten;
    CopyItemTo(source.get(), i, target);
    if (afterFile) afterFile(&entry, user);
  }
  return rc::sfx::kOk;
}

int CSelfExtractor::CopyItemTo(int source, int index, const std::string& folder) {
  if (index < 0 || index >= count_) return rc::sfx::kEntryNotWritten;
  const SfxTocEntry& entry = entries_[static_cast<std::size_t>(index)];
  // O_TRUNC overwrites an existing file of that name, and the process umask further limits the
  // mode.
  platform::UniqueFd out = platform::OpenFile(folder + entry.name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!out) return rc::sfx::kEntryNotWritten;

  char buffer[kCopyChunk];
  std::uint64_t offset = entry.offset;
  std::uint32_t left = entry.size;
  while (left > 0) {
    // Reads at most 1000 bytes at a time: a 2500-byte entry takes reads of 1000, 1000 and 500.
    const std::size_t want = std::min<std::size_t>(kCopyChunk, left);
    ssize_t got;
    do {
      got = ::pread(source, buffer, want, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    // A read of 0 means the file ended before the entry's size was reached; the partly written
    // file is left in place.
    if (got <= 0) return rc::sfx::kEntryNotWritten;
    if (!platform::WriteAll(out.get(), buffer, static_cast<std::size_t>(got))) return rc::sfx::kEntryNotWritten;
    offset += static_cast<std::uint64_t>(got);
    left -= static_cast<std::uint32_t>(got);
  }
  // release hands the descriptor over so that UniqueFd does not close it again, and checking close
  // reports write errors that appear only then.
  if (::close(out.release()) != 0) return rc::sfx::kEntryNotWritten;
  return rc::sfx::kOk;
}
