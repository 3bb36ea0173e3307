/*
 * Keeps a locked list of live browser dialogs that host lookups search by window handle or window
 * id, registers dialog template 103, and implements the browser dialog itself. A dialog enters the
 * list in its constructor and leaves it on close or destruction. OnInitDialog asks the current
 * control-site manager for a site wired to the dialog's EventSink and builds the web view on that
 * site. A timer then takes one queued page request per tick and runs it: a navigation, a script
 * text, a function call or a new window. Page popups become CDialogIE_NewWnd dialogs that can
 * inherit a pending window request.
 */
#include "browserhost/dialog_ie.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "browserhost/dialog_ie_new_wnd.h"
#include "foundation/paths.h"
#include "foundation/script_text.h"
#include "foundation/system_info.h"
#include "platform/ini/profile.h"
#include "platform/sync/critical_section.h"
#include "platform/ui/interface_thread.h"

// ---- registry of browser dialogs -------------------------------------------

namespace {

// Shared by every dialog; the critical section guards the vector for each lookup and change.
struct DialogRegistry {
  CCriticalSection lock;
  std::vector<CDialogIE*> dialogs;
};

// Created on first call, so it exists before the first dialog registers.
DialogRegistry& Registry() {
  static DialogRegistry registry;
  return registry;
}

// Returns the first registered dialog whose window handle matches; a null handle finds nothing.
CDialogIE* FindDialog(HWND window) {
  if (window == nullptr) return nullptr;
  DialogRegistry& registry = Registry();
  CSingleLock lock(registry.lock);
  for (CDialogIE* dialog : registry.dialogs) {
    if (dialog->GetSafeHwnd() == window) return dialog;
  }
  return nullptr;
}

// ASCII-only: bytes outside a–z, including every byte of multi-byte UTF-8 text, stay unchanged, so
// "Error" matches "ERROR" but non-ASCII letters must match exactly.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

namespace browserhost {

// No duplicate check: registering the same pointer twice stores it twice.
void RegisterBrowserDialog(CDialogIE* dialog) {
  DialogRegistry& registry = Registry();
  CSingleLock lock(registry.lock);
  registry.dialogs.push_back(dialog);
}

void UnregisterBrowserDialog(CDialogIE* dialog) {
  DialogRegistry& registry = Registry();
  CSingleLock lock(registry.lock);
  // std::erase removes every copy of the pointer; an unknown pointer leaves the list unchanged.
  std::erase(registry.dialogs, dialog);
}

bool IsBrowserDialogRegistered(const CDialogIE* dialog) {
  DialogRegistry& registry = Registry();
  CSingleLock lock(registry.lock);
  return std::find(registry.dialogs.begin(), registry.dialogs.end(), dialog) !=
         registry.dialogs.end();
}

std::size_t RegisteredBrowserDialogCount() {
  DialogRegistry& registry = Registry();
  CSingleLock lock(registry.lock);
  return registry.dialogs.size();
}

// Compares exactly; an empty id finds every dialog that has no window id.
std::vector<CDialogIE*> FindBrowserDialogsById(const std::string& id) {
  DialogRegistry& registry = Registry();
  CSingleLock lock(registry.lock);
  std::vector<CDialogIE*> found;
  for (CDialogIE* dialog : registry.dialogs) {
    if (dialog->WindowId() == id) found.push_back(dialog);
  }
  return found;
}

}  // namespace browserhost

// The three lookups return the same dialog converted to each of its host interfaces, or null when
// no registered dialog owns the window.
CImpIDispatch* FindHostDispatch(HWND window) { return FindDialog(window); }
CIEHost_Interface* FindHostInterface(HWND window) { return FindDialog(window); }
CDownLoadManager_interface* FindHostDownloadInterface(HWND window) { return FindDialog(window); }

// The list is swapped out under the lock, so the registry is already empty when each destructor
// unregisters. Main windows leave the registry but are not deleted.
void CloseAllBrowserDialogs() {
  DialogRegistry& registry = Registry();
  CSingleLock lock(registry.lock);
  std::vector<CDialogIE*> dialogs;
  dialogs.swap(registry.dialogs);
  for (CDialogIE* dialog : dialogs) {
    if (!dialog->IsMainWindow()) delete dialog;
  }
}

// An empty id returns at once, so windows without an id are never closed this way. WM_CLOSE is
// posted rather than handled here because OnClose unregisters the dialog, which would change the
// vector this loop walks.
void CloseBrowserDialogsById(const std::string& id) {
  if (id.empty()) return;
  DialogRegistry& registry = Registry();
  CSingleLock lock(registry.lock);
  for (CDialogIE* dialog : registry.dialogs) {
    if (dialog->WindowId() == id) PostMessage(dialog->GetSafeHwnd(), WM_CLOSE, 0, 0);
  }
}

// ---- template 103 -----------------------------------------------------------

void RegisterBrowserDialogTemplate() {
  // The static's initializer runs once, so the call made by every dialog constructor registers the
  // template only on the first call.
  static const bool registered = [] {
    using platform::ControlKind;
    platform::RegisterDialogTemplate(
        IDD_BROWSER_DIALOG,
        platform::DialogTemplate{
            "浏览器",
            683,
            437,
            {
                {browserid::kBack, ControlKind::Button, "后退", 0, 0, 28, 14},
                {browserid::kForward, ControlKind::Button, "前进", 31, 0, 28, 14},
                {browserid::kStop, ControlKind::Button, "停止", 62, 0, 28, 14},
                {browserid::kRefresh, ControlKind::Button, "刷新", 93, 0, 28, 14},
                {browserid::kHome, ControlKind::Button, "主页", 124, 0, 28, 14},
                {browserid::kSearch, ControlKind::Button, "搜索", 155, 0, 28, 14},
                {browserid::kAddress, ControlKind::Edit, "", 191, 0, 453, 14},
                {browserid::kGo, ControlKind::Button, "浏览...", 647, 0, 32, 15},
                {browserid::kBrowser, ControlKind::Browser, "", 0, 15, 682, 410},
                {browserid::kStatus, ControlKind::Static, "", 0, 426, 662, 11},
                {browserid::kAnimation, ControlKind::Animation, "", 664, 426, 17, 10},
            }});
    return true;
  }();
  (void)registered;
}

// ---- the browser's events ---------------------------------------------------

// Receives the browser's events from the control site and hands them to
// the dialog's handlers (the event-sink map of the dialog).
class CDialogIE::EventSink : public platform::WebViewHost {
 public:
  // The sink is owned by the dialog's events_ and holds only a reference back to it.
  explicit EventSink(CDialogIE& dialog) : dialog_(dialog) {}

  // These overrides only satisfy the interface and return empty answers; the site that forwards
  // events here gives its own.
  IDispatch* BridgeObject() override { return nullptr; }
  bool IsOwnPage(const std::string&) override { return false; }
  std::vector<std::string> OwnPagePatterns() override { return {}; }

  void OnLoadStarted() override { dialog_.OnDownloadBegin(); }
  void OnLoadCommitted(const std::string& url) override { dialog_.OnNavigateComplete2(url); }
  // OnDownloadComplete runs the first-load scripts before OnDocumentComplete updates the address
  // box. The helper hears of the page only while its advise cookie is nonzero.
  void OnLoadFinished(const std::string& url) override {
    dialog_.OnDownloadComplete();
    dialog_.OnDocumentComplete(url);
    if (dialog_.helper_.AdviseCookie() != 0) dialog_.helper_.DocumentComplete(url);
  }
  void OnLoadFailed(const std::string& url) override { dialog_.OnNavigateError(url); }
  void OnNavigationRequested(const std::string& url) override { dialog_.OnBeforeNavigate2(url); }
  void OnTitleChanged(const std::string& title) override { dialog_.OnTitleChange(title); }
  void OnStatusText(const std::string& text) override { dialog_.OnStatusTextChange(text); }
  // Only the attached helper is told; the dialog itself is not closed here.
  void OnCloseRequested() override {
    if (dialog_.helper_.AdviseCookie() != 0) dialog_.helper_.OnQuit();
  }
  platform::WebView* OnCreateWindow(const std::string& url) override {
    return dialog_.OnNewWindow3(url);
  }

 private:
  CDialogIE& dialog_;
};

// ---- the dialog -------------------------------------------------------------

CDialogIE::CDialogIE(HWND parent)
    : CDialogEx(IDD_BROWSER_DIALOG, parent),
      DialogOperationsPart(Window()),
      CDialogIE_Bridge(operations),
      helper_(""),
      events_(std::make_unique<EventSink>(*this)) {
  // Makes sure template 103 is registered before this dialog is created from it.
  RegisterBrowserDialogTemplate();
  const std::string icon = JoinPath(GetAppSystemDir(), "main.ico");
  std::error_code error;
  // The error_code overload does not throw on a missing folder; iconPath_ stays empty unless
  // main.ico is a regular file.
  if (std::filesystem::is_regular_file(icon, error)) iconPath_ = icon;
  // Registered from construction, so host lookups by id can find the dialog before its window
  // exists.
  browserhost::RegisterBrowserDialog(this);
  const std::string ini = GetIniPath();
  // The emulation level comes from key version in section ie of the INI file, 9999 when absent;
  // the detected engine version is written back as version_check.
  SetBrowserEmulation(static_cast<DWORD>(GetPrivateProfileInt("ie", "version", 9999, ini)));
  WritePrivateProfileString("ie", "version_check", GetIEVersion(), ini);
}

// Teardown order: unregister first so no lookup returns a dialog being destroyed; detach the
// helper before the view goes; drop the view before the site it was built on.
CDialogIE::~CDialogIE() {
  // A dialog deleted without OnClose must not stay findable.
  browserhost::UnregisterBrowserDialog(this);
  helper_.Detach();
  browser_.reset();  // cancels the calls into the page still running
  site_.reset();
  DestroyWindow();
}

// Returning 0 lets OnNewWindow3 create its own popup.
int CDialogIE::OnBeforeNewWindow(platform::WebView**, bool*, DWORD, const std::string&,
                                 const std::string&) {
  return 0;
}

void CDialogIE::OnAfterDocumentComplete(const std::string&) {}
void CDialogIE::OnTimerHook(UINT_PTR) {}
int CDialogIE::OnGoHome() { return 0; }

// Returns false, vetoing the box, when any filter entry occurs in the caption or the text,
// ignoring ASCII case. For example, entry "error" vetoes caption "Script Error". An empty entry is
// found in every text, so it vetoes every box.
bool CDialogIE::FilterMessageBox(std::string& caption, std::string& text) {
  const std::string upperCaption = Upper(caption);
  const std::string upperText = Upper(text);
  for (const std::string& entry : messageBoxFilter_) {
    const std::string upperEntry = Upper(entry);
    if (upperCaption.find(upperEntry) != std::string::npos ||
        upperText.find(upperEntry) != std::string::npos) {
      return false;
    }
  }
  return true;
}

bool CDialogIE::OnInitDialog() {
  // The base initializes first so the window handle exists for the site and the view.
  CDialogEx::OnInitDialog();
  if (!iconPath_.empty()) Window().SetIconFromFile(iconPath_);
  site_ = CurrentOccManager().CreateSite(GetSafeHwnd(), events_.get());
  auto browser = std::make_unique<platform::WebView>(*site_);
  // The view is kept and wired to site and helper only when Create succeeds; otherwise browser_
  // stays null and the buttons do nothing.
  if (browser->Create(Window(), browserid::kBrowser, relatedBrowser_)) {
    browser_ = std::move(browser);
    site_->SetBrowser(browser_.get());
    helper_.Attach(browser_.get());
  }
  // Dialogs opened by OpenWindow have a window id and load their request URL here; session
  // requests are loaded by the dialog that asked for them.
  if (!windowId_.empty() && !request_.session) helper_.Navigate(request_.url);
  // OnTimer compares incoming ids with the value returned here.
  timerId_ = SetTimer(kPageRequestTimerId, kPageRequestPeriodMs);
  return true;
}

bool CDialogIE::PreTranslateMessage(UINT message, WPARAM wParam, LPARAM) {
  // Enter in the address box arrives as this edit notification; it is handled like the Go button
  // and consumed.
  if (message == WM_COMMAND && LOWORD(wParam) == browserid::kAddress &&
      HIWORD(wParam) == platform::kEditReturnKey) {
    OnGo();
    return true;
  }
  return false;
}

// Each toolbar id is handled and consumed; every other command goes to the base dialog.
bool CDialogIE::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case browserid::kBack: OnBack(); return true;
    case browserid::kForward: OnForward(); return true;
    case browserid::kStop: OnStop(); return true;
    case browserid::kRefresh: OnRefresh(); return true;
    case browserid::kHome: OnHome(); return true;
    case browserid::kSearch: OnSearch(); return true;
    case browserid::kGo: OnGo(); return true;
    default: return CDialogEx::OnCommand(wParam, lParam);
  }
}

void CDialogIE::OnBack() {
  if (browser_) browser_->GoBack();
}
void CDialogIE::OnForward() {
  if (browser_) browser_->GoForward();
}
void CDialogIE::OnStop() {
  if (browser_) browser_->Stop();
}
void CDialogIE::OnRefresh() {
  if (browser_) browser_->Reload();
}
// The engine has no home or search page of its own: without a hook the
// buttons leave the page as it is.
void CDialogIE::OnHome() { OnGoHome(); }
// The engine has no search page of its own, so the button does nothing.
void CDialogIE::OnSearch() {}

// The typed text is remembered in addressText_; empty text starts no navigation.
void CDialogIE::OnGo() {
  addressText_ = Window().GetControlText(browserid::kAddress);
  if (browser_ && !addressText_.empty()) browser_->LoadUri(addressText_);
}

// A main window only hides unless the program is closing. closed_ lets the rest run once. Main
// windows end through the base OnCancel, since this class's own OnCancel does nothing; other
// windows stop their timer, hide and are deleted later.
void CDialogIE::OnClose() {
  if (mainWindow_ && !closing_) {
    ShowWindow(SW_HIDE);
    return;
  }
  if (closed_) return;
  closed_ = true;
  helper_.Detach();
  if (mainWindow_) CDialogEx::OnCancel();
  browserhost::UnregisterBrowserDialog(this);
  if (!mainWindow_) {
    KillTimer(timerId_);
    ShowWindow(SW_HIDE);
    DeleteLater();
  }
}

// Deletion is queued so the handler that called OnClose returns before the object is freed.
void CDialogIE::DeleteLater() {
  platform::QueueOnInterfaceThread([this] { delete this; });
}

// ---- events -----------------------------------------------------------------

void CDialogIE::OnStatusTextChange(const std::string& text) {
  // The status box is written only while the window exists.
  if (Window().Exists()) Window().SetControlText(browserid::kStatus, text);
}

void CDialogIE::OnTitleChange(const std::string& title) { SetWindowText(title); }

void CDialogIE::OnDownloadBegin() { Window().SetAnimationPlaying(browserid::kAnimation, true); }

void CDialogIE::OnNavigateComplete2(const std::string&) {
  Window().SetAnimationPlaying(browserid::kAnimation, false);
}

// firstLoad_ limits both scripts to the first completed load. The inject script goes into the head
// at once; the start script is queued as a page request and runs on a later timer tick.
void CDialogIE::OnDownloadComplete() {
  if (!firstLoad_) return;
  firstLoad_ = false;
  if (!request_.injectScript.empty()) InjectHeadScript(helper_.GetBrowser(), request_.injectScript);
  if (!request_.startScript.empty()) QueueScriptCall(request_.startScript);
}

// The view's current address is preferred over the event's url whenever a view exists.
void CDialogIE::OnDocumentComplete(const std::string& url) {
  addressText_ = browser_ ? browser_->Uri() : url;
  Window().SetControlText(browserid::kAddress, addressText_);
  OnAfterDocumentComplete(url);
}

void CDialogIE::OnNavigateError(const std::string&) {}
void CDialogIE::OnBeforeNavigate2(const std::string&) {}

// ---- page-request pump ------------------------------------------------------

void CDialogIE::OnTimer(UINT_PTR timerId) {
  OnTimerHook(timerId);
  if (timerId != timerId_ || timerId_ == 0) {
    DefWindowProc(WM_TIMER, timerId, 0);
    return;
  }
  std::unique_ptr<PageRequest> request = TakeFirst();
  if (!request) return;
  RunPageRequest(*request);
}

void CDialogIE::RunPageRequest(const PageRequest& request) {
  // A request without the arguments its kind needs is dropped without a trace.
  if (!request.HasArgumentsForKind()) return;  // dropped: too few arguments
  switch (request.kind) {
    case PageRequestKind::Navigate:
      helper_.Navigate(request.args[0]);
      break;
    case PageRequestKind::CallScriptText:
      RunScriptText(request.args[0]);
      break;
    case PageRequestKind::CallFunction:
      // args[0] is the function name and the rest its arguments: {"show","a","b"} calls
      // show("a","b").
      helper_.CallFunction({}, request.args[0],
                           std::vector<std::string>(request.args.begin() + 1, request.args.end()));
      break;
    case PageRequestKind::OpenWindow:
      OpenWindow(request);
      break;
  }
}

// Splits "name(argument)" into a call with one argument. For "show('a b')", open is 4; the tail
// "'a b')" loses trailing ") '" to give "'a b", then leading ones to give "a b", which is
// unescaped and passed to show. Text without '(' or starting with '(' is called as a name with no
// arguments.
void CDialogIE::RunScriptText(const std::string& text) {
  const std::size_t open = text.find('(');
  if (text.empty() || open == std::string::npos || open == 0) {
    helper_.CallFunction({}, text, {});
    return;
  }
  std::string argument = text.substr(open + 1);
  const std::string trimmed = ") '";
  const std::size_t last = argument.find_last_not_of(trimmed);
  argument = last == std::string::npos ? std::string() : argument.substr(0, last + 1);
  const std::size_t first = argument.find_first_not_of(trimmed);
  argument = first == std::string::npos ? std::string() : argument.substr(first);
  UnescapeScriptText(argument);
  helper_.CallFunction({}, text.substr(0, open), {argument});
}

// args hold url, id, session flag, show flag, start script and inject script. The flags use atol:
// "1" is true, "0" or non-numeric text false. An id replaces older windows only when non-empty and
// not starting with '0': "7" replaces, "0" does not.
void CDialogIE::OpenWindow(const PageRequest& request) {
  const std::vector<std::string>& args = request.args;
  const bool session = std::atol(args[2].c_str()) != 0;
  const bool show = std::atol(args[3].c_str()) != 0;
  const std::string& id = args[1];
  const bool replaces = !id.empty() && id[0] != '0';
  // A session request is stored on this dialog and loaded with target "_blank"; the engine's
  // new-window event then reaches OnNewWindow3, which hands the request to the popup.
  if (session) {
    request_ = WindowRequest{args[0], id, show, true, args[4], args[5]};
    if (replaces) CloseBrowserDialogsById(id);
    helper_.Navigate(args[0], 0, "_blank");
    return;
  }
  if (replaces) CloseBrowserDialogsById(id);
  // The new window has no owner; it frees itself through OnClose or CloseAllBrowserDialogs, and a
  // failed Create deletes it here.
  auto* window = new CDialogIE(nullptr);
  window->request_ = WindowRequest{args[0], id, show, false, args[4], args[5]};
  window->windowId_ = id;
  if (!window->Create(IDD_BROWSER_DIALOG, nullptr)) {
    delete window;
    return;
  }
  window->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// ---- popups -----------------------------------------------------------------

platform::WebView* CDialogIE::OnNewWindow3(const std::string& url) {
  // A nonzero hook result ends the call: null when the hook cancels, otherwise the hook's browser.
  platform::WebView* newBrowser = nullptr;
  bool cancel = false;
  const std::string context = browser_ ? browser_->Uri() : "";
  if (OnBeforeNewWindow(&newBrowser, &cancel, 0, context, url)) return cancel ? nullptr : newBrowser;
  auto* popup = new CDialogIE_NewWnd(nullptr);
  CDialogIE& target = *popup;
  // A request is pending when a session OpenWindow left an id different from this dialog's own.
  // The copy gives the popup that id as its window id, so its OnInitDialog loads the request URL.
  const bool pending = !request_.id.empty() && request_.id != windowId_;
  if (pending) {
    target.request_.id = request_.id;
    target.request_.show = request_.show;
    target.request_.url = request_.url;
    target.windowId_ = request_.id;
    target.request_.startScript = request_.startScript;
    target.request_.injectScript = request_.injectScript;
  }
  // The popup's view shares the process of this dialog's view.
  target.SetRelatedBrowser(browser_.get());
  if (!popup->Create(IDD_BROWSER_DIALOG, nullptr) || target.browser_ == nullptr) {
    delete popup;  // the new window is refused
    return nullptr;
  }
  if (pending) {
    // OnInitDialog has started the request URL already; navigate only when
    // the popup shows something else.
    if (!request_.url.empty() && target.browser_->Uri() != request_.url) {
      target.helper_.Navigate(request_.url);
    }
    // Clearing the id makes the request apply to a single popup; later popups are plain and always
    // shown.
    request_.id.clear();
    popup->ShowWindow(target.request_.show ? SW_SHOW : SW_HIDE);
  } else {
    popup->ShowWindow(SW_SHOW);
  }
  return target.browser_.get();
}
