#pragma once
// The interface thread is the GTK main thread: the first thread that calls
// InitInterfaceThread. Windows and browsers are touched on it only; any
// thread may queue work for it.
#include <chrono>
#include <functional>

namespace platform {

// Initialises GTK on the calling thread and makes it the interface thread.
// Later calls from the same thread return the first result; false when no
// display can be opened.
bool InitInterfaceThread();
bool IsInterfaceThread();

// Runs the task on the interface thread later (never inside this call),
// from its main loop. Callable from any thread; a task that never runs
// because the loop is gone is still destroyed.
void QueueOnInterfaceThread(std::function<void()> task);

// Runs the interface thread's main loop until the predicate holds or the
// timeout passes; returns the predicate's last value. For the interface
// thread itself (tests and nested waits).
bool PumpMessagesUntil(const std::function<bool()>& predicate,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace platform
