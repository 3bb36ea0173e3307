#pragma once
// A thread that is always joined by its owner: the destructor joins, so no
// thread runs on after the object that started it.
#include <functional>
#include <thread>
#include <utility>

namespace platform {

class JoinableThread {
 public:
  JoinableThread() = default;
  explicit JoinableThread(std::function<void()> body) : thread_(std::move(body)) {}
  JoinableThread(JoinableThread&&) noexcept = default;
  JoinableThread& operator=(JoinableThread&& other) noexcept {
    if (this != &other) {
      Join();
      thread_ = std::move(other.thread_);
    }
    return *this;
  }
  ~JoinableThread() { Join(); }

  // Starts the body; false when a thread could not be created.
  bool Start(std::function<void()> body) {
    Join();
    try {
      thread_ = std::thread(std::move(body));
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }
  bool Running() const { return thread_.joinable(); }
  bool IsCurrent() const { return thread_.get_id() == std::this_thread::get_id(); }
  void Join() {
    if (thread_.joinable() && !IsCurrent()) thread_.join();
  }

 private:
  std::thread thread_;
};

}  // namespace platform
