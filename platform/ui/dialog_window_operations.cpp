/*
 * Implements WindowOperations by forwarding each call to the DialogWindow reference it holds, so
 * that DialogWindow must outlive this object.
 */
#include "platform/ui/dialog_window_operations.h"

namespace platform {

void DialogWindowOperations::PostClose() {
  // The close request is posted rather than sent, so the window's close handler runs later from
  // the main loop, and nothing is posted once the window is gone.
  if (window_.Exists()) PostMessage(window_.Handle(), WM_CLOSE, 0, 0);
}

void DialogWindowOperations::ShowMinimized() { window_.Show(SW_MINIMIZE); }

void DialogWindowOperations::ShowMaximized() { window_.Show(SW_MAXIMIZE); }

bool DialogWindowOperations::GetWindowRect(WindowRect& rect) {
  Rect outer;
  if (!window_.GetWindowRect(outer)) return false;
  rect = WindowRect{outer.left, outer.top, outer.right, outer.bottom};
  return true;
}

void DialogWindowOperations::SetWindowPosition(int x, int y, int width, int height) {
  window_.SetWindowPosition(x, y, width, height);
}

ScreenSize DialogWindowOperations::GetScreenSize() {
  ScreenSize size;
  DialogWindow::GetScreenSize(size.width, size.height);
  return size;
}

}  // namespace platform
