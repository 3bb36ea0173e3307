#pragma once
// The window operations of the script methods, carried out on a
// DialogWindow.
#include "platform/ui/dialog_window.h"
#include "platform/ui/window_operations.h"

namespace platform {

class DialogWindowOperations : public WindowOperations {
 public:
  explicit DialogWindowOperations(DialogWindow& window) : window_(window) {}

  void PostClose() override;
  void ShowMinimized() override;
  void ShowMaximized() override;
  bool GetWindowRect(WindowRect& rect) override;
  void SetWindowPosition(int x, int y, int width, int height) override;
  ScreenSize GetScreenSize() override;

 private:
  DialogWindow& window_;
};

}  // namespace platform
