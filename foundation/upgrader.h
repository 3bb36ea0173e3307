#pragma once
// The self-updater: a background thread compares the version text on the
// update servers with the installed one and, when they differ, downloads
// the update program with its signature, checks the signature against the
// publisher's key and only then starts the program with "/upgrade".
#include <cstdint>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "platform/sync/event.h"
#include "platform/sync/thread.h"

class CUpgrader;
std::uint32_t UpgradeThreadProc(CUpgrader* upgrader);

class CUpgrader {
 public:
  // The waits of the thread; tests shorten them.
  struct Timing {
    std::uint32_t startDelayMs = 20000;
    std::uint32_t shortIntervalMs = 10000;
    std::uint32_t longIntervalMs = 3600000;
    std::uint32_t perBaseUrlWaitMs = 1000;
    std::uint32_t stopPauseMs = 100;
  };

  CUpgrader();
  explicit CUpgrader(const Timing& timing);
  CUpgrader(const CUpgrader&) = delete;
  CUpgrader& operator=(const CUpgrader&) = delete;
  // Deletes the leftover files; stops a thread that still runs.
  ~CUpgrader();

  // Stops a running thread, takes the base URLs (";"-separated, trailing
  // "/" removed) and starts the thread. Returns 0.
  int Start(const std::string& baseUrls);
  // Ends the thread and waits for it; harmless when none runs.
  void Stop();
  // One update check: 1 when the installed version is current or the update
  // program was started, 0 otherwise.
  int Check();

  const std::vector<std::string>& BaseUrls() const { return m_baseUrls; }
  bool Running() const { return m_thread.Running(); }

 private:
  friend std::uint32_t UpgradeThreadProc(CUpgrader* upgrader);

  bool DeleteLeftovers();
  // Fetches one base URL's version; 1 current, 0 next base URL, -1 stop.
  int CheckBaseUrl(const std::string& base, const std::string& installed, bool& downloaded);
  bool StartVerifiedProgram();

  Timing m_timing;
  CEvent m_abortEvent{CEvent::Reset::Manual};
  CEvent m_exitEvent{CEvent::Reset::Manual};
  std::vector<std::string> m_baseUrls;
  platform::JoinableThread m_thread;
  platform::Process m_started;        // the update program started last
  bool m_verificationFailed = false;  // the last check refused a program
};
