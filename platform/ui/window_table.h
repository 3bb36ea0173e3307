#pragma once
// The table of live windows. A window handle names an entry of the table;
// a message posted to a handle is delivered on the interface thread through
// the main loop, and dropped when the window is gone by then. Timers are
// main-loop timeouts owned by their window and removed with it.
#include <string>

#include "platform/ui/messages.h"

namespace platform {

// What receives a window's messages.
class MessageTarget {
 public:
  virtual ~MessageTarget() = default;
  virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// Enters a window into the table and returns its new handle (never reused).
// Interface thread only.
HWND RegisterWindow(MessageTarget* target);
// Removes the window: its timers stop, its modal loop (if any) ends, and
// messages still queued for it are dropped. Interface thread only.
void UnregisterWindow(HWND window);

}  // namespace platform

// True while the handle names a live window. Any thread.
bool IsWindow(HWND window);
// Queues the message for the window's thread; false when the handle names
// no live window. Any thread.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Delivers the message now and returns the target's answer (0 for a window
// that is gone). Interface thread only.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A stable message id of 0xC000 or above per name (names compared ignoring
// ASCII case); 0 for an empty name. Any thread.
UINT RegisterWindowMessage(const std::string& name);
// Starts (or restarts) the window's timer id with the period; WM_TIMER with
// wParam = id arrives on every tick. Returns id, or 0 when the window is
// gone or id is 0. Interface thread only.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT periodMs);
bool KillTimer(HWND window, UINT_PTR id);

namespace platform {

// Runs a nested main loop until EndModalLoop for the window (or the window
// leaves the table) and returns the result passed there (IDCANCEL when the
// window went away). Interface thread only.
int RunModalLoop(HWND window);
// Ends the window's modal loop with the result; false when none runs.
bool EndModalLoop(HWND window, int result);

}  // namespace platform
