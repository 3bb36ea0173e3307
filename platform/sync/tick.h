/*
 * Win32-named tick and sleep calls on the steady clock; only differences between ticks mean
 * anything.
 */
#pragma once
// Millisecond tick counts from the steady clock.
#include <chrono>
#include <cstdint>
#include <thread>

inline std::uint64_t GetTickCount64() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Keeps the low 32 bits, so it wraps every 2^32 ms, about 49.7 days.
inline std::uint32_t GetTickCount() { return static_cast<std::uint32_t>(GetTickCount64()); }

inline void Sleep(std::uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
