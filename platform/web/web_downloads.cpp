// Downloads of the views whose host accepts them: the host names the file,
// the engine writes it (replacing a file of that name), the host hears the
// end. Downloads of other views keep the engine's own handling.
#include <string>

#include "platform/web/bridge_channel.h"
#include "platform/web/web_view.h"

namespace platform {
namespace {

// Flag set on the download object when "failed" fires. "finished" also follows a failure, and this
// flag tells the two endings apart.
constexpr const char* kFailedKey = "bookshelf-download-failed";

// Null when the engine view has no WebView attached, including after the WebView's destructor has
// cleared its link.
WebView* OwnerOf(WebKitDownload* download) {
  WebKitWebView* native = webkit_download_get_web_view(download);
  return native ? WebViewFromNative(native) : nullptr;
}

gboolean OnDecideDestination(WebKitDownload* download, gchar*, gpointer) {
  WebView* view = OwnerOf(download);
  // A download whose view is gone is cancelled. Returning TRUE stops further handlers, so the
  // engine never picks a destination of its own.
  if (view == nullptr) {
    webkit_download_cancel(download);
    return TRUE;
  }
  std::string url, disposition;
  if (WebKitURIResponse* response = webkit_download_get_response(download)) {
    if (const char* uri = webkit_uri_response_get_uri(response)) url = uri;
    if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
      if (const char* value = soup_message_headers_get_one(headers, "Content-Disposition")) {
        disposition = value;
      }
    }
  }
  // The response's URL is preferred; the request's URL is the fallback when there is no response
  // or the response has no URL.
  if (url.empty()) {
    if (WebKitURIRequest* request = webkit_download_get_request(download)) {
      if (const char* uri = webkit_uri_request_get_uri(request)) url = uri;
    }
  }
  const std::string path = view->Host().ChooseDownloadTarget(url, disposition);
  if (path.empty()) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // An existing file at the chosen path is replaced instead of failing the download.
  webkit_download_set_allow_overwrite(download, TRUE);
  compat::SetDownloadDestination(download, path.c_str());
  return TRUE;
}

void OnDownloadFailed(WebKitDownload* download, GError*, gpointer) {
  g_object_set_data(G_OBJECT(download), kFailedKey, GINT_TO_POINTER(1));
}

void OnDownloadFinished(WebKitDownload* download, gpointer) {
  WebView* view = OwnerOf(download);
  if (view == nullptr) return;
  const bool failed = g_object_get_data(G_OBJECT(download), kFailedKey) != nullptr;
  const char* destination = webkit_download_get_destination(download);
  // The host hears the destination (empty if none was set) and whether any failure was seen.
  view->Host().OnDownloadFinished(destination ? destination : "", !failed);
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebView* view = OwnerOf(download);
  // Handlers are attached only to downloads of views whose host accepts them. They carry no data
  // pointer and look the view up again at each signal.
  if (view == nullptr || !view->Host().AcceptsDownloads()) return;
  g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(OnDownloadFailed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(OnDownloadFinished), nullptr);
}

}  // namespace

void RegisterDownloadSignal(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
}

}  // namespace platform
