/*
 * Creates a unique empty folder under the system temp directory, hands out paths and file reads
 * and writes inside it, and deletes the whole tree in the destructor. WaitFor polls a condition
 * every 5 ms until a deadline.
 */
#include "tests/support/sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace testsupport {

Sandbox::Sandbox() {
  std::string tmpl = (fs::temp_directory_path() / "bookshelf-test-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so the buffer must be writable. path_ is set only after
  // it succeeds.
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

Sandbox::~Sandbox() {
  std::error_code ec;
  // Giving the owner full rights first lets remove_all enter a folder a test made unreadable. The
  // error_code overloads keep the destructor from throwing.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string Sandbox::At(const std::string& relative) const { return path_ + "/" + relative; }

std::string Sandbox::WriteFile(const std::string& relative, const std::string& contents) const {
  const std::string full = At(relative);
  fs::create_directories(fs::path(full).parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out << contents;
  if (!out) throw std::runtime_error("cannot write " + full);
  return full;
}

std::string Sandbox::ReadFile(const std::string& relative) const {
  std::ifstream in(At(relative), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool WaitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (predicate()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A last check after the deadline still counts a predicate that turned true during the final
  // sleep. With a zero timeout this is the only call.
  return predicate();
}

}  // namespace testsupport
