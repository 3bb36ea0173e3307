#pragma once
// libcurl's process-wide set-up. Programs call InitHttpGlobal at start-up,
// before they start any thread; every request also calls it, so a caller
// that forgot still gets a set-up (only then not before its threads).

namespace platform {

// Runs curl_global_init once for the process; later calls do nothing.
// Returns false when the set-up failed (then no request can succeed).
bool InitHttpGlobal();

}  // namespace platform
