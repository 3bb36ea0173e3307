/*
 * Keeps the event as a flag guarded by a mutex, with a condition variable that wakes waiters when
 * the flag is set.
 */
#include "platform/sync/event.h"

void CEvent::SetEvent() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  if (manual_) {
    cv_.notify_all();
  } else {
    cv_.notify_one();
  }
}

void CEvent::ResetEvent() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool CEvent::Wait(std::uint32_t timeout_ms) {
  std::unique_lock lock(mutex_);
  auto is_set = [this] { return set_; };
  if (timeout_ms == INFINITE) {
    cv_.wait(lock, is_set);
  } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), is_set)) {
    return false;
  }
  // The waiter that saw an auto-reset event set consumes it.
  if (!manual_) set_ = false;
  return true;
}
