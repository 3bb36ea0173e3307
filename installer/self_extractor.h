#pragma once
// The installer's payload reader: the table of contents at the end of the
// installer's own file (sfx_toc_format.h) and copies of the payload files
// into a folder. Results are the rc::sfx codes (1002 is success).
#include <array>
#include <cstdint>
#include <string>

#include "installer/sfx_toc_format.h"
#include "platform/files/unique_fd.h"

struct SfxTocEntry {
  std::string name;  // the file name as stored
  std::uint32_t size = 0;
  std::uint32_t offset = 0;
};

// Called for each entry before it is copied; false stops the run.
using SfxBeforeFileCallback = bool (*)(const SfxTocEntry* entry, void* user);
// Called for each entry after its copy was tried.
using SfxAfterFileCallback = void (*)(const SfxTocEntry* entry, void* user);

class CSelfExtractor {
 public:
  CSelfExtractor() = default;
  virtual ~CSelfExtractor() = default;

  // Reads the table of the file at path into the entries and the count.
  int ReadToc(const std::string& path);
  // A copy of entry index; an empty entry when index is not below count.
  SfxTocEntry GetItem(int index) const;
  int GetCount() const { return count_; }
  // The full path of the running program.
  static std::string GetModulePath();

  // Each re-reads the table from the running program's file first.
  int ExtractItem(int index, const std::string& folder);
  // Entries last first; a copy that fails does not stop the run (1002).
  int ExtractAll(const std::string& folder, SfxAfterFileCallback afterFile, void* user);
  // As ExtractAll; a before-file callback that answers false ends the run
  // with 1005.
  int ExtractAllWithHooks(const std::string& folder, SfxBeforeFileCallback beforeFile,
                          SfxAfterFileCallback afterFile, void* user);
  // Copies entry index from the open installer file source to folder + name
  // (folder ends with a separator).
  int CopyItemTo(int source, int index, const std::string& folder);

 private:
  int PrepareExtraction(std::string& folder, platform::UniqueFd& source);
  void ClearEntries();

  std::array<SfxTocEntry, sfx::kMaxEntries> entries_{};
  int count_ = 0;
};

// Appends one '/' unless the folder already ends with a separator; false
// (folder unchanged) for an empty folder.
bool AddTrailingBackslash(std::string& folder);
