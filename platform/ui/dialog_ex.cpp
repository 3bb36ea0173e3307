/*
 * Keeps dialog templates in a process-wide map guarded by a mutex and builds CDialogEx windows
 * from them. DoModal and Create both go through CreateWindowFromTemplate and then call
 * OnInitDialog; DoModal also shows the window and runs a nested loop that EndDialog stops. Every
 * message arrives in OnMessage, which offers it to PreTranslateMessage before WindowProc passes it
 * to the virtual handlers.
 */
#include "platform/ui/dialog_ex.h"

#include <map>
#include <mutex>

namespace platform {
namespace {

struct TemplateTable {
  std::mutex mutex;
  std::map<UINT, DialogTemplate> templates;
};

TemplateTable& Templates() {
  static TemplateTable table;
  return table;
}

}  // namespace

void RegisterDialogTemplate(UINT id, const DialogTemplate& dialog) {
  TemplateTable& table = Templates();
  std::lock_guard lock(table.mutex);
  table.templates[id] = dialog;
}

const DialogTemplate* FindDialogTemplate(UINT id) {
  TemplateTable& table = Templates();
  std::lock_guard lock(table.mutex);
  auto it = table.templates.find(id);
  // A later registration assigns into the same map node, so a pointer held from here then sees the
  // new template.
  return it == table.templates.end() ? nullptr : &it->second;  // entries are never erased
}

}  // namespace platform

CDialogEx::CDialogEx(UINT templateId, HWND parent) : templateId_(templateId), parent_(parent) {}

CDialogEx::~CDialogEx() { window_.Destroy(); }

bool CDialogEx::CreateWindowFromTemplate(UINT templateId) {
  const platform::DialogTemplate* dialog = platform::FindDialogTemplate(templateId);
  if (dialog == nullptr || !window_.Create(*dialog, this)) return false;
  // templateId_ changes only when the window was actually built.
  templateId_ = templateId;
  return true;
}

int CDialogEx::DoModal() {
  if (!CreateWindowFromTemplate(templateId_)) return -1;
  modal_ = true;
  const HWND handle = window_.Handle();
  // The handle is taken beforehand because OnInitDialog may destroy the window; in that case
  // DoModal returns IDCANCEL without showing anything.
  OnInitDialog();
  if (!IsWindow(handle)) return IDCANCEL;
  window_.Show(SW_SHOW);
  const int result = platform::RunModalLoop(handle);
  modal_ = false;
  window_.Destroy();
  return result;
}

bool CDialogEx::Create(UINT templateId, HWND parent) {
  parent_ = parent;
  if (!CreateWindowFromTemplate(templateId)) return false;
  // Unlike DoModal, the window is not shown; the caller shows it when wanted.
  OnInitDialog();
  return true;
}

void CDialogEx::EndDialog(int result) {
  if (modal_) {
    platform::EndModalLoop(window_.Handle(), result);
  } else {
    // A modeless window is only hidden and stays alive until DestroyWindow or the destructor.
    window_.Show(SW_HIDE);
  }
}

bool CDialogEx::DestroyWindow() {
  if (!window_.Exists()) return false;
  window_.Destroy();
  return true;
}

bool CDialogEx::ShowWindow(int command) {
  // Returns the visibility before the change, the way the Win32 call does.
  const bool wasVisible = window_.IsVisible();
  window_.Show(command);
  return wasVisible;
}

bool CDialogEx::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessage(window_.Handle(), message, wParam, lParam);
}

UINT_PTR CDialogEx::SetTimer(UINT_PTR id, UINT periodMs) {
  return ::SetTimer(window_.Handle(), id, periodMs);
}

bool CDialogEx::KillTimer(UINT_PTR id) { return ::KillTimer(window_.Handle(), id); }

LRESULT CDialogEx::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // A consumed message skips WindowProc entirely and returns 0.
  if (PreTranslateMessage(message, wParam, lParam)) return 0;
  return WindowProc(message, wParam, lParam);
}

LRESULT CDialogEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (OnCommand(wParam, lParam)) return 0;
      break;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_TIMER:
      OnTimer(static_cast<UINT_PTR>(wParam));
      return 0;
    case WM_SIZE:
      // lParam carries the width in its low word and the height in its high word: 0x01E00280 gives
      // cx 640 and cy 480.
      OnSize(static_cast<UINT>(wParam), LOWORD(static_cast<std::uintptr_t>(lParam)),
             HIWORD(static_cast<std::uintptr_t>(lParam)));
      return 0;
    default:
      break;
  }
  // A WM_COMMAND that OnCommand did not handle also falls through to here.
  return DefWindowProc(message, wParam, lParam);
}

bool CDialogEx::OnCommand(WPARAM wParam, LPARAM) {
  switch (LOWORD(wParam)) {
    case IDOK:
      OnOK();
      return true;
    case IDCANCEL:
      OnCancel();
      return true;
    default:
      return false;
  }
}
