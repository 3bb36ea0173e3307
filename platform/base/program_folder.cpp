/*
 * Returns the program's path from /proc/self/exe unless a non-empty override, guarded by a mutex,
 * is set.
 */
#include "platform/base/program_folder.h"

#include <unistd.h>

#include <mutex>

namespace platform {
namespace {

std::mutex& OverrideMutex() {
  static std::mutex m;
  return m;
}

std::string& OverridePath() {
  static std::string path;
  return path;
}

std::string ReadSelfExe() {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::string();
    // readlink adds no NUL and reports no truncation, so a result that fills the buffer may be
    // cut; the buffer then doubles: 256, 512, 1024.
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

std::string ProgramFilePath() {
  {
    std::lock_guard lock(OverrideMutex());
    if (!OverridePath().empty()) return OverridePath();
  }
  // Resolved once, on the first call without an override; a failed readlink stays cached as an
  // empty string.
  static const std::string real = ReadSelfExe();
  return real;
}

void SetProgramFilePathForTest(const std::string& path) {
  std::lock_guard lock(OverrideMutex());
  OverridePath() = path;
}

}  // namespace platform
