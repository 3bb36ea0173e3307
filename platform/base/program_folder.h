#pragma once
// The running program's file, from /proc/self/exe; tests may set another
// path for the whole process.
#include <string>

namespace platform {

std::string ProgramFilePath();

// Overrides the program file path for the process; an empty path restores
// the real one.
void SetProgramFilePathForTest(const std::string& path);

}  // namespace platform
