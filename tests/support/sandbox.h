#pragma once
// A temporary folder for one test, removed even when an assertion fails.
#include <chrono>
#include <functional>
#include <string>

namespace testsupport {

class Sandbox {
 public:
  Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
  ~Sandbox();

  const std::string& path() const { return path_; }
  // path() joined with a relative name.
  std::string At(const std::string& relative) const;
  // Writes a file below the sandbox, creating its folders.
  std::string WriteFile(const std::string& relative, const std::string& contents) const;
  std::string ReadFile(const std::string& relative) const;

 private:
  std::string path_;
};

// Polls the predicate until it holds or the timeout passes.
bool WaitFor(const std::function<bool()>& predicate,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace testsupport
