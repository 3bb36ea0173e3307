// Extracts a 100 MB archive of many files through the ZIP layer and through
// unzip in the same run and prints the time of each and their ratio.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/zip/zip_archive.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// main spreads the files over 40 folders (i % 40), so each folder gets 40 files.
constexpr std::size_t kFiles = 1600;
constexpr std::size_t kFileSize = 64 * 1024;  // 1600 x 64 KiB = 100 MiB
constexpr int kRounds = 3;

// Page-like text for most files, incompressible bytes for every fourth.
std::string FileContents(std::size_t index) {
  std::string s;
  s.reserve(kFileSize);
  // The seed adds one, so index 0 starts at 1 and not 0. A xorshift state of zero would stay zero.
  // Files with index % 4 == 3 (3, 7, 11, …) get xorshift bytes, which makes 400 of the 1600 files
  // incompressible.
  std::uint32_t x = static_cast<std::uint32_t>(index) * 2654435761u + 1;
  if (index % 4 == 3) {
    while (s.size() < kFileSize) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      s.push_back(static_cast<char>(x));
    }
    return s;
  }
  static const char* kWords[] = {"lesson ", "page ", "exercise ", "chapter ", "answer ", "figure ", "\n"};
  while (s.size() < kFileSize) {
    // This linear congruential step picks one of the seven words (the newline included) from bits
    // 16 and up. The last word can run past kFileSize, so resize trims every file to exactly 64
    // KiB.
    x = x * 1103515245u + 12345u;
    s += kWords[(x >> 16) % 7];
  }
  s.resize(kFileSize);
  return s;
}

// Runs a program with its arguments in a working folder; true on exit 0.
bool Run(const std::vector<std::string>& argv, const std::string& folder) {
  // On a failed chdir or exec the child exits with 127, so the parent sees a non-zero status and
  // returns false. The parent retries waitpid for as long as it reports failure, for example an
  // interrupted wait.
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Adds up the sizes of regular files only; folders add nothing. main uses the total to check that
// both extractions produced the same bytes.
std::uintmax_t TotalBytes(const std::string& folder) {
  std::uintmax_t total = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) total += e.file_size();
  return total;
}

// The time includes opening the archive. One 65535-byte buffer is reused for every entry. The
// first entry that fails to extract ends the run with -1.
double ExtractWithZipLayer(const std::string& archive, const std::string& out) {
  const auto start = Clock::now();
  CZipArchive zip;
  std::string error;
  if (!zip.Open(archive, error)) {
    std::fprintf(stderr, "open: %s\n", error.c_str());
    return -1;
  }
  std::vector<char> buffer(65535);
  for (std::size_t i = 0; i < zip.GetCount(); ++i) {
    if (!zip.ExtractToFolder(i, out, buffer, error)) {
      std::fprintf(stderr, "extract: %s\n", error.c_str());
      return -1;
    }
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double ExtractWithUnzip(const std::string& archive, const std::string& out) {
  const auto start = Clock::now();
  // -o overwrites without asking and -q silences the listing, so the timing is not held up by
  // prompts or terminal output.
  if (!Run({"unzip", "-q", "-o", archive, "-d", out}, "/")) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  testsupport::Sandbox box;
  for (std::size_t i = 0; i < kFiles; ++i)
    box.WriteFile("src/folder" + std::to_string(i % 40) + "/file" + std::to_string(i) + ".txt", FileContents(i));
  const std::string archive = box.At("archive.zip");
  // zip runs inside src and archives ".", so entries are stored relative to it, e.g.
  // "folder3/file43.txt" for i = 43.
  if (!Run({"zip", "-q", "-r", archive, "."}, box.At("src"))) {
    std::fprintf(stderr, "zip failed\n");
    return 1;
  }
  std::printf("archive: %zu files, %.1f MiB uncompressed, %.1f MiB on disk\n", kFiles,
              kFiles * kFileSize / 1048576.0, fs::file_size(archive) / 1048576.0);

  // This keeps the best (minimum) of the rounds; starting at 1e9 means the first round always
  // replaces the start value.
  double ours = 1e9, reference = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    // Both output folders are removed before each round, so every extraction writes into empty
    // folders.
    fs::remove_all(box.At("ours"));
    fs::remove_all(box.At("unzip"));
    const double a = ExtractWithZipLayer(archive, box.At("ours"));
    const double b = ExtractWithUnzip(archive, box.At("unzip"));
    if (a < 0 || b < 0) return 1;
    ours = std::min(ours, a);
    reference = std::min(reference, b);
  }
  // Only the last round's output is compared. Both totals should be 1600 × 65536 = 104857600
  // bytes.
  const std::uintmax_t oursBytes = TotalBytes(box.At("ours"));
  const std::uintmax_t unzipBytes = TotalBytes(box.At("unzip"));
  if (oursBytes != unzipBytes) {
    std::fprintf(stderr, "extracted sizes differ: %ju vs %ju\n", oursBytes, unzipBytes);
    return 1;
  }
  std::printf("zip layer: %.3f s, unzip: %.3f s (best of %d)\n", ours, reference, kRounds);
  std::printf("ratio zip layer / unzip: %.2f\n", ours / reference);
  return 0;
}
