/*
 * Starts child processes with posix_spawn and tracks each by pid and, where the kernel provides
 * one, a pidfd that poll can wait on. Reap collects the exit status once and caches it in ended_
 * and exitCode_, and Wait, Terminate and ExitCode all go through it. A handle closed while its
 * child still runs moves the pid to a shared, mutex-guarded orphan list, which SpawnProcess and
 * Close sweep with non-blocking waitpid calls. NamedMutex turns a per-user lock file plus a
 * non-blocking flock into a single-instance check.
 */
#include "platform/process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/base/last_error.h"
#include "platform/files/file_io.h"
#include "platform/sync/tick.h"

extern char** environ;

namespace platform {
namespace {

// The timeout value that means no limit; Wait turns it into a blocking waitpid instead of a
// deadline.
constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

// Children whose handle was closed while they still ran; reaped whenever a
// process is started or a handle closed, so no zombie outlives its next
// chance to be collected.
std::mutex& OrphanMutex() {
  static std::mutex m;
  return m;
}
// Function-local statics are built on first use, so the list and its mutex exist even when a
// Process is destroyed during another translation unit's static teardown or setup.
std::vector<pid_t>& Orphans() {
  static std::vector<pid_t> pids;
  return pids;
}

void ReapOrphans() {
  std::lock_guard lock(OrphanMutex());
  std::erase_if(Orphans(), [](pid_t pid) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    // A pid leaves the list once waitpid collects it, or on ECHILD when it is no longer a child to
    // collect; a still-running child (waitpid returns 0) stays for the next sweep.
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

void AddOrphan(pid_t pid) {
  std::lock_guard lock(OrphanMutex());
  Orphans().push_back(pid);
}

// pidfd_open is called through syscall, so it builds without a libc wrapper; it yields -1 where
// the syscall number is unknown or the call fails, and Wait then polls with sleeps instead.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Follows the shell convention for signals: a child killed by SIGKILL (9) gives 137. A status that
// is neither an exit nor a signal gives -1.
int ExitCodeFromStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Owns the spawn attributes and file actions for one start.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The child starts with no blocked signals and the default disposition of
// the signals this process may ignore or handle.
void ResetSignals(posix_spawnattr_t& attr) {
  // posix_spawn keeps ignored signals ignored in the child, so an empty mask plus resetting this
  // set to the default disposition keeps the child from inheriting the parent's handling, for
  // example an ignored SIGPIPE.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2}) {
    sigaddset(&defaults, sig);
  }
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Without these flags posix_spawn ignores the mask and the default set stored above.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

std::string SafeLockName(const std::string& name) {
  std::string out;
  for (char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-' || c == '{' || c == '}';
    // Every other byte becomes '_', so "a/b c" gives "a_b_c" and the name stays within one path
    // component.
    out += plain ? c : '_';
  }
  return out;
}

std::string LockFolder() {
  // Only absolute values count; an empty or relative variable falls through to the next choice.
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && *run == '/') return run;
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp == '/') return tmp;
  return "/tmp";
}

}  // namespace

// The moved-from object gets pid -1, so its destructor neither reaps nor orphans the child that is
// now owned here.
Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      ended_(other.ended_),
      exitCode_(other.exitCode_) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // The child this object held is reaped or orphaned first, so it is not lost when overwritten.
    Close();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
    ended_ = other.ended_;
    exitCode_ = other.exitCode_;
  }
  return *this;
}

Process::~Process() { Close(); }

void Process::Close() {
  // Close never blocks: a child still running is handed to the orphan list instead of being waited
  // for.
  if (pid_ > 0 && !Reap(false)) AddOrphan(pid_);
  pid_ = -1;
  pidfd_.reset();
  ReapOrphans();
}

bool Process::Reap(bool block) {
  // The cached result is needed because waitpid can collect a pid only once; a second call would
  // give ECHILD.
  if (ended_) return true;
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    ended_ = true;
    exitCode_ = ExitCodeFromStatus(status);
  } else if (r < 0 && errno == ECHILD) {
    ended_ = true;  // collected elsewhere; the exit code is unknown
  }
  return ended_;
}

bool Process::Wait(std::uint32_t timeoutMs) {
  if (Reap(false)) return true;
  if (pid_ <= 0) return false;
  // An unlimited wait blocks in waitpid and needs no pidfd.
  if (timeoutMs == kInfinite) return Reap(true);
  if (pidfd_) {
    pollfd p{pidfd_.get(), POLLIN, 0};
    // poll takes int milliseconds, so the timeout is clamped. The deadline is fixed once, so a
    // retry after EINTR waits only the rest: with 1000 ms and a signal at 300 ms, poll runs again
    // with about 700.
    const int ms = static_cast<int>(std::min<std::uint32_t>(timeoutMs, INT_MAX));
    const std::uint64_t deadline = GetTickCount64() + ms;
    for (;;) {
      const std::uint64_t now = GetTickCount64();
      const int left = now >= deadline ? 0 : static_cast<int>(deadline - now);
      int r = ::poll(&p, 1, left);
      // The pidfd becomes readable when the child exits; any result other than EINTR ends the
      // loop, and the non-blocking Reap below decides the answer.
      if (r >= 0 || errno != EINTR) break;
    }
    return Reap(false);
  }
  // Without a pidfd, the code checks every 5 ms until the deadline.
  const std::uint64_t deadline = GetTickCount64() + timeoutMs;
  while (!Reap(false)) {
    if (GetTickCount64() >= deadline) return false;
    Sleep(5);
  }
  return true;
}

bool Process::Terminate(int exitCode, std::uint32_t graceMs) {
  // An absent or already-ended child returns false here, so an exit code it set by itself is never
  // overwritten.
  if (pid_ <= 0 || Reap(false)) return false;
  ::kill(pid_, SIGTERM);
  if (!Wait(graceMs)) {
    ::kill(pid_, SIGKILL);
    // After SIGKILL the blocking reap makes sure the zombie is collected before returning.
    Reap(true);
  }
  exitCode_ = exitCode;
  return true;
}

int Process::ExitCode() { return Reap(false) ? exitCode_ : -1; }

Process SpawnProcess(const std::string& program, const std::vector<std::string>& argv,
                     const std::string& workingFolder) {
  // Each start is also a chance to collect children whose handles were closed earlier.
  ReapOrphans();
  SpawnSetup setup;
  if (!workingFolder.empty()) {
    posix_spawn_file_actions_addchdir_np(&setup.actions, workingFolder.c_str());
  }
  ResetSignals(setup.attr);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // posix_spawn takes char* const[] but does not write to it; the pointers stay valid because argv
  // outlives the call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawn, not posix_spawnp, so program is used as given and not searched for in PATH.
  int rc = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, args.data(), environ);
  Process process;
  if (rc != 0) {
    // posix_spawn returns its error number rather than setting errno.
    SetLastError(Win32ErrorFromErrno(rc));
    return process;
  }
  process.pid_ = pid;
  // The pid cannot be reused before this process reaps it, so the pidfd opened after the spawn
  // refers to this child.
  process.pidfd_.reset(OpenPidFd(pid));
  SetLastError(ERROR_SUCCESS);
  return process;
}

std::string ProcessImagePath(pid_t pid) {
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  // readlink neither NUL-terminates nor reports truncation, so a result that fills the buffer may
  // be cut; the buffer then doubles (256, 512, …) until the link fits.
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
    if (n < 0) {
      SetLastErrorFromErrno();
      return std::string();
    }
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

NamedMutex::NamedMutex(const std::string& name) {
  path_ = LockFolder() + "/bookshelf-" + std::to_string(::getuid()) + "-" + SafeLockName(name) +
          ".lock";
  // O_NOFOLLOW refuses a symbolic link at the lock path; a new lock file is readable by its owner
  // only.
  fd_ = OpenFile(path_, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
  if (!fd_) return;
  int rc;
  do {
    // LOCK_NB keeps the constructor from waiting. The lock lasts as long as fd_ stays open and
    // goes away with it, which includes the process exiting.
    rc = ::flock(fd_.get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    owned_ = true;
    SetLastError(ERROR_SUCCESS);
  } else if (errno == EWOULDBLOCK) {
    alreadyExists_ = true;
    SetLastError(ERROR_ALREADY_EXISTS);
  } else {
    SetLastErrorFromErrno();
  }
}

}  // namespace platform
