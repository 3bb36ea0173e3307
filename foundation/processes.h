#pragma once
// Starting programs and finding the program file of a running process.
#include <string>
#include <vector>

#include "platform/process/process.h"

// Starts the program with the given arguments (each arrives as one
// argument, whatever it holds; no shell is involved), in the program's own
// folder, with the caller's environment. The caller owns the returned
// handle; it is invalid, with the last error set, when the program cannot
// be started.
platform::Process StartProcess(const std::string& programPath,
                               const std::vector<std::string>& arguments);

// The program file of the process. False, and the empty text, when it
// cannot be read (the process has ended or the handle is invalid).
bool GetProcessImagePath(const platform::Process& process, std::string& path);
