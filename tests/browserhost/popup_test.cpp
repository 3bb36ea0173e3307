// Windows the page opens: a "NewWindow" request with a session and a link
// with target "_blank" open popups without toolbar; the popup of a request
// carries its window ID and scripts.
#include <gdk/gdkkeysyms.h>

#include "browserhost/dialog_ie_new_wnd.h"
#include "foundation/global_parameters.h"
#include "tests/browserhost/browser_fixture.h"

namespace browsertest {
namespace {

class PopupTest : public BrowserTest {};

// Builds the AppInterface request text by plain concatenation, without escaping. url, id and start
// must therefore hold no quote or backslash. JS_Inject always sets window.injected to 1.
std::string NewWindowRequest(const std::string& url, const std::string& id, const char* session,
                             const char* show, const std::string& start) {
  return std::string(R"({"Function":"NewWindow","Callback":"cb","SessionID":"s","ID":"1","Para":{"URL":")") +
         url + R"(","ID":")" + id + R"(","Session":")" + session + R"(","Show":")" + show +
         R"(","JS_Start":")" + start + R"(","JS_Inject":"window.injected = 1;"}})";
}

TEST_F(PopupTest, NewWindowRequestWithSessionOpensAHiddenPopupCarryingTheRequest) {
  const std::string popupUrl = OwnPage("popup.html", std::string(kHead) + R"(<script>
function started(v) {
  const n = Number(window.external.GetGlobalPara('POPUP_STARTS') || '0') + 1;
  window.external.SetGlobalPara('POPUP_INJECTED', String(window.injected));
  window.external.SetGlobalPara('POPUP_STARTS', String(n));
}
</script></head><body>popup</body></html>)");
  const std::string opener = OwnPage("opener.html", std::string(kHead) + "<title>opener</title>");
  CDialogIE* dialog = OpenDialog(opener);
  ASSERT_NE(dialog, nullptr);
  SetGlobalParameter("POPUP_STARTS", "0");
  const std::string reply = RunInPage(*dialog, "return window.external.AppInterface(request);",
                                      {{"request", NewWindowRequest(popupUrl, "p1", "1", "0", "started(1)")}});
  // The reply is formatted JSON returned as a string, so RunInPage shows it with escaped quotes
  // and a literal tab after the colon.
  EXPECT_NE(reply.find(R"(\"Return\":\t\"0\")"), std::string::npos) << reply;
  ASSERT_TRUE(WaitFor([] { return GetGlobalParameter("POPUP_STARTS") == "1"; }));
  auto popups = browserhost::FindBrowserDialogsById("p1");
  ASSERT_EQ(popups.size(), 1u);
  CDialogIE* popup = popups[0];
  // A request popup is a CDialogIE_NewWnd. It shows only the browser control, with no address bar
  // or back button.
  EXPECT_NE(dynamic_cast<CDialogIE_NewWnd*>(popup), nullptr);
  EXPECT_FALSE(popup->IsWindowVisible());
  EXPECT_FALSE(popup->Window().IsControlVisible(browserid::kAddress));
  EXPECT_FALSE(popup->Window().IsControlVisible(browserid::kBack));
  EXPECT_TRUE(popup->Window().IsControlVisible(browserid::kBrowser));
  EXPECT_EQ(popup->Browser()->Uri(), popupUrl);
  // started() copies window.injected, so "1" shows the inject script ran before the start script.
  EXPECT_EQ(GetGlobalParameter("POPUP_INJECTED"), "1");
  EXPECT_TRUE(dialog->Request().id.empty());  // the request is used once

  // A second request with the same ID closes the first popup.
  RunInPage(*dialog, "return window.external.AppInterface(request);",
            {{"request", NewWindowRequest(popupUrl, "p1", "1", "1", "started(2)")}});
  ASSERT_TRUE(WaitFor([&] {
    auto found = browserhost::FindBrowserDialogsById("p1");
    // The wait requires a new object under p1 and the second start to have run.
    return found.size() == 1 && found[0] != popup && GetGlobalParameter("POPUP_STARTS") == "2";
  }));
  EXPECT_TRUE(browserhost::FindBrowserDialogsById("p1")[0]->IsWindowVisible());
}

TEST_F(PopupTest, LinkWithTargetBlankOpensAVisiblePopupWithoutRequest) {
  const std::string target = OwnPage("linked.html", std::string(kHead) + "<title>linked</title>");
  // With a zero margin the link block covers 300 by 100 pixels at the top left, so the click at
  // (50, 50) lands on it.
  const std::string opener = OwnPage("links.html", std::string(kHead) +
      R"(</head><body style="margin:0"><a id="l" target="_blank" href="linked.html"
      style="display:block;width:300px;height:100px">open</a></body></html>)");
  CDialogIE* dialog = OpenDialog(opener);
  ASSERT_NE(dialog, nullptr);
  const std::size_t before = browserhost::RegisteredBrowserDialogCount();
  // The click is only sent once the opener's window is visible.
  ASSERT_TRUE(WaitFor([&] { return dialog->Window().IsVisible(); }));
  dialog->Browser()->SendClickForTest(50, 50, 1);
  ASSERT_TRUE(WaitFor([&] { return browserhost::RegisteredBrowserDialogCount() == before + 1; }));
  // A popup opened by a link carries no window ID. It is picked out by type, because other dialogs
  // can also have an empty ID.
  auto popups = browserhost::FindBrowserDialogsById("");
  CDialogIE* popup = nullptr;
  for (CDialogIE* candidate : popups) {
    if (dynamic_cast<CDialogIE_NewWnd*>(candidate) != nullptr) popup = candidate;
  }
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(WaitForLoad(*popup, target));
  EXPECT_TRUE(popup->IsWindowVisible());
  EXPECT_FALSE(popup->Window().IsControlVisible(browserid::kGo));
  // The link popup hides the Go control and refuses downloads.
  EXPECT_FALSE(popup->AcceptDownloads());
  // The popup's own page is an own page too.
  EXPECT_EQ(RunInPage(*popup, "return window.external.TestIt('p', 3);"), R"("para1:p,para2:3")");
}

TEST_F(PopupTest, ResizedPopupKeepsTheBrowserMargins) {
  CDialogIE_NewWnd* popup = new CDialogIE_NewWnd;
  ASSERT_TRUE(popup->Create(IDD_BROWSER_DIALOG, nullptr));
  popup->ShowWindow(SW_SHOW);
  // SharedMargins gives the offsets of the browser control from the client edges, which every
  // popup is expected to keep.
  const auto margins = CDialogIE_NewWnd::SharedMargins();
  popup->Window().SetWindowPosition(10, 10, 640, 480);
  // Resizing takes effect asynchronously, so the test waits until the client width reaches 640
  // before measuring.
  ASSERT_TRUE(WaitFor([&] { return popup->Window().GetClientRect().Width() == 640; }));
  const platform::Rect client = popup->Window().GetClientRect();
  const platform::Rect browser = popup->Window().GetControlRect(browserid::kBrowser);
  EXPECT_EQ(browser.left, margins.left);
  EXPECT_EQ(browser.top, margins.top);
  // Right and bottom margins are measured as gaps between the client rectangle and the browser
  // control after the resize.
  EXPECT_EQ(client.right - browser.right, margins.right);
  EXPECT_EQ(client.bottom - browser.bottom, margins.bottom);
}

}  // namespace
}  // namespace browsertest
