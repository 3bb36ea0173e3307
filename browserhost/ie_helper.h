#pragma once
// The browser helper of a browser dialog: navigation with a target frame,
// script put into a page, calls of page functions by name, and the event
// sink through which the browser's document events reach it. The class
// chain is CIE4Events (the sink), CIEHelper (the helper) and
// CIEHelper_IEWrap (the form the dialog holds). Calls into the page are
// asynchronous: their results arrive through the callbacks, and a call
// still running when its browser goes away never calls back.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/variant.h"

namespace platform {
class WebView;
}

using DWORD = std::uint32_t;

class CIE4Events {
 public:
  virtual ~CIE4Events() = default;

  virtual bool IsBusy() { return false; }
  virtual platform::WebView* GetBrowser() { return nullptr; }
  // done gets 0 and the cookie text, 1 without a browser, 2 without a
  // document or an answer.
  virtual void GetDocumentCookie(std::function<void(int code, const std::string& cookie)> done) {
    done(1, "");
  }
  virtual bool OnQuitHook() { return false; }
  // Nonzero stops the handling of the event.
  virtual bool OnBeforeDocumentComplete(const std::string& /*url*/) { return false; }
  virtual void OnAfterDocumentComplete(std::string& /*url*/) {}

  // Events of the browser this sink is connected to.
  void DocumentComplete(const std::string& url);
  void OnQuit() { OnQuitHook(); }

  DWORD AdviseCookie() const { return cookie_; }

 protected:
  DWORD cookie_ = 0;  // 0 while not connected
};

class CIEHelper : public CIE4Events {
 public:
  explicit CIEHelper(const char* name = "");
  ~CIEHelper() override;
  CIEHelper(const CIEHelper&) = delete;
  CIEHelper& operator=(const CIEHelper&) = delete;

  bool IsBusy() override;
  platform::WebView* GetBrowser() override { return browser_; }
  void GetDocumentCookie(std::function<void(int code, const std::string& cookie)> done) override;

  // Attaches to the browser (detaching a previous one first) and connects
  // the sink. The browser stays owned by its dialog.
  virtual void Attach(platform::WebView* browser);
  void Detach();

  // Navigates; a target frame "_blank" opens the URL in a new window.
  // Flags, post data and headers are not used.
  void Navigate(const std::string& url, long flags = 0, const std::string& targetFrame = "",
                const std::string& postData = "", const std::string& headers = "");
  // Calls the page function with the texts as arguments (first argument
  // first); done gets the result, VT_EMPTY when there is no such function.
  void CallFunction(std::function<void(const VARIANT&)> done, const std::string& name,
                    const std::vector<std::string>& arguments);

 private:
  platform::WebView* browser_ = nullptr;
};

class CIEHelper_IEWrap : public CIEHelper {
 public:
  using CIEHelper::CIEHelper;
};

// Codes of InjectScript.
namespace injectcode {
inline constexpr int kAdded = 0;
inline constexpr int kNoBrowser = 1;
inline constexpr int kNoDocument = 2;
inline constexpr int kNotHtml = 3;
inline constexpr int kNoElements = 4;
inline constexpr int kNoFrame = 7;
inline constexpr int kNoMatch = 9;
inline constexpr int kAddFailed = 10;
}  // namespace injectcode

// Puts a script element with the text into the first element whose
// attribute (tag, outerhtml, innerhtml, tooltip, title, outertext,
// innertext, id, class, name, href, doctitle) has the value, ignoring case,
// in the document or else in its first same-origin frame that has one.
void InjectScript(platform::WebView* browser, const std::string& attribute,
                  const std::string& value, const std::string& script,
                  std::function<void(int code)> done = {});
// InjectScript(browser, "tag", "head", script).
void InjectHeadScript(platform::WebView* browser, const std::string& script,
                      std::function<void(int code)> done = {});

// Writes the browser-emulation value for the reader's program file name
// under HKEY_LOCAL_MACHINE; true when the write succeeded.
bool SetBrowserEmulation(DWORD version);
