// Stands in for the installer program in tests: reads the table appended to
// its own file, lists it and copies every payload file into the folder given
// as its argument. Exit status 0 only when both steps succeed.
#include <cstdio>

#include "installer/self_extractor.h"
#include "platform/base/result_codes.h"

namespace {

void PrintExtracted(const SfxTocEntry* entry, void*) { std::printf("extracted %s\n", entry->name.c_str()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  CSelfExtractor extractor;
  const int read = extractor.ReadToc(CSelfExtractor::GetModulePath());
  std::printf("table %d count %d\n", read, extractor.GetCount());
  for (int i = 0; i < extractor.GetCount(); ++i) {
    const SfxTocEntry entry = extractor.GetItem(i);
    std::printf("entry %d %s %u\n", i, entry.name.c_str(), entry.size);
  }
  const int extracted = extractor.ExtractAll(argv[1], PrintExtracted, nullptr);
  std::printf("extract %d\n", extracted);
  return read == rc::sfx::kOk && extracted == rc::sfx::kOk ? 0 : 1;
}
