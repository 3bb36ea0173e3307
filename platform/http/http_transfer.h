#pragma once
// The one libcurl core behind every HTTP request of the reader: the
// WinInet-style requests, the HTTP client kit's GET and multipart post, and
// the ranged download. Each caller gives its method, user agent and headers;
// the core speaks HTTP/1.1 without Accept-Encoding or "Expect: 100-continue",
// verifies TLS certificates, bounds the connect time, aborts a stalled
// transfer through a low-speed limit and polls the caller's stop signal
// while it waits for the network.
#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/http_errors.h"

namespace platform {

struct HttpTimeouts {
  long connect_ms = 30000;
  long low_speed_bytes_per_second = 1;
  long low_speed_seconds = 60;  // below the speed this long: the transfer ends
};

// The timeouts every request uses; tests shorten them for the process.
HttpTimeouts GetHttpTimeouts();
void SetHttpTimeoutsForTest(const HttpTimeouts& timeouts);

using HttpHeaderList = std::vector<std::pair<std::string, std::string>>;

// True when a header name or value can be sent as it stands: no CR, LF or
// NUL anywhere, and a name that is a non-empty token.
bool IsSendableHeaderName(std::string_view name);
bool IsSendableHeaderValue(std::string_view value);

// A request body produced while the request is sent.
class HttpBodySource {
 public:
  virtual ~HttpBodySource() = default;
  virtual std::uint64_t Size() const = 0;
  // Up to size bytes into buffer; the count, 0 at the end, -1 on failure.
  virtual std::int64_t Read(char* buffer, std::size_t size) = 0;
};

struct HttpRequestSpec {
  std::string method = "GET";
  std::string url;
  std::string user_agent;
  HttpHeaderList headers;  // sent in this order
  std::optional<std::string_view> body;  // in-memory body (may be empty)
  HttpBodySource* body_source = nullptr;  // streamed body, when no in-memory one
  bool use_system_proxy = false;  // the environment's proxy settings, else direct
  std::size_t receive_buffer = 0;  // bytes per delivery; 0 for libcurl's default
};

struct HttpReplyHead {
  long status = 0;
  std::string status_text;
  // The status line and every header line, each ended by CR LF, then an
  // empty line.
  std::string raw;
  HttpHeaderList fields;

  // The first header of that name (case-insensitive), if any.
  std::optional<std::string> Find(std::string_view name) const;
};

// What a caller sees of a running transfer; every call runs on the thread
// that called PerformHttpRequest. A false return ends the transfer as
// cancelled.
class HttpObserver {
 public:
  virtual ~HttpObserver() = default;
  // The connection stands; the request is about to go out.
  virtual bool OnConnected() { return true; }
  // The final reply's headers arrived (interim and followed redirect
  // replies are not shown).
  virtual bool OnHeaders(const HttpReplyHead&) { return true; }
  virtual bool OnData(const char*, std::size_t) { return true; }
  // Polled while the transfer waits; true ends it as stopped.
  virtual bool ShouldStop() { return false; }
};

struct HttpOutcome {
  HttpFailureStep failure = HttpFailureStep::kNone;
  CURLcode code = CURLE_OK;
  std::string error_text;
  bool connected = false;
  bool headers_arrived = false;
  HttpReplyHead head;

  bool ok() const { return failure == HttpFailureStep::kNone; }
  std::uint32_t wininet_error() const { return WinInetErrorFromCurl(code); }
};

HttpOutcome PerformHttpRequest(const HttpRequestSpec& request, HttpObserver& observer);

}  // namespace platform
