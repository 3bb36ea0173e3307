#pragma once
// The embedded browser of a dialog window: a WebKitGTK view placed in the
// dialog's browser control. Pages reach the host's automation object as
// window.external over a synchronous call path (bridge_script.h,
// bridge_scheme.h); the host answers the engine's questions through
// WebViewHost. No window system header is needed to use it. Interface thread
// only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"

namespace platform {

class DialogWindow;
class WebView;

enum class ScriptDialogKind { Alert, Confirm };

// Virtual-key codes the accelerator test looks at.
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_F5 = 0x74;

class WebViewHost {
 public:
  virtual ~WebViewHost() = default;

  // The object behind window.external for pages of this view; null for none.
  virtual IDispatch* BridgeObject() = 0;
  // True when the URL is one of the program's own pages.
  virtual bool IsOwnPage(const std::string& url) = 0;
  // URL patterns (scheme://host/path*) of the documents that get the
  // window.external script; the gate still checks every call.
  virtual std::vector<std::string> OwnPagePatterns() = 0;

  virtual void OnLoadStarted() {}
  virtual void OnLoadCommitted(const std::string& /*url*/) {}
  virtual void OnLoadFinished(const std::string& /*url*/) {}
  virtual void OnLoadFailed(const std::string& /*url*/) {}
  virtual void OnNavigationRequested(const std::string& /*url*/) {}
  virtual void OnTitleChanged(const std::string& /*title*/) {}
  virtual void OnStatusText(const std::string& /*text*/) {}
  // The page asked to close its window (window.close()).
  virtual void OnCloseRequested() {}
  // A page opens a new window; the answer is the new window's view, or null
  // to refuse it.
  virtual WebView* OnCreateWindow(const std::string& /*url*/) { return nullptr; }
  // True to show no context menu.
  virtual bool OnContextMenu() { return true; }
  // A key went down in the page; true consumes it.
  virtual bool OnKeyDown(int /*virtualKey*/, bool /*ctrlDown*/) { return false; }
  // An alert or confirm of the page; true when the host has dealt with it
  // (confirmed carries the answer of a confirm).
  virtual bool OnScriptDialog(ScriptDialogKind, const std::string& /*text*/, bool& /*confirmed*/) {
    return false;
  }
  // Downloads of this view: false leaves them to the engine's own handling.
  virtual bool AcceptsDownloads() { return false; }
  // The full path to save a download to; empty cancels it.
  virtual std::string ChooseDownloadTarget(const std::string& /*url*/,
                                           const std::string& /*contentDisposition*/) {
    return {};
  }
  virtual void OnDownloadFinished(const std::string& /*path*/, bool /*succeeded*/) {}
};

class WebView {
 public:
  explicit WebView(WebViewHost& host);
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;
  // Cancels the calls into the page that have not finished (their callbacks
  // never run) and lets the view go.
  ~WebView();

  // Creates the view inside the dialog's browser control. With a related
  // view the new one shares its web process (a window the page opens).
  bool Create(DialogWindow& dialog, int controlId, WebView* related = nullptr);
  bool Exists() const;

  void LoadUri(const std::string& url);
  // Opens the URL in a new window, as a link with target "_blank" does.
  void OpenInNewWindow(const std::string& url);
  void GoBack();
  void GoForward();
  void Stop();
  void Reload();
  std::string Uri() const;
  bool IsLoading() const;
  std::string Title() const;

  // Calls the page function window[name] with the texts as its arguments
  // (values, never script text). done gets the function's result, VT_EMPTY
  // when there is no such function or the call fails.
  using ResultCallback = std::function<void(const VARIANT& result)>;
  void CallFunction(const std::string& name, const std::vector<std::string>& arguments,
                    ResultCallback done = {});
  // Adds a script element holding the text to the first element whose
  // attribute (see InjectScript of the browser helper) has the value, in the
  // document or else in one of its same-origin frames; done gets the code.
  void InjectScript(const std::string& attribute, const std::string& value,
                    const std::string& script, std::function<void(int code)> done = {});
  // The document's cookie text; done gets 0 and the text, or 2 without one.
  void GetDocumentCookie(std::function<void(int code, const std::string& cookie)> done);
  // Runs a fixed function body in the page with string arguments passed as
  // values; done gets the result as JSON text ("" on failure). For tests
  // and benchmarks that drive a page.
  void RunPageFunction(const std::string& body,
                       const std::vector<std::pair<std::string, std::string>>& arguments,
                       std::function<void(const std::string& json)> done);

  // Delivers a synthesised key press (a GDK key value) or mouse click (at
  // view coordinates) to the view as the window system would; true when the
  // view's handlers consumed the key. For tests.
  bool SendKeyForTest(unsigned keyval, bool ctrlDown);
  void SendClickForTest(int x, int y, int button);

  WebViewHost& Host() { return host_; }

  struct Native;
  Native* native() const { return native_.get(); }

 private:
  WebViewHost& host_;
  std::unique_ptr<Native> native_;
};

}  // namespace platform
