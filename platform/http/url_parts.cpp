/*
 * Parses a URL with libcurl's URL API and fills URL_COMPONENTS for http and https only, returning
 * nullopt on any parse failure, other scheme or empty host.
 */
#include "platform/http/url_parts.h"

#include <curl/curl.h>

#include <memory>

namespace platform {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlTextDeleter {
  void operator()(char* p) const { curl_free(p); }
};
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

// Copies one part into a std::string and frees libcurl's copy; nullopt when the part is absent or
// cannot be read.
std::optional<std::string> Part(CURLU* u, CURLUPart what, unsigned flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(u, what, &raw, flags) != CURLUE_OK || raw == nullptr) return std::nullopt;
  CurlText owned(raw);
  return std::string(owned.get());
}

}  // namespace

std::optional<URL_COMPONENTS> CrackHttpUrl(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  URL_COMPONENTS parts;
  auto scheme = Part(u.get(), CURLUPART_SCHEME);
  if (!scheme) return std::nullopt;
  if (*scheme == "http") {
    parts.nScheme = INTERNET_SCHEME_HTTP;
  } else if (*scheme == "https") {
    parts.nScheme = INTERNET_SCHEME_HTTPS;
  } else {
    return std::nullopt;
  }
  parts.scheme = *scheme;
  auto host = Part(u.get(), CURLUPART_HOST);
  if (!host || host->empty()) return std::nullopt;
  parts.host = *host;
  // CURLU_DEFAULT_PORT yields the scheme's default when the URL names no port, e.g. "443" for
  // https.
  auto port = Part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!port) return std::nullopt;
  parts.port = static_cast<std::uint16_t>(std::stoul(*port));
  parts.path = Part(u.get(), CURLUPART_PATH).value_or("/");
  // The query stays with the path, e.g. "/a?b=1"; a fragment is not included.
  if (auto query = Part(u.get(), CURLUPART_QUERY)) parts.path += "?" + *query;
  return parts;
}

}  // namespace platform
