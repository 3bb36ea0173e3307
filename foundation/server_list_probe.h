#pragma once
// The server-list probe: a worker thread fetches the server list from the
// textbook service, stores it as "serverlist", tests every listed server
// with a small request and stores the list of those that answered.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/sync/event.h"
#include "platform/sync/thread.h"

class CServerListProbe;
void ServerProbeThread(CServerListProbe* probe, const std::string& sources);

class CServerListProbe {
 public:
  // Stores a list as the "serverlist" parameter (in the store and in
  // Config.EF); tests give their own.
  using ListStore = std::function<void(const std::string& list)>;

  CServerListProbe();
  explicit CServerListProbe(ListStore store);
  CServerListProbe(const CServerListProbe&) = delete;
  CServerListProbe& operator=(const CServerListProbe&) = delete;
  ~CServerListProbe();

  // Starts the probe thread over the sources (URLs joined by ";") unless
  // one runs already or the probe was stopped.
  void Start(const std::string& sources);
  // Asks the thread to stop, interrupts its request and waits for it. May
  // be called more than once.
  void Stop();

  bool IsRunning() const { return running_; }
  long ActiveThreads() const { return activeThreads_; }

  // The default store: SetGlobalParameter and SetConfigParameter.
  static void StoreServerList(const std::string& list);

 private:
  friend void ServerProbeThread(CServerListProbe* probe, const std::string& sources);

  // The list of the servers that answer their test, or "" when none or
  // when the test URL is not set.
  std::string TestServers(const std::string& list);

  ListStore store_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopRequested_{false};
  std::atomic<long> activeThreads_{0};
  bool stopped_ = false;
  CEvent stopEvent_{CEvent::Reset::Manual};
  platform::JoinableThread thread_;
};
