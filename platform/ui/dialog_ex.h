#pragma once
// The dialog base of the program's windows: a DialogWindow built from a
// registered template, its messages dispatched to virtual handlers, modal
// (DoModal until EndDialog) or modeless (Create). No window system header
// is needed to use it. Interface thread only.
#include <string>

#include "platform/ui/dialog_window.h"
#include "platform/ui/messages.h"
#include "platform/ui/window_table.h"


namespace platform {

// Templates by resource id; a later registration of an id replaces it.
void RegisterDialogTemplate(UINT id, const DialogTemplate& dialog);
const DialogTemplate* FindDialogTemplate(UINT id);

}  // namespace platform

class CDialogEx : public platform::MessageTarget {
 public:
  CDialogEx(UINT templateId, HWND parent);
  CDialogEx(const CDialogEx&) = delete;
  CDialogEx& operator=(const CDialogEx&) = delete;
  ~CDialogEx() override;

  // Creates and shows the window, runs a nested loop until EndDialog and
  // returns its result; the window is destroyed before returning. -1 when
  // the window cannot be created.
  virtual int DoModal();
  // Creates the window modeless (hidden until shown); false on failure.
  virtual bool Create(UINT templateId, HWND parent);
  // Ends a modal loop with the result; a modeless window is hidden.
  void EndDialog(int result);
  bool DestroyWindow();

  HWND GetSafeHwnd() const { return window_.Handle(); }
  bool ShowWindow(int command);
  bool IsWindowVisible() const { return window_.IsVisible(); }
  void SetWindowText(const std::string& text) { window_.SetCaption(text); }
  std::string GetWindowText() const { return window_.GetCaption(); }
  bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  UINT_PTR SetTimer(UINT_PTR id, UINT periodMs);
  bool KillTimer(UINT_PTR id);
  platform::DialogWindow& Window() { return window_; }
  const platform::DialogWindow& Window() const { return window_; }
  bool IsModal() const { return modal_; }

 protected:
  virtual bool OnInitDialog() { return true; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  // Asked first for every message; true consumes it.
  virtual bool PreTranslateMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    return false;
  }
  // Dispatches to the handlers below.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // WM_COMMAND: IDOK and IDCANCEL go to OnOK and OnCancel; true when handled.
  virtual bool OnCommand(WPARAM wParam, LPARAM lParam);
  // WM_CLOSE: the dialog default, OnCancel.
  virtual void OnClose() { OnCancel(); }
  virtual void OnTimer(UINT_PTR /*id*/) {}
  virtual void OnSize(UINT /*type*/, int /*cx*/, int /*cy*/) {}
  // Messages nobody handled (registered messages among them).
  virtual LRESULT DefWindowProc(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    return 0;
  }

  HWND Parent() const { return parent_; }
  UINT TemplateId() const { return templateId_; }

 private:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) final;
  bool CreateWindowFromTemplate(UINT templateId);

  UINT templateId_;
  HWND parent_;
  bool modal_ = false;
  platform::DialogWindow window_;
};
