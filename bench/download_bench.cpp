// Downloads a 200 MB file from a local server through HttpDownloadRange and
// through the curl command line in the same run, and prints the ratio of
// their times (below 1: HttpDownloadRange is faster). Both fetch from the
// same in-process server on 127.0.0.1.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/http_requests.h"
#include "platform/files/file_io.h"
#include "platform/http/http_global.h"
#include "platform/process/process.h"
#include "tests/support/fake_textbook_service.h"
#include "tests/support/sandbox.h"

namespace {

// 200 MiB, so kSize >> 20 is the 200 that is printed as MB and used to divide in the MB/s figures.
constexpr std::size_t kSize = 200u * 1024u * 1024u;
constexpr int kRounds = 3;

using Clock = std::chrono::steady_clock;

// Builds one 1 MiB block whose bytes are the top bits of each index times a multiplicative
// constant, then writes that block 200 times. kSize is a whole multiple of the block, so exactly
// kSize bytes are written. Returns false when the open or any write fails.
bool WriteResource(const std::string& path) {
  platform::UniqueFd fd = platform::OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!fd) return false;
  std::string block(1 << 20, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 24);
  for (std::size_t written = 0; written < kSize; written += block.size()) {
    if (!platform::WriteAll(fd.get(), block.data(), block.size())) return false;
  }
  return true;
}

// The old target is unlinked first so that a file left by an earlier round cannot pass the size
// check. The time covers the whole HttpDownloadRange call. A non-zero result or a size other than
// kSize returns -1, which makes main stop.
double TimeOurs(const std::string& url, const std::string& target) {
  ::unlink(target.c_str());
  auto begin = Clock::now();
  int result = HttpDownloadRange(target, url, 0, nullptr, nullptr, nullptr, 0);
  double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  if (result != 0 || platform::GetFileSize64(target) != static_cast<std::int64_t>(kSize)) {
    std::fprintf(stderr, "HttpDownloadRange failed: %d\n", result);
    return -1;
  }
  return seconds;
}

double TimeCurl(const std::string& url, const std::string& target) {
  ::unlink(target.c_str());
  auto begin = Clock::now();
  // The "Range: bytes=0-" header makes curl send a range request from offset zero, the same kind
  // as the other client. --noproxy "*" keeps the request on the loopback server. The clock stops
  // only after curl exits, so process start-up is counted.
  platform::Process curl = platform::SpawnProcess(
      "/usr/bin/curl", {"curl", "-s", "--noproxy", "*", "-H", "Range: bytes=0-", "-o", target, url}, "");
  if (!curl.valid() || !curl.Wait(0xFFFFFFFFu) || curl.ExitCode() != 0) {
    std::fprintf(stderr, "curl failed\n");
    return -1;
  }
  double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  if (platform::GetFileSize64(target) != static_cast<std::int64_t>(kSize)) return -1;
  return seconds;
}

// Takes a copy and sorts it. With kRounds = 3 it returns the middle of three values; with an even
// count it takes the upper of the two middle values.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  platform::InitHttpGlobal();
  testsupport::Sandbox box;
  std::string resource = box.At("resource.bin");
  if (!WriteResource(resource)) {
    std::fprintf(stderr, "cannot write the 200 MB resource\n");
    return 1;
  }
  testsupport::FakeTextbookService service;
  testsupport::ScriptedAnswer answer;
  answer.body_file = resource;
  answer.content_type = "application/zip";
  service.Script("/pkg.zip", answer);
  std::string url = service.Url("/pkg.zip");

  std::vector<double> ours, theirs;
  // The time and result of this run are thrown away; it only primes the cache and the server.
  TimeOurs(url, box.At("warm.bin"));  // page cache and server warm-up
  // The two clients alternate within each round, so drift in cache or machine load falls on both
  // alike.
  for (int round = 0; round < kRounds; ++round) {
    double a = TimeOurs(url, box.At("ours.bin"));
    double b = TimeCurl(url, box.At("curl.bin"));
    if (a < 0 || b < 0) return 1;
    ours.push_back(a);
    theirs.push_back(b);
  }
  double a = Median(ours);
  double b = Median(theirs);
  std::printf("download of %zu MB, median of %d rounds\n", kSize >> 20, kRounds);
  std::printf("  HttpDownloadRange: %.3f s (%.0f MB/s)\n", a, (kSize >> 20) / a);
  std::printf("  curl command line: %.3f s (%.0f MB/s)\n", b, (kSize >> 20) / b);
  std::printf("  ratio HttpDownloadRange / curl: %.2f\n", a / b);
  return 0;
}
