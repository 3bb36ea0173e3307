#pragma once
// An absolute http or https URL split into its parts (the stand-in for
// WinInet's URL_COMPONENTS).
#include <cstdint>
#include <optional>
#include <string>

inline constexpr int INTERNET_SCHEME_HTTP = 1;
inline constexpr int INTERNET_SCHEME_HTTPS = 2;

struct URL_COMPONENTS {
  int nScheme = 0;           // INTERNET_SCHEME_HTTP or INTERNET_SCHEME_HTTPS
  std::string scheme;        // "http" or "https"
  std::string host;          // without port
  std::uint16_t port = 0;    // explicit or the scheme's default
  std::string path;          // path with query, "/" at least
};

namespace platform {

// Splits an absolute http or https URL; nullopt for anything else.
std::optional<URL_COMPONENTS> CrackHttpUrl(const std::string& url);

}  // namespace platform
