#pragma once
// A window the browser opens for a page (a link with a target,
// window.open, or the host's navigation to "_blank"): a browser dialog
// without toolbar, address bar or status line whose browser keeps its
// template margins as the window is resized. Downloads in it stay with the
// engine.
#include "browserhost/dialog_ie.h"

class CDialogIE_NewWnd : public CDialogIE {
 public:
  explicit CDialogIE_NewWnd(HWND parent = nullptr) : CDialogIE(parent) {}

  bool AcceptDownloads() override { return false; }

  // Record: keep the browser's margins inside the client area; apply: give
  // the browser the client area less those margins.
  void LayoutBrowserControl(bool record);

  struct Margins {
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  static Margins SharedMargins();

 protected:
  bool OnInitDialog() override;
  void OnSize(UINT type, int cx, int cy) override;
};
