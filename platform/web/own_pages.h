#pragma once
// Which pages are the program's own: files below the start page's folder
// (after percent-decoding, "..", and symbolic links are resolved) and pages
// of the configured application server (exact scheme, host and port).
#include <string>
#include <vector>

namespace platform {

struct OwnPageRules {
  std::string folder;               // absolute; the start page's folder
  std::string serverScheme = "http";
  std::string serverHost;           // empty: no application server
  int serverPort = 80;

  bool IsOwnPage(const std::string& url) const;
  // Injection patterns for these pages (scheme://host/path*).
  std::vector<std::string> Patterns() const;
};

// The Origin a request from a document at this URL carries: "null" for
// file URLs, scheme://host:port for http(s) with the default port filled
// in; empty when the URL has no origin of its own.
std::string OriginOfUrl(const std::string& url);
// True when the Origin header value (normalised the same way) is the
// origin of the page.
bool OriginFitsPage(const std::string& origin, const std::string& pageUrl);

}  // namespace platform
