#pragma once
// The daily log: one plain-text file per local day, "log%y%m%d.txt" in the
// folder log beside the program. Each entry is "%y-%m-%d %H:%M:%S : ", the
// text as it stands and CR LF, appended under one process-wide lock. A
// failed write is lost silently.
#include <ctime>
#include <functional>
#include <string>

// Appends one entry with the text.
void WriteLogString(const std::string& text);

// Formats the text printf-style, adds CR LF and appends it as one entry (so
// a blank line follows). The format is always the program's own: outside
// text goes in as an argument ("%s"), never as the format.
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace foundation {

// The log folder: JoinPath(GetExeDir(), "log").
std::string GetLogDir();

// Replaces the clock the log reads (seconds since the epoch) for tests; an
// empty function restores the real one.
void SetLogClockForTest(std::function<std::time_t()> clock);

}  // namespace foundation
