#pragma once
// Child processes started from an argument vector, never through a shell,
// and the named mutex that keeps one instance of a program running.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/unique_fd.h"

namespace platform {

// A started child process. Closing the handle (destroying it) leaves the
// process running; it is reaped later without a thread.
class Process {
 public:
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  ~Process();

  bool valid() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Waits up to timeoutMs (0xFFFFFFFF for no limit); true when the process
  // has ended.
  bool Wait(std::uint32_t timeoutMs);
  // Ends the process: SIGTERM, then SIGKILL when it has not ended within
  // graceMs. Its exit code becomes exitCode unless it ended by itself
  // before. False when it had already ended.
  bool Terminate(int exitCode, std::uint32_t graceMs = 2000);
  // The exit code once ended (128 + signal for a signal), -1 while running.
  int ExitCode();

 private:
  friend Process SpawnProcess(const std::string&, const std::vector<std::string>&,
                              const std::string&);
  void Close();
  bool Reap(bool block);

  pid_t pid_ = -1;
  UniqueFd pidfd_;
  bool ended_ = false;
  int exitCode_ = -1;
};

// Starts program with argv (argv[0] included) in workingFolder (empty: the
// caller's) and the caller's environment. Only the standard streams are
// inherited. An invalid Process, with the last error set, when it cannot
// start (a missing program gives ERROR_FILE_NOT_FOUND).
Process SpawnProcess(const std::string& program, const std::vector<std::string>& argv,
                     const std::string& workingFolder);

// The program file of a running process, from /proc/<pid>/exe; the empty
// text when it cannot be read.
std::string ProcessImagePath(pid_t pid);

// A mutex named across the processes of the user: an flock on a lock file
// in $XDG_RUNTIME_DIR (else the temporary folder). Held while the object
// lives.
class NamedMutex {
 public:
  explicit NamedMutex(const std::string& name);
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // True when this object holds the mutex; false when another holder has
  // it (AlreadyExists) or the lock file could not be opened.
  bool Owned() const { return owned_; }
  bool AlreadyExists() const { return alreadyExists_; }
  // The lock file's path.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  UniqueFd fd_;
  bool owned_ = false;
  bool alreadyExists_ = false;
};

}  // namespace platform
