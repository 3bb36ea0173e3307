#pragma once
// The synchronous call path of window.external. The script injected at
// document start into the program's own pages defines window.external as a
// Proxy whose members resolve their names once and whose calls are
// synchronous XMLHttpRequest POSTs of a JSON body to the private scheme;
// the scheme handler runs on the interface thread, checks the gate and
// answers every request on every path.
//
// Request bodies (UTF-8 JSON):
//   {"token": t, "op": "names", "name": n}               -> {"dispid": d}
//   {"token": t, "op": "invoke", "dispid": d, "flags": f,
//    "args": [tagged values in script order]}           -> {"hr": h, "result": tagged}
// A refused or malformed request gets status 403 or 400 and {"error": text}.
#include <string>

#include "platform/ui/gtk_compat.h"

namespace platform {

class WebView;

inline constexpr const char* kBridgeScheme = "bookshelf-bridge";

// The per-process random token that only the injected script holds.
const std::string& BridgeToken();
// The text of the injected script.
std::string BridgeScriptSource();

// Registers the scheme and the download signal on the default web context
// (once per process).
void EnsureBridgeRegistered();

// The WebView that shows in a native view; null for a view of another kind.
WebView* WebViewFromNative(WebKitWebView* view);

}  // namespace platform
