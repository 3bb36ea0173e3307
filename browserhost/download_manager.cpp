/*
 * Turns a download's URL and Content-Disposition header into a target path under the download
 * folder. CUrlParts::Crack splits the URL, and DownloadFileName chooses the name. It prefers the
 * URL's last segment when that contains a dot, then the header's filename (filename* over
 * filename), then the dotless URL segment, then "UNKNOWN". Every candidate passes through
 * PlainDownloadName first. CDownLoadManager::Download asks the host for a target and keeps its
 * answer, but builds the path from GetDownloadDir alone.
 */
#include "browserhost/download_manager.h"

#include <cctype>

#include "foundation/files.h"
#include "foundation/paths.h"

namespace {

// -1 marks a character that is not a hex digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(const std::string& text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' is decoded only when two hex digits follow it; "%4" at the end or "%zz" stays as
    // written.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // Example: "%41" gives 4*16+1 = 65, the letter 'A', and i skips both digits.
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    decoded += text[i];
  }
  return decoded;
}

std::string Lower(std::string text) {
  // The cast to unsigned char keeps bytes above 127 in the range std::tolower accepts.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  // Text made only of blanks trims to the empty string.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Reads one parameter value at pos: a quoted string (backslash escapes) or
// a token up to the next ';'.
std::string ReadParameterValue(const std::string& header, std::size_t& pos) {
  while (pos < header.size() && (header[pos] == ' ' || header[pos] == '\t')) ++pos;
  std::string value;
  if (pos < header.size() && header[pos] == '"') {
    for (++pos; pos < header.size() && header[pos] != '"'; ++pos) {
      // Inside quotes a backslash makes the next character literal, so \" does not end the value;
      // an unclosed quote runs to the end of the header.
      if (header[pos] == '\\' && pos + 1 < header.size()) ++pos;
      value += header[pos];
    }
    if (pos < header.size()) ++pos;
    return value;
  }
  while (pos < header.size() && header[pos] != ';') value += header[pos++];
  return Trim(value);
}

// filename*=charset'language'percent-encoded (RFC 5987); UTF-8 and ASCII
// only, anything else is not used.
std::string ExtendedValue(const std::string& value) {
  // Example: "UTF-8''a%20b.txt" has charset "UTF-8" and an empty language, and decodes to "a
  // b.txt"; a value with fewer than two quotes gives "".
  const auto first = value.find('\'');
  if (first == std::string::npos) return {};
  const auto second = value.find('\'', first + 1);
  if (second == std::string::npos) return {};
  const std::string charset = Lower(value.substr(0, first));
  if (charset != "utf-8" && charset != "us-ascii") return {};
  return PercentDecode(value.substr(second + 1));
}

}  // namespace

bool CUrlParts::Crack(const std::string& url) {
  *this = CUrlParts{};
  const auto schemeEnd = url.find("://");
  // "mailto:x" has no "://" and "://host" has an empty scheme; both fail.
  if (url.empty() || schemeEnd == std::string::npos || schemeEnd == 0) return false;
  scheme = Lower(url.substr(0, schemeEnd));
  std::size_t pos = schemeEnd + 3;
  const auto authorityEnd = url.find_first_of("/?#", pos);
  std::string authority = url.substr(pos, authorityEnd == std::string::npos ? std::string::npos
                                                                            : authorityEnd - pos);
  // The last '@' separates the user part from host and port.
  const auto at = authority.rfind('@');
  if (at != std::string::npos) {
    const std::string user = authority.substr(0, at);
    const auto colon = user.find(':');
    userName = PercentDecode(user.substr(0, colon));
    if (colon != std::string::npos) password = PercentDecode(user.substr(colon + 1));
    authority = authority.substr(at + 1);
  }
  const auto colon = authority.rfind(':');
  // A colon followed by ']' belongs to a bracketed IPv6 host, so "[::1]" gets no port while
  // "[::1]:8080" gets 8080; atoi gives 0 for "host:".
  if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
    port = std::atoi(authority.c_str() + colon + 1);
    authority = authority.substr(0, colon);
  } else {
    port = scheme == "https" ? 443 : (scheme == "http" ? 80 : 0);
  }
  host = authority;
  // A URL with no '/', '?' or '#' after the authority leaves path, fileName and extension empty.
  if (authorityEnd != std::string::npos) {
    const std::string rest = url.substr(authorityEnd);
    const auto extra = rest.find_first_of("?#");
    // The path is percent-decoded; the query and fragment are kept raw in extraInfo.
    path = PercentDecode(rest.substr(0, extra));
    if (extra != std::string::npos) extraInfo = rest.substr(extra);
  }
  const auto slash = path.rfind('/');
  fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = fileName.rfind('.');
  if (dot != std::string::npos) extension = fileName.substr(dot);
  return true;
}

std::string ContentDispositionFileName(const std::string& header) {
  std::string plain, extended;
  // The search starts at the first ';', skipping the disposition type such as "attachment".
  std::size_t pos = header.find(';');
  while (pos != std::string::npos && pos < header.size()) {
    ++pos;  // past ';'
    const auto equals = header.find('=', pos);
    if (equals == std::string::npos) break;
    const std::string name = Lower(Trim(header.substr(pos, equals - pos)));
    pos = equals + 1;
    const std::string value = ReadParameterValue(header, pos);
    // When a parameter repeats, the later one overwrites the earlier.
    if (name == "filename*") extended = ExtendedValue(value);
    else if (name == "filename") plain = value;
    pos = header.find(';', pos);
  }
  // An unsupported charset leaves extended empty, so the plain filename is used instead.
  return extended.empty() ? plain : extended;
}

std::string PlainDownloadName(const std::string& name) {
  std::string plain = name;
  // Example: "..\x/evil.exe" becomes "evil.exe"; since Crack has already decoded the path, an
  // encoded "%2F" is cut here as well.
  const auto separator = plain.find_last_of("/\\");
  if (separator != std::string::npos) plain = plain.substr(separator + 1);
  std::string cleaned;
  for (char c : plain) {
    if (c != '\0') cleaned += c;
  }
  cleaned = Trim(cleaned);
  // Returning "" for these makes the caller fall back to the next name source.
  if (cleaned == "." || cleaned == "..") return {};
  return cleaned;
}

std::string DownloadFileName(const std::string& url, const std::string& contentDisposition) {
  CUrlParts parts;
  std::string fromUrl;
  bool urlHasExtension = false;
  if (parts.Crack(url)) {
    fromUrl = PlainDownloadName(parts.fileName);
    // Any dot counts, so "v1.2" ends the search even without a real extension.
    urlHasExtension = !fromUrl.empty() && fromUrl.find('.') != std::string::npos;
  }
  if (urlHasExtension) return fromUrl;
  const std::string fromHeader = PlainDownloadName(ContentDispositionFileName(contentDisposition));
  if (!fromHeader.empty()) return fromHeader;
  return fromUrl.empty() ? "UNKNOWN" : fromUrl;
}

std::string CDownLoadManager::Download(const std::string& url,
                                       const std::string& contentDisposition) {
  // Cleared first, so a host that answers nothing does not leave the previous download's values.
  folderFromHost_.clear();
  nameFromHost_.clear();
  if (host_ != nullptr) host_->GetDownloadTarget(folderFromHost_, nameFromHost_);
  const std::string target = JoinPath(GetDownloadDir(), DownloadFileName(url, contentDisposition));
  // The empty result tells the caller that the folder could not be created.
  if (!CreateParentDirectories(target)) return {};
  return target;
}
