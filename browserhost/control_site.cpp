/*
 * Hosts a browser engine for a dialog. It finds the owning dialog's host parts in the registry by
 * container window, falling back to a process-wide application dispatch. It offers window.external
 * only to pages that OwnPageRules accepts, routes page message boxes through the host, filters
 * accelerators and forwards load events to the WebViewHost. The application dispatch and OCC
 * manager are atomics; the start folder sits under a mutex.
 */
#include "browserhost/control_site.h"

#include <atomic>
#include <mutex>

#include "browserhost/app_interface.h"
#include "browserhost/browser_dialog_registry.h"
#include "browserhost/download_manager.h"
#include "foundation/paths.h"
#include "platform/text/encoding.h"
#include "platform/ui/message_box.h"

namespace {

// Atomics, so they can be set and read from different threads without a lock.
std::atomic<CImpIDispatch*> g_applicationDispatch{nullptr};
std::atomic<CCustomOccManager*> g_occManager{nullptr};

struct StartFolder {
  std::mutex mutex;
  std::string folder;
};

StartFolder& StartFolderSetting() {
  static StartFolder setting;
  return setting;
}

constexpr int VK_O = 'O';
constexpr int VK_P = 'P';
constexpr int VK_N = 'N';

}  // namespace

void SetApplicationDispatch(CImpIDispatch* dispatch) { g_applicationDispatch = dispatch; }
CImpIDispatch* GetApplicationDispatch() { return g_applicationDispatch; }

void SetStartPageFolder(const std::string& folder) {
  StartFolder& setting = StartFolderSetting();
  std::lock_guard lock(setting.mutex);
  setting.folder = folder;
}

std::string GetStartPageFolder() {
  StartFolder& setting = StartFolderSetting();
  std::lock_guard lock(setting.mutex);
  // An empty folder means the default "JVQ" under the executable's folder.
  return setting.folder.empty() ? JoinPath(GetExeDir(), "JVQ") : setting.folder;
}

// Reads the INI file on every call. Besides the start folder, only http addresses at the
// configured host and port count as own pages.
platform::OwnPageRules CurrentOwnPageRules() {
  const AppServerSettings server = ReadAppServerSettings();
  platform::OwnPageRules rules;
  rules.folder = GetStartPageFolder();
  rules.serverScheme = "http";
  rules.serverHost = server.server;
  rules.serverPort = server.port;
  return rules;
}

// rules_ is fixed here, so later changes to the INI file or start folder do not affect an existing
// site.
CCustomControlSite::CCustomControlSite(HWND container, platform::WebViewHost* events)
    : container_(container), events_(events), rules_(CurrentOwnPageRules()) {}

CImpIDispatch* CCustomControlSite::HostDispatch() const {
  // A dialog registered for this container wins; otherwise the application dispatch; null when
  // there is neither.
  CImpIDispatch* host = FindHostDispatch(container_);
  return host != nullptr ? host : GetApplicationDispatch();
}

HRESULT CCustomControlSite::GetExternal(IDispatch** out) {
  *out = nullptr;
  CImpIDispatch* host = HostDispatch();
  // Refused when there is no host, no browser is attached, or the current page is not an own page.
  // Such pages get no window.external.
  if (host == nullptr || browser_ == nullptr || !rules_.IsOwnPage(browser_->Uri())) {
    return E_NOTIMPL;
  }
  // The caller receives its own reference, hence the AddRef.
  host->AddRef();
  *out = host;
  return S_OK;
}

bool CCustomControlSite::TranslateAccelerator(int virtualKey, bool ctrlDown) const {
  // True for F5 whether or not Ctrl is down, and for Ctrl with O, P or N; false otherwise.
  if (virtualKey == platform::VK_F5) return true;
  return ctrlDown && (virtualKey == VK_O || virtualKey == VK_P || virtualKey == VK_N);
}

HRESULT CCustomControlSite::ShowMessage(const std::string& text, const std::string& caption,
                                        UINT type, LRESULT* result) {
  *result = IDCANCEL;
  // The host gets the first chance, with UTF-16 texts. If it handles the box, its result stands
  // and nothing else is shown.
  if (CImpIDispatch* host = HostDispatch()) {
    const std::u16string wideText = platform::Utf8ToUtf16(text);
    const std::u16string wideCaption = platform::Utf8ToUtf16(caption);
    if (host->OnShowMessage(container_, wideText.c_str(), wideCaption.c_str(), type, nullptr, 0,
                            result)) {
      return S_OK;
    }
  }
  // The filter sees the caption already prefixed with "::" and may edit both texts or veto. An
  // empty original caption or an empty filtered text also means no box, and the result stays
  // IDCANCEL.
  std::string boxCaption = "::" + caption;
  std::string boxText = text;
  bool show = true;
  if (CIEHost_Interface* filter = FindHostInterface(container_)) {
    show = filter->FilterMessageBox(boxCaption, boxText);
  }
  if (show && !caption.empty() && !boxText.empty()) {
    *result = MessageBoxA(container_, boxText.c_str(), boxCaption.c_str(), type);
  }
  return S_OK;
}

IDispatch* CCustomControlSite::BridgeObject() {
  IDispatch* external = nullptr;
  if (GetExternal(&external) != S_OK) return nullptr;
  external->Release();  // the site's answer is borrowed for one call
  return external;
}

bool CCustomControlSite::IsOwnPage(const std::string& url) { return rules_.IsOwnPage(url); }

std::vector<std::string> CCustomControlSite::OwnPagePatterns() { return rules_.Patterns(); }

bool CCustomControlSite::OnKeyDown(int virtualKey, bool ctrlDown) {
  return TranslateAccelerator(virtualKey, ctrlDown);
}

bool CCustomControlSite::OnScriptDialog(platform::ScriptDialogKind kind, const std::string& text,
                                        bool& confirmed) {
  // The engine gives a page box no caption of its own: the box is titled
  // after the page, or after the browser window when the page has none.
  std::string caption = browser_ != nullptr ? browser_->Title() : "";
  // This fallback caption is used when the page has no title or no browser is attached.
  if (caption.empty()) caption = "浏览器";
  const UINT type = kind == platform::ScriptDialogKind::Alert ? (MB_OK | MB_ICONWARNING)
                                                              : (MB_OKCANCEL | MB_ICONQUESTION);
  LRESULT answer = IDCANCEL;
  ShowMessage(text, caption, type, &answer);
  // Only IDOK confirms, so a cancelled or suppressed confirm box gives false. Returning true means
  // the site has always handled the dialog itself.
  confirmed = answer == IDOK;
  return true;
}

bool CCustomControlSite::AcceptsDownloads() {
  CDownLoadManager_interface* host = FindHostDownloadInterface(container_);
  // With no download interface registered for this container, downloads are refused.
  return host != nullptr && host->AcceptDownloads();
}

std::string CCustomControlSite::ChooseDownloadTarget(const std::string& url,
                                                     const std::string& contentDisposition) {
  CDownLoadManager_interface* host = FindHostDownloadInterface(container_);
  // The empty path means declined. A new CDownLoadManager is built for each download.
  if (host == nullptr || !host->AcceptDownloads()) return {};
  CDownLoadManager manager(host);
  return manager.Download(url, contentDisposition);
}

void CCustomControlSite::OnLoadStarted() {
  // Each load event is forwarded only when events_ is non-null.
  if (events_) events_->OnLoadStarted();
}
void CCustomControlSite::OnLoadCommitted(const std::string& url) {
  if (events_) events_->OnLoadCommitted(url);
}
void CCustomControlSite::OnLoadFinished(const std::string& url) {
  if (events_) events_->OnLoadFinished(url);
}
void CCustomControlSite::OnLoadFailed(const std::string& url) {
  if (events_) events_->OnLoadFailed(url);
}
void CCustomControlSite::OnNavigationRequested(const std::string& url) {
  if (events_) events_->OnNavigationRequested(url);
}
void CCustomControlSite::OnTitleChanged(const std::string& title) {
  if (events_) events_->OnTitleChanged(title);
}
void CCustomControlSite::OnStatusText(const std::string& text) {
  if (events_) events_->OnStatusText(text);
}
void CCustomControlSite::OnCloseRequested() {
  if (events_) events_->OnCloseRequested();
}
platform::WebView* CCustomControlSite::OnCreateWindow(const std::string& url) {
  return events_ ? events_->OnCreateWindow(url) : nullptr;
}
void CCustomControlSite::OnDownloadFinished(const std::string& path, bool succeeded) {
  if (events_) events_->OnDownloadFinished(path, succeeded);
}

std::unique_ptr<CCustomControlSite> CCustomOccManager::CreateSite(HWND container,
                                                                  platform::WebViewHost* events) {
  // Each container gets a fresh site with its own rules.
  return std::make_unique<CCustomControlSite>(container, events);
}

void AfxEnableControlContainer(CCustomOccManager* manager) { g_occManager = manager; }

CCustomOccManager& CurrentOccManager() {
  // When no manager has been enabled, this static plain manager is used; it lives until the
  // program exits.
  static CCustomOccManager plain;
  CCustomOccManager* manager = g_occManager;
  return manager != nullptr ? *manager : plain;
}
