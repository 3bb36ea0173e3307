#pragma once
// A Win32-style event: manual reset stays set until Reset; auto reset lets
// exactly one waiter through per Set.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

inline constexpr std::uint32_t INFINITE = 0xFFFFFFFFu;

class CEvent {
 public:
  enum class Reset { Manual, Auto };

  explicit CEvent(Reset mode = Reset::Auto, bool initially_set = false)
      : manual_(mode == Reset::Manual), set_(initially_set) {}
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  void SetEvent();
  void ResetEvent();
  // Waits up to timeout_ms (INFINITE for no limit); true when the event was
  // set, false on timeout.
  bool Wait(std::uint32_t timeout_ms = INFINITE);
  // True when set now (an auto-reset event is consumed).
  bool IsSet() { return Wait(0); }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  const bool manual_;
  bool set_;
};
