#pragma once
// What a page's script methods do to the window that shows the page: close,
// minimise, maximise, move and size, and the screen size for centring. The
// browser host implements it over its window; tests use a recording one.
// Every operation is called on the interface thread. No window system
// header is needed to use it.

namespace platform {

// A window's outer rectangle in screen coordinates (right and bottom
// exclusive, as on Windows).
struct WindowRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

struct ScreenSize {
  int width = 0;
  int height = 0;
};

class WindowOperations {
 public:
  virtual ~WindowOperations() = default;

  // Posts a close request to the window (WM_CLOSE, both parameters 0) and
  // returns at once; the window's close handler decides what closing means.
  virtual void PostClose() = 0;
  // Shows the window minimised (SW_MINIMIZE) / maximised (SW_MAXIMIZE).
  virtual void ShowMinimized() = 0;
  virtual void ShowMaximized() = 0;
  // The outer rectangle; false when there is no window to ask.
  virtual bool GetWindowRect(WindowRect& rect) = 0;
  // Moves and sizes the outer window, keeping its stacking order, and shows
  // it (SetWindowPos with SWP_NOZORDER | SWP_SHOWWINDOW).
  virtual void SetWindowPosition(int x, int y, int width, int height) = 0;
  // The primary screen's size in pixels (SM_CXSCREEN, SM_CYSCREEN), not
  // the work area.
  virtual ScreenSize GetScreenSize() = 0;
};

}  // namespace platform
