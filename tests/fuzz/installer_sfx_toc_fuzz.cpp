// Feeds arbitrary bytes to the installer's payload table reader as the
// installer file, then copies the first entry out; every table it accepts
// must describe payload files inside the file with plain names.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "installer/self_extractor.h"
#include "platform/base/result_codes.h"
#include "platform/files/file_io.h"

namespace {

const std::string& OutputFolder() {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/sfx-toc-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    return std::string(tmpl) + "/";
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::UniqueFd file(::memfd_create("installer", MFD_CLOEXEC));
  if (!file || !platform::WriteAll(file.get(), data, size)) std::abort();
  const std::string path = "/proc/self/fd/" + std::to_string(file.get());

  CSelfExtractor extractor;
  if (extractor.ReadToc(path) != rc::sfx::kOk) {
    if (extractor.GetCount() != 0) __builtin_trap();
    return 0;
  }
  if (extractor.GetCount() < 1 || extractor.GetCount() > 256) __builtin_trap();
  for (int i = 0; i < extractor.GetCount(); ++i) {
    const SfxTocEntry entry = extractor.GetItem(i);
    if (!sfx::IsValidPayloadName(entry.name)) __builtin_trap();
    if (static_cast<std::uint64_t>(entry.offset) + entry.size > size) __builtin_trap();
  }
  // Every accepted entry lies inside the file, so its copy succeeds unless
  // the name is too long for the file system.
  const int copied = extractor.CopyItemTo(file.get(), 0, OutputFolder());
  if (copied != rc::sfx::kOk && extractor.GetItem(0).name.size() <= NAME_MAX) __builtin_trap();
  ::unlink((OutputFolder() + extractor.GetItem(0).name).c_str());
  return 0;
}
