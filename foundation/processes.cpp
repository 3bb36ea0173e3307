/*
 * Starts programs with an argument vector whose first entry is the normalized program path, and
 * reads the program file of a running process from its pid.
 */
#include "foundation/processes.h"

#include "foundation/paths.h"
#include "platform/base/last_error.h"

platform::Process StartProcess(const std::string& programPath,
                               const std::vector<std::string>& arguments) {
  const std::string program = foundation::NormalizeSeparators(programPath);
  std::vector<std::string> argv;
  argv.reserve(arguments.size() + 1);
  argv.push_back(program);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // A bare program name has no folder of its own: it runs in the caller's.
  const std::string folder =
      program.find('/') == std::string::npos ? std::string() : GetParentDir(program);
  return platform::SpawnProcess(program, argv, folder);
}

bool GetProcessImagePath(const platform::Process& process, std::string& path) {
  path.clear();
  // An invalid handle has no pid to look up, so it fails here with the invalid-handle error
  // instead of reaching the image-path lookup.
  if (!process.valid()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  path = platform::ProcessImagePath(process.pid());
  return !path.empty();
}
