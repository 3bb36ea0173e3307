/*
 * Implements the browser helper on top of a platform::WebView. Each call checks for an attached
 * browser and either forwards to it or answers at once with the no-browser result. The advise
 * cookie only marks a connection: Attach sets it to 1 and Detach sets it to 0. The emulation
 * setting is a registry write keyed by the program file name.
 */
#include "browserhost/ie_helper.h"

#include "foundation/paths.h"
#include "foundation/registry_values.h"
#include "platform/registry/registry.h"
#include "platform/web/web_view.h"

namespace {

constexpr const char* kEmulationKey =
    "SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION";

}  // namespace

void CIE4Events::DocumentComplete(const std::string& url) {
  // A true result from the first hook skips the second; the second gets a copy, so its edits do
  // not touch the caller's URL.
  if (OnBeforeDocumentComplete(url)) return;
  std::string text = url;
  OnAfterDocumentComplete(text);
}

CIEHelper::CIEHelper(const char*) {}

CIEHelper::~CIEHelper() { Detach(); }

bool CIEHelper::IsBusy() { return browser_ != nullptr && browser_->IsLoading(); }

void CIEHelper::GetDocumentCookie(std::function<void(int code, const std::string& cookie)> done) {
  if (browser_ == nullptr) {
    // Without a browser the callback runs synchronously, before this call returns.
    done(1, "");
    return;
  }
  browser_->GetDocumentCookie(std::move(done));
}

void CIEHelper::Attach(platform::WebView* browser) {
  // Attaching again detaches the old browser first, so its cookie is reset before the new one is
  // set.
  if (browser_ != nullptr) Detach();
  browser_ = browser;
  if (browser_ != nullptr) cookie_ = 1;
}

void CIEHelper::Detach() {
  if (browser_ == nullptr) return;
  cookie_ = 0;
  browser_ = nullptr;
}

void CIEHelper::Navigate(const std::string& url, long, const std::string& targetFrame,
                         const std::string&, const std::string&) {
  if (browser_ == nullptr) return;
  // Only the exact lowercase "_blank" opens a window; any other frame name loads in this browser.
  if (targetFrame == "_blank") browser_->OpenInNewWindow(url);
  else browser_->LoadUri(url);
}

void CIEHelper::CallFunction(std::function<void(const VARIANT&)> done, const std::string& name,
                             const std::vector<std::string>& arguments) {
  if (browser_ == nullptr) {
    // An empty callback is allowed; VARIANT{} is VT_EMPTY.
    if (done) done(VARIANT{});
    return;
  }
  browser_->CallFunction(name, arguments, std::move(done));
}

void InjectScript(platform::WebView* browser, const std::string& attribute,
                  const std::string& value, const std::string& script,
                  std::function<void(int code)> done) {
  if (browser == nullptr) {
    if (done) done(injectcode::kNoBrowser);
    return;
  }
  browser->InjectScript(attribute, value, script, std::move(done));
}

void InjectHeadScript(platform::WebView* browser, const std::string& script,
                      std::function<void(int code)> done) {
  InjectScript(browser, "tag", "head", script, std::move(done));
}

bool SetBrowserEmulation(DWORD version) {
  // WriteRegDword reports success as 0.
  return WriteRegDword(version, HKEY_LOCAL_MACHINE, kEmulationKey, GetExeFileName()) == 0;
}
