#pragma once
// The reusable browser window of the reader: a dialog on template 103 that
// shows a web view (control 1000), offers its pages the script bridge,
// runs the page requests queued for the page one per timer tick, and
// answers its control site about downloads and message boxes. Every live
// browser dialog is in the registry of browser dialogs. Interface thread
// only.
#include <memory>
#include <string>
#include <vector>

#include "browserhost/browser_dialog_registry.h"
#include "browserhost/browser_host_interfaces.h"
#include "browserhost/control_site.h"
#include "browserhost/dialog_ie_bridge.h"
#include "browserhost/ie_helper.h"
#include "platform/ui/dialog_ex.h"
#include "platform/ui/dialog_window_operations.h"
#include "platform/web/web_view.h"

inline constexpr UINT IDD_BROWSER_DIALOG = 103;

// Control ids of template 103.
namespace browserid {
inline constexpr int kBrowser = 1000;
inline constexpr int kAddress = 1002;
inline constexpr int kBack = 1004;
inline constexpr int kForward = 1005;
inline constexpr int kStop = 1006;
inline constexpr int kRefresh = 1007;
inline constexpr int kHome = 1008;
inline constexpr int kStatus = 1009;
inline constexpr int kAnimation = 1010;
inline constexpr int kSearch = 1011;
inline constexpr int kGo = 1076;
}  // namespace browserid

inline constexpr UINT_PTR kPageRequestTimerId = 5;
inline constexpr UINT kPageRequestPeriodMs = 500;

// Registers template 103 (idempotent).
void RegisterBrowserDialogTemplate();

namespace browserhost {
// The window operations of a dialog, built before its script bridge.
struct DialogOperationsPart {
  explicit DialogOperationsPart(platform::DialogWindow& window) : operations(window) {}
  platform::DialogWindowOperations operations;
};
}  // namespace browserhost

class CDialogIE : public CDialogEx,
                  private browserhost::DialogOperationsPart,
                  public CDialogIE_Bridge,
                  public CDownLoadManager_interface,
                  public CIEHost_Interface {
 public:
  // A window request: what a "NewWindow" request asks of the window it
  // opens.
  struct WindowRequest {
    std::string url;
    std::string id;
    bool show = false;
    bool session = false;
    std::string startScript;   // "JS_Start": name(argument), run once
    std::string injectScript;  // "JS_Inject": put into the first page's head
  };

  explicit CDialogIE(HWND parent = nullptr);
  ~CDialogIE() override;

  // The dialog's window (not the bridge's window operations).
  using CDialogEx::Window;

  // Hooks for derived windows.
  virtual int OnBeforeNewWindow(platform::WebView** newBrowser, bool* cancel, DWORD flags,
                                const std::string& urlContext, const std::string& url);
  virtual void OnAfterDocumentComplete(const std::string& url);
  virtual void OnTimerHook(UINT_PTR timerId);
  virtual int OnGoHome();

  bool FilterMessageBox(std::string& caption, std::string& text) override;

  // The main-window flag (set by the application right after construction)
  // and the closing flag (set by the main window when the program ends).
  void SetMainWindow(bool main) { mainWindow_ = main; }
  bool IsMainWindow() const { return mainWindow_; }
  void SetClosing(bool closing) { closing_ = closing; }
  bool IsClosing() const { return closing_; }

  WindowRequest& Request() { return request_; }
  const std::string& WindowId() const { return windowId_; }
  void SetWindowId(const std::string& id) { windowId_ = id; }
  // Texts that veto a page message box (compared ignoring case).
  std::vector<std::string>& MessageBoxFilter() { return messageBoxFilter_; }
  bool IsFirstLoad() const { return firstLoad_; }
  UINT_PTR PageRequestTimerId() const { return timerId_; }

  CIEHelper_IEWrap& Helper() { return helper_; }
  platform::WebView* Browser() { return browser_.get(); }
  CCustomControlSite* Site() { return site_.get(); }
  const std::string& IconPath() const { return iconPath_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  bool PreTranslateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnClose() override;
  void OnTimer(UINT_PTR timerId) override;

  // Button handlers.
  void OnBack();
  void OnForward();
  void OnStop();
  void OnRefresh();
  void OnHome();
  void OnSearch();
  void OnGo();

  // Browser events.
  void OnStatusTextChange(const std::string& text);
  void OnTitleChange(const std::string& title);
  void OnDownloadBegin();
  void OnNavigateComplete2(const std::string& url);
  void OnDownloadComplete();
  void OnDocumentComplete(const std::string& url);
  void OnNavigateError(const std::string& url);
  void OnBeforeNavigate2(const std::string& url);
  // A page (or the host's navigation to "_blank") opens a window: the
  // popup's browser, or null to refuse.
  platform::WebView* OnNewWindow3(const std::string& url);

  // Runs one page request.
  void RunPageRequest(const PageRequest& request);
  void RunScriptText(const std::string& text);
  void OpenWindow(const PageRequest& request);

  // The browser a popup's view shares its process with.
  void SetRelatedBrowser(platform::WebView* related) { relatedBrowser_ = related; }

 private:
  class EventSink;

  // Deletes the dialog once the handlers on the stack have returned.
  void DeleteLater();

  bool mainWindow_ = false;
  bool closing_ = false;
  bool closed_ = false;
  UINT_PTR timerId_ = 0;
  WindowRequest request_;
  bool firstLoad_ = true;
  std::string windowId_;
  std::string iconPath_;
  std::string addressText_;
  std::vector<std::string> messageBoxFilter_;
  CIEHelper_IEWrap helper_;
  std::unique_ptr<EventSink> events_;
  std::unique_ptr<CCustomControlSite> site_;
  std::unique_ptr<platform::WebView> browser_;
  platform::WebView* relatedBrowser_ = nullptr;
};
