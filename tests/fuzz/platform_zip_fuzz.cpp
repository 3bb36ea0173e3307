// Feeds arbitrary bytes to the ZIP reader as an archive: the central
// directory, every entry read whole and in small steps, and the target
// path of every name, which must stay below its folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/zip/zip_archive.h"

namespace {

void CheckTargetStaysInside(const std::string& name) {
  static const std::string kFolder = "/fuzz/target";
  std::string target;
  if (!platform::ZipEntryTargetPath(kFolder, name, target)) return;
  if (target != kFolder && target.compare(0, kFolder.size() + 1, kFolder + "/") != 0) __builtin_trap();
  const std::string below = "/" + target.substr(kFolder.size()) + "/";
  if (below.find("/../") != std::string::npos) __builtin_trap();
}

void ReadInSteps(CZipArchive& zip, std::size_t index, std::uint64_t declared) {
  std::string error;
  if (!zip.OpenFile(index, error)) return;
  char buffer[97];
  std::uint64_t total = 0;
  for (;;) {
    const std::int64_t got = zip.ReadFile(buffer, sizeof buffer, error);
    if (got <= 0) break;
    total += static_cast<std::uint64_t>(got);
    if (total > declared) __builtin_trap();  // never more than the recorded size
  }
  zip.CloseFile(error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CZipArchive zip;
  std::string error;
  if (!zip.OpenBuffer(std::string(reinterpret_cast<const char*>(data), size), error)) return 0;
  for (std::size_t i = 0; i < zip.GetCount(); ++i) {
    CZipFileHeader header;
    if (!zip.GetFileInfo(header, i)) __builtin_trap();
    CheckTargetStaysInside(header.name);
    std::string out;
    if (zip.ExtractToBuffer(i, out, error) && out.size() != header.uncompressedSize) __builtin_trap();
    ReadInSteps(zip, i, header.uncompressedSize);
  }
  return 0;
}
