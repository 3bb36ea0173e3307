#pragma once
// A top-level window built from a dialog template: its controls are kept by
// their ids, laid out at the template's positions (dialog units converted to
// pixels), and can be shown, hidden, moved and given texts by id. Buttons
// send WM_COMMAND with their id, the close button sends WM_CLOSE (the window
// closes only when its owner destroys it), size changes send WM_SIZE, and
// Enter in an edit control sends WM_COMMAND with kEditReturnKey. No window
// system header is needed to use it. Interface thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/messages.h"
#include "platform/ui/window_table.h"

namespace platform {

// Notification code (high word of WM_COMMAND's wParam) of Enter in an edit.
inline constexpr int kEditReturnKey = 0x0F01;

enum class ControlKind { Button, Edit, Static, Browser, Animation };

struct ControlTemplate {
  int id;
  ControlKind kind;
  const char* text;
  int x, y, cx, cy;  // dialog units
};

struct DialogTemplate {
  const char* caption;
  int cx, cy;  // dialog units
  std::vector<ControlTemplate> controls;
};

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Pixels for dialog units of the template font.
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);

class DialogWindow {
 public:
  DialogWindow();
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;
  ~DialogWindow();  // Destroy()

  // Builds the window (hidden) and registers it; messages go to target.
  // False when it exists already or GTK is not initialised.
  bool Create(const DialogTemplate& dialog, MessageTarget* target);
  // Leaves the window table and destroys the window. Idempotent.
  void Destroy();
  HWND Handle() const;
  bool Exists() const;

  bool HasControl(int id) const;
  void ShowControl(int id, bool show);
  bool IsControlVisible(int id) const;
  void SetControlText(int id, const std::string& text);
  std::string GetControlText(int id) const;
  // In client coordinates; an empty rectangle for an unknown id.
  Rect GetControlRect(int id) const;
  void MoveControl(int id, int x, int y, int width, int height);
  void SetAnimationPlaying(int id, bool playing);
  void FocusControl(int id);
  Rect GetClientRect() const;

  void SetCaption(const std::string& caption);
  std::string GetCaption() const;
  // SW_SHOW, SW_HIDE, SW_MINIMIZE, SW_MAXIMIZE, SW_RESTORE, SW_SHOWNORMAL.
  void Show(int command);
  bool IsVisible() const;
  // Window icon from an image file; false when it does not load.
  bool SetIconFromFile(const std::string& path);

  // The outer window in screen coordinates.
  bool GetWindowRect(Rect& rect) const;
  void SetWindowPosition(int x, int y, int width, int height);
  // The primary screen's size in pixels.
  static void GetScreenSize(int& width, int& height);

  struct Native;
  Native* native() const { return native_.get(); }

 private:
  std::unique_ptr<Native> native_;
};

}  // namespace platform
