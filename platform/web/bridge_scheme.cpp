/*
 * Answers the bridge scheme's requests. Each POST body is read, parsed as JSON and checked against
 * the gate before the host's bridge object is asked to resolve a name or invoke a member. Every
 * path, including a thrown exception, ends in a Reply, which Finish turns into a JSON response
 * with CORS and no-store headers, so the page's synchronous request never stays open.
 * EnsureBridgeRegistered installs the handler, the CORS and secure flags and the download signal
 * on the default web context exactly once.
 */
#include <cjson/cJSON.h>

#include <memory>
#include <string>

#include "platform/com/dispatch_json.h"
#include "platform/text/encoding.h"
#include "platform/web/bridge_channel.h"
#include "platform/web/own_pages.h"
#include "platform/web/web_view.h"

namespace platform {
namespace {

// 16 MiB; ReadBody stops once the accumulated body grows past this, and the request is then
// answered with 400.
constexpr gsize kMaxRequestBody = 16 * 1024 * 1024;

struct Reply {
  guint status = 200;
  std::string body;
};

struct JsonDeleter {
  void operator()(cJSON* node) const { cJSON_Delete(node); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

// If printing fails, the body falls back to "{}", so the response is still valid JSON carrying the
// error status.
Reply Error(guint status, const std::string& reason) {
  JsonPtr node(cJSON_CreateObject());
  cJSON_AddStringToObject(node.get(), "error", reason.c_str());
  char* printed = cJSON_PrintUnformatted(node.get());
  Reply reply{status, printed ? printed : "{}"};
  cJSON_free(printed);
  return reply;
}

// Takes ownership of the node and frees it after printing.
Reply Json(cJSON* node) {
  JsonPtr owned(node);
  char* printed = cJSON_PrintUnformatted(owned.get());
  Reply reply{200, printed ? printed : "{}"};
  cJSON_free(printed);
  return reply;
}

// Reads the whole body; false when it is missing, unreadable or too big.
bool ReadBody(WebKitURISchemeRequest* request, std::string& body) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return false;
  bool ok = true;
  char buffer[16384];
  // g_input_stream_read_all fills the whole buffer unless the stream ends, so a short read marks
  // the end; a body that is an exact multiple of 16384 bytes needs one more read, which returns 0.
  for (;;) {
    gsize read = 0;
    if (!g_input_stream_read_all(stream, buffer, sizeof buffer, &read, nullptr, nullptr)) {
      ok = false;
      break;
    }
    body.append(buffer, read);
    if (body.size() > kMaxRequestBody) {
      ok = false;
      break;
    }
    if (read < sizeof buffer) break;
  }
  g_object_unref(stream);
  return ok;
}

// Strings of equal length are compared over their full length, OR-ing the byte differences, with
// no early exit at the first mismatch.
bool TokensEqual(const char* given, const std::string& expected) {
  if (given == nullptr) return false;
  const std::string candidate = given;
  if (candidate.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(candidate[i] ^ expected[i]);
  }
  return difference == 0;
}

Reply ResolveName(IDispatch& target, const cJSON* message) {
  const cJSON* name = cJSON_GetObjectItemCaseSensitive(message, "name");
  if (!cJSON_IsString(name)) return Error(400, "no name");
  std::u16string wide = Utf8ToUtf16(name->valuestring);
  // GetIDsOfNames takes an array of names, and the UTF-16 string must stay alive for the call.
  LPOLESTR names[1] = {wide.data()};
  DISPID dispid = DISPID_UNKNOWN;
  // A failed lookup still answers 200 with DISPID_UNKNOWN, so the script learns that the name is
  // unknown without an error status.
  if (FAILED(target.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid))) {
    dispid = DISPID_UNKNOWN;
  }
  cJSON* reply = cJSON_CreateObject();
  cJSON_AddNumberToObject(reply, "dispid", dispid);
  return Json(reply);
}

Reply InvokeMember(IDispatch& target, const cJSON* message) {
  const cJSON* dispid = cJSON_GetObjectItemCaseSensitive(message, "dispid");
  const cJSON* flags = cJSON_GetObjectItemCaseSensitive(message, "flags");
  const cJSON* args = cJSON_GetObjectItemCaseSensitive(message, "args");
  if (!cJSON_IsNumber(dispid) || !cJSON_IsNumber(flags) || !cJSON_IsArray(args)) {
    return Error(400, "malformed call");
  }
  // Only the method and property-get bits of the script's flags are kept; a request with neither,
  // such as a pure property put, is refused with 400.
  const int callFlags = flags->valueint & (DISPATCH_METHOD | DISPATCH_PROPERTYGET);
  if (callFlags == 0) return Error(400, "malformed call");
  DispatchArguments arguments;
  std::string error;
  if (!DispatchArgumentsFromJsonNode(args, arguments, error)) return Error(400, error);
  VARIANT result;
  EXCEPINFO exception;
  UINT argumentError = 0;
  // Invoke's HRESULT is not checked here: it goes back as hr, and result is converted either way.
  const HRESULT hr = target.Invoke(static_cast<DISPID>(dispid->valuedouble), IID_NULL,
                                   LOCALE_USER_DEFAULT, static_cast<WORD>(callFlags),
                                   arguments.Params(), &result, &exception, &argumentError);
  cJSON* reply = cJSON_CreateObject();
  cJSON_AddNumberToObject(reply, "hr", hr);
  cJSON_AddItemToObject(reply, "result", VariantToJsonNode(result));
  return Json(reply);
}

Reply Answer(WebKitURISchemeRequest* request, const std::string& origin) {
  WebKitWebView* native = webkit_uri_scheme_request_get_web_view(request);
  WebView* view = native ? WebViewFromNative(native) : nullptr;
  // Only views that belong to a WebView are served; any other view gets 403.
  if (view == nullptr) return Error(403, "no host");
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method == nullptr || std::string(method) != "POST") return Error(400, "not a call");
  std::string body;
  if (!ReadBody(request, body)) return Error(400, "no readable body");
  JsonPtr message(cJSON_ParseWithLength(body.data(), body.size()));
  if (!message || !cJSON_IsObject(message.get())) return Error(400, "malformed call");
  // The gate: the token of the injected script, an own page in the view,
  // and an Origin that belongs to that page.
  const cJSON* token = cJSON_GetObjectItemCaseSensitive(message.get(), "token");
  if (!TokensEqual(cJSON_GetStringValue(token), BridgeToken())) return Error(403, "refused");
  const char* page = webkit_web_view_get_uri(native);
  // The page URI is read from the view when the request arrives, so a view that has navigated to a
  // foreign page is refused even when it sends the right token.
  if (page == nullptr || !view->Host().IsOwnPage(page) || !OriginFitsPage(origin, page)) {
    return Error(403, "refused");
  }
  // A host without a bridge object is refused rather than answering every name as unknown.
  IDispatch* target = view->Host().BridgeObject();
  if (target == nullptr) return Error(403, "refused");
  const char* op = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(message.get(), "op"));
  const std::string operation = op ? op : "";
  if (operation == "names") return ResolveName(*target, message.get());
  if (operation == "invoke") return InvokeMember(*target, message.get());
  return Error(400, "unknown operation");
}

void Finish(WebKitURISchemeRequest* request, const Reply& reply, const std::string& origin) {
  GBytes* bytes = g_bytes_new(reply.body.data(), reply.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(reply.body.size()));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, reply.status,
                                        reply.status == 200 ? "OK" : "Refused");
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The request's own Origin is echoed, or "null" when it is absent, so the script can read the
  // reply under CORS; no-store keeps replies out of any cache.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                              origin.empty() ? "null" : origin.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void HandleBridgeRequest(WebKitURISchemeRequest* request, gpointer) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  const std::string originText = origin ? origin : "";
  Reply reply;
  try {
    reply = Answer(request, originText);
  } catch (...) {
    reply = Error(500, "internal error");
  }
  Finish(request, reply, originText);
}

}  // namespace

void RegisterDownloadSignal(WebKitWebContext* context);  // web_downloads.cpp

void EnsureBridgeRegistered() {
  // A function-local static initialised by a lambda runs the registration once, even when the
  // first calls are concurrent.
  static const bool registered = [] {
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, kBridgeScheme, HandleBridgeRequest, nullptr,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kBridgeScheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, kBridgeScheme);
    RegisterDownloadSignal(context);
    return true;
  }();
  (void)registered;
}

}  // namespace platform
