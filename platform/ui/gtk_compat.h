#pragma once
// Every GTK and WebKitGTK version check of the project lives here; the rest
// of the code uses the names below and never tests a version itself.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#if !GTK_CHECK_VERSION(3, 24, 0)
#error "GTK 3.24 or newer is required"
#endif

#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "WebKitGTK 2.40 or newer is required (request bodies of URI scheme requests, call_async_javascript_function)"
#endif

namespace platform::compat {

// Since 2.40 the destination of a download is a file path, no longer a URI.
inline void SetDownloadDestination(WebKitDownload* download, const char* path) {
  webkit_download_set_destination(download, path);
}

// Runs a function body in the page's main world with the arguments as values.
inline void CallPageFunction(WebKitWebView* view, const char* body, GVariant* arguments,
                             GCancellable* cancellable, GAsyncReadyCallback callback,
                             gpointer user_data) {
  webkit_web_view_call_async_javascript_function(view, body, -1, arguments, nullptr, nullptr,
                                                 cancellable, callback, user_data);
}

inline JSCValue* FinishPageFunction(WebKitWebView* view, GAsyncResult* result, GError** error) {
  return webkit_web_view_call_async_javascript_function_finish(view, result, error);
}

}  // namespace platform::compat
