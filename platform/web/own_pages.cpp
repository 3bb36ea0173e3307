/*
 * Decides whether a URL is one of the program's own pages and derives the origins that requests
 * carry. A file URL counts when its resolved path lies strictly below the resolved start folder.
 * Any other URL must match the configured server's scheme, host and port exactly, with the
 * scheme's default port filled in when none is given. Patterns turns the same settings into
 * coarser injection patterns. OriginFitsPage normalises both the Origin header and the page URL
 * through OriginOfUrl and compares the results.
 */
#include "platform/web/own_pages.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include <glib.h>

namespace platform {
namespace {

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
struct GUriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using GUriPtr = std::unique_ptr<GUri, GUriDeleter>;

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  // Resolves "..", symbolic links and repeated slashes; a path that does not exist or cannot be
  // resolved yields an empty string, which callers treat as a refusal.
  if (::realpath(path.c_str(), buffer) == nullptr) return {};
  return buffer;
}

int DefaultPort(const std::string& scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return -1;
}

GUriPtr Parse(const std::string& url) {
  return GUriPtr(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr));
}

bool IsFileInsideFolder(const std::string& url, const std::string& folder) {
  std::unique_ptr<char, GFreeDeleter> file(g_filename_from_uri(url.c_str(), nullptr, nullptr));
  if (!file || folder.empty()) return false;
  const std::string path = RealPath(file.get());
  const std::string root = RealPath(folder);
  if (path.empty() || root.empty()) return false;
  if (root == "/") return true;
  // The separator check keeps siblings out: with root /srv/app, the path /srv/application/x
  // matches the prefix but has 'l' after it and is refused. The root itself is refused because the
  // path must be longer than it.
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         path[root.size()] == '/';
}

}  // namespace

bool OwnPageRules::IsOwnPage(const std::string& url) const {
  GUriPtr uri = Parse(url);
  if (!uri) return false;
  const std::string scheme = Lower(g_uri_get_scheme(uri.get()));
  if (scheme == "file") {
    // g_filename_from_uri accepts only local file URLs (no host).
    return IsFileInsideFolder(url, folder);
  }
  if (serverHost.empty() || scheme != Lower(serverScheme)) return false;
  const char* host = g_uri_get_host(uri.get());
  if (host == nullptr || Lower(host) != Lower(serverHost)) return false;
  // A URL that carries user information is refused even when its host and port match.
  if (g_uri_get_user(uri.get()) != nullptr) return false;
  int port = g_uri_get_port(uri.get());
  if (port == -1) port = DefaultPort(scheme);
  return port == serverPort;
}

std::vector<std::string> OwnPageRules::Patterns() const {
  std::vector<std::string> patterns;
  const std::string root = RealPath(folder);
  if (!root.empty()) {
    std::unique_ptr<char, GFreeDeleter> uri(g_filename_to_uri(root.c_str(), nullptr, nullptr));
    if (uri) patterns.push_back(std::string(uri.get()) + "/*");
  }
  // The server pattern carries no port, so it can cover more URLs than IsOwnPage accepts.
  if (!serverHost.empty()) patterns.push_back(Lower(serverScheme) + "://" + serverHost + "/*");
  return patterns;
}

std::string OriginOfUrl(const std::string& url) {
  GUriPtr uri = Parse(url);
  if (!uri) return {};
  const std::string scheme = Lower(g_uri_get_scheme(uri.get()));
  if (scheme == "file") return "null";
  if (scheme != "http" && scheme != "https") return {};
  const char* host = g_uri_get_host(uri.get());
  if (host == nullptr) return {};
  int port = g_uri_get_port(uri.get());
  if (port == -1) port = DefaultPort(scheme);
  return scheme + "://" + Lower(host) + ":" + std::to_string(port);
}

bool OriginFitsPage(const std::string& origin, const std::string& pageUrl) {
  const std::string expected = OriginOfUrl(pageUrl);
  if (expected.empty()) return false;
  if (expected == "null") return origin == "null";
  return OriginOfUrl(origin) == expected;
}

}  // namespace platform
