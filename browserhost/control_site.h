#pragma once
// The control site of a browser: it answers the engine's questions for the
// browser dialog that contains the browser, found by the container window's
// handle in the registry of browser dialogs, or with the application's
// automation object when no registered dialog owns the window. The page
// gets window.external only while it shows one of the program's own pages;
// no context menu; F5 and Ctrl with O, P or N are consumed; alerts and
// confirms go through the host's hooks and filter; downloads go to the
// download manager when the dialog accepts them. Browser events are passed
// on to the dialog's event sink. Interface thread only.
#include <memory>
#include <string>
#include <vector>

#include "browserhost/imp_idispatch.h"
#include "platform/web/own_pages.h"
#include "platform/web/web_view.h"

// The application's own automation object, handed to pages of windows that
// no registered dialog owns (null until the application sets it).
void SetApplicationDispatch(CImpIDispatch* dispatch);
CImpIDispatch* GetApplicationDispatch();

// The folder of the start page; own file pages lie below it. Until it is
// set, the folder "JVQ" in the program folder.
void SetStartPageFolder(const std::string& folder);
std::string GetStartPageFolder();

// The own-page rules of a site: the start page's folder and the application
// server of the INI section "appserver".
platform::OwnPageRules CurrentOwnPageRules();

class CCustomControlSite : public platform::WebViewHost {
 public:
  // events receives the browser's events (the dialog's event sink).
  CCustomControlSite(HWND container, platform::WebViewHost* events);

  HWND Container() const { return container_; }
  void SetBrowser(platform::WebView* browser) { browser_ = browser; }

  // The host's automation object: the dialog's, else the application's.
  CImpIDispatch* HostDispatch() const;
  // The object for window.external with S_OK for an own page, else null
  // with E_NOTIMPL.
  HRESULT GetExternal(IDispatch** out);
  // The key test of the accelerator: true consumes the key.
  bool TranslateAccelerator(int virtualKey, bool ctrlDown) const;
  // Shows a page message box; *result gets the button (IDCANCEL when none
  // was shown). Always S_OK: the engine never shows its own box.
  HRESULT ShowMessage(const std::string& text, const std::string& caption, UINT type,
                      LRESULT* result);

  // platform::WebViewHost
  IDispatch* BridgeObject() override;
  bool IsOwnPage(const std::string& url) override;
  std::vector<std::string> OwnPagePatterns() override;
  bool OnContextMenu() override { return true; }
  bool OnKeyDown(int virtualKey, bool ctrlDown) override;
  bool OnScriptDialog(platform::ScriptDialogKind kind, const std::string& text,
                      bool& confirmed) override;
  bool AcceptsDownloads() override;
  std::string ChooseDownloadTarget(const std::string& url,
                                   const std::string& contentDisposition) override;

  void OnLoadStarted() override;
  void OnLoadCommitted(const std::string& url) override;
  void OnLoadFinished(const std::string& url) override;
  void OnLoadFailed(const std::string& url) override;
  void OnNavigationRequested(const std::string& url) override;
  void OnTitleChanged(const std::string& title) override;
  void OnStatusText(const std::string& text) override;
  void OnCloseRequested() override;
  platform::WebView* OnCreateWindow(const std::string& url) override;
  void OnDownloadFinished(const std::string& path, bool succeeded) override;

 private:
  HWND container_;
  platform::WebViewHost* events_;
  platform::WebView* browser_ = nullptr;
  platform::OwnPageRules rules_;
};

// Creates the control sites of the browser controls.
class CCustomOccManager {
 public:
  virtual ~CCustomOccManager() = default;
  virtual std::unique_ptr<CCustomControlSite> CreateSite(HWND container,
                                                         platform::WebViewHost* events);
};

// Enables control containment with the manager (the application does it
// once at start-up); without one, a plain CCustomOccManager is used.
void AfxEnableControlContainer(CCustomOccManager* manager);
CCustomOccManager& CurrentOccManager();
