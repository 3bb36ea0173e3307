/*
 * Appends timestamped entries to a per-day log file. Each write reads the clock once and uses that
 * one time for both the file name and the entry prefix, so an entry always lands in the file of
 * the day its timestamp shows. The clock can be swapped for tests under its own mutex.
 */
#include "foundation/daily_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "foundation/files.h"
#include "foundation/paths.h"
#include "platform/sync/critical_section.h"

namespace foundation {
namespace {

CCriticalSection& LogLock() {
  static CCriticalSection lock;
  return lock;
}

std::mutex& ClockMutex() {
  static std::mutex m;
  return m;
}

std::function<std::time_t()>& Clock() {
  static std::function<std::time_t()> clock;
  return clock;
}

std::time_t Now() {
  std::lock_guard lock(ClockMutex());
  return Clock() ? Clock()() : std::time(nullptr);
}

std::string FormatLocal(std::time_t when, const char* format) {
  std::tm local {};
  localtime_r(&when, &local);
  char buf[64];
  // strftime returns 0 when the result does not fit in 64 bytes, which yields the empty string.
  const std::size_t n = std::strftime(buf, sizeof buf, format, &local);
  return std::string(buf, n);
}

// The day's file, its folder created when missing.
std::string PrepareLogFile(std::time_t when) {
  const std::string folder = GetLogDir();
  CreateDirectoryTree(folder);
  return JoinPath(folder, FormatLocal(when, "log%y%m%d.txt"));
}

std::string Entry(std::time_t when, const std::string& text) {
  return FormatLocal(when, "%y-%m-%d %H:%M:%S : ") + text + "\r\n";
}

std::string FormatV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  // vsnprintf consumes a va_list, so the length is measured on a copy and args is kept for the
  // real pass. The extra byte holds the terminator, which the resize cuts off.
  const int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed <= 0) return std::string();
  std::string out(static_cast<std::size_t>(needed) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<std::size_t>(needed));
  return out;
}

}  // namespace

std::string GetLogDir() { return JoinPath(GetExeDir(), "log"); }

void SetLogClockForTest(std::function<std::time_t()> clock) {
  std::lock_guard lock(ClockMutex());
  Clock() = std::move(clock);
}

}  // namespace foundation

void WriteLogString(const std::string& text) {
  CSingleLock lock(foundation::LogLock());
  const std::time_t now = foundation::Now();
  const std::string path = foundation::PrepareLogFile(now);
  AppendOrWriteFile(foundation::Entry(now, text), path);
}

void WriteLog(const char* format, ...) {
  if (format == nullptr) return;
  va_list args;
  va_start(args, format);
  const std::string text = foundation::FormatV(format, args) + "\r\n";
  va_end(args);
  const std::time_t now = foundation::Now();
  const std::string path = foundation::PrepareLogFile(now);
  const std::string entry = foundation::Entry(now, text);
  // Only the append runs under the lock here; formatting and the clock read come before it.
  CSingleLock lock(foundation::LogLock());
  AppendToFile(entry.data(), entry.size(), path);
}
