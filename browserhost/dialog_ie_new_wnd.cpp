/*
 * Lays out popup browser dialogs. After the base setup it hides whichever navigation and status
 * controls the template has, records the browser control's distances from the client edges, and on
 * every resize stretches the browser to the client area less those distances. The distances live
 * in one file-scope record that every popup writes on init and reads on resize.
 */
#include "browserhost/dialog_ie_new_wnd.h"

namespace {

// One record for all popups: they share the template, so the values agree.
CDialogIE_NewWnd::Margins g_margins;

constexpr int kHiddenControls[] = {browserid::kGo,      IDOK,
                                   browserid::kBack,    browserid::kForward,
                                   browserid::kStop,    browserid::kRefresh,
                                   browserid::kHome,    browserid::kSearch,
                                   browserid::kAddress, browserid::kAnimation,
                                   browserid::kStatus};

}  // namespace

CDialogIE_NewWnd::Margins CDialogIE_NewWnd::SharedMargins() { return g_margins; }

bool CDialogIE_NewWnd::OnInitDialog() {
  CDialogIE::OnInitDialog();
  for (int id : kHiddenControls) {
    if (Window().HasControl(id)) Window().ShowControl(id, false);
  }
  // Record must come first, because the apply step reads the margins just written; applying right
  // away also places the browser without waiting for a resize.
  LayoutBrowserControl(true);
  LayoutBrowserControl(false);
  return true;
}

void CDialogIE_NewWnd::OnSize(UINT type, int cx, int cy) {
  CDialogIE::OnSize(type, cx, cy);
  // Without a browser control there is nothing to move, so the layout is skipped.
  if (Window().HasControl(browserid::kBrowser)) LayoutBrowserControl(false);
}

void CDialogIE_NewWnd::LayoutBrowserControl(bool record) {
  const platform::Rect client = Window().GetClientRect();
  if (record) {
    const platform::Rect browser = Window().GetControlRect(browserid::kBrowser);
    // Example: a browser at left 10, top 40, right 790, bottom 580 in an 800 by 600 client gives
    // margins 10, 40, 10, 20; applying to that client gives width 800-10-10 = 780 and height
    // 600-20-40 = 540.
    g_margins = Margins{browser.left, browser.top, client.right - browser.right,
                        client.bottom - browser.bottom};
    return;
  }
  Window().MoveControl(browserid::kBrowser, g_margins.left, g_margins.top,
                       client.right - g_margins.right - g_margins.left,
                       client.bottom - g_margins.bottom - g_margins.top);
}
