#pragma once
// GTK access to a DialogWindow, for the other window-system layers only.
#include <map>

#include "platform/ui/dialog_window.h"
#include "platform/ui/gtk_compat.h"

namespace platform {

struct DialogWindow::Native {
  GtkWidget* window = nullptr;  // GtkWindow
  GtkWidget* layout = nullptr;  // GtkLayout holding the controls
  HWND handle = nullptr;
  std::map<int, GtkWidget*> controls;
  std::map<int, ControlKind> kinds;
  int lastWidth = -1, lastHeight = -1;
};

// The container of a control; for a Browser control the box that the web
// view goes into. Null for an unknown id.
GtkWidget* NativeControl(const DialogWindow& dialog, int id);

}  // namespace platform
