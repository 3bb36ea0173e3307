// One-shot requests in the manner of WinInet: a request with an optional
// body whose reply comes back as text, and a body-less request whose reply
// goes into a file.
#include <fcntl.h>

#include <algorithm>
#include <cctype>

#include "foundation/http_requests.h"
#include "foundation/files.h"
#include "foundation/paths.h"
#include "foundation/text_conversions.h"
#include "platform/base/result_codes.h"
#include "platform/files/file_io.h"
#include "platform/http/http_transfer.h"
#include "platform/text/encoding.h"

#include <sys/stat.h>

namespace {

constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 5.0; Windows NT 5.0)";

bool IsToken(const std::string& verb) {
  if (verb.empty()) return false;
  for (char c : verb) {
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Adds the header lines of text, each replacing a header of the same name.
// Lines end at CR or LF, so no line can carry a second header; a line
// without a name is not a header and is left out.
void AddHeaderLines(platform::HttpHeaderList& headers, std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(begin, end - begin);
    begin = end + 1;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name(TrimBlanks(line.substr(0, colon)));
    std::string value(TrimBlanks(line.substr(colon + 1)));
    if (!platform::IsSendableHeaderName(name) || !platform::IsSendableHeaderValue(value)) continue;
    bool replaced = false;
    for (auto& [key, old] : headers) {
      if (SameName(key, name)) {
        old = value;
        replaced = true;
        break;
      }
    }
    if (!replaced) headers.emplace_back(name, value);
  }
}

platform::HttpRequestSpec BaseRequest(const std::string& verb, const std::string& url) {
  platform::HttpRequestSpec request;
  request.method = verb;
  request.url = url;
  request.user_agent = kUserAgent;
  request.use_system_proxy = false;
  request.headers = {{"Accept", "*/*"}, {"Content-Type", "text/plain;charset:utf-8"}};
  return request;
}

// The result for an outcome: 1008000 when no reply came, 1008000 + status
// for a status outside 200..299, 1008000 + WinInet error when the body
// broke off, else 0.
int ResultOf(const platform::HttpOutcome& outcome) {
  if (!outcome.headers_arrived) return rc::kNetworkBase;
  if (outcome.head.status / 100 != 2) return rc::kNetworkBase + static_cast<int>(outcome.head.status);
  if (!outcome.ok()) return rc::kNetworkBase + static_cast<int>(outcome.wininet_error());
  return rc::kSuccess;
}

// Collects a 2xx reply as NUL-terminated chunks; another reply is not read.
class TextReceiver : public platform::HttpObserver {
 public:
  bool OnHeaders(const platform::HttpReplyHead& head) override { return head.status / 100 == 2; }
  bool OnData(const char* data, std::size_t size) override {
    raw.append(data, std::find(data, data + size, '\0') - data);
    return true;
  }
  std::string raw;
};

class FileReceiver : public platform::HttpObserver {
 public:
  explicit FileReceiver(std::string path) : path_(std::move(path)) {}
  bool OnHeaders(const platform::HttpReplyHead& head) override {
    if (head.status / 100 != 2) return false;
    CreateParentDirectories(path_);
    file_ = platform::OpenFile(path_, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    fileFailed_ = !file_;
    return !fileFailed_;
  }
  bool OnData(const char* data, std::size_t size) override {
    if (!platform::WriteAll(file_.get(), data, size)) {
      fileFailed_ = true;
      return false;
    }
    return true;
  }
  bool fileFailed() const { return fileFailed_; }

 private:
  std::string path_;
  platform::UniqueFd file_;
  bool fileFailed_ = false;
};

}  // namespace

int HttpRequestText(std::string& reply, const std::string& verb, const std::string& url,
                    const void* body, std::uint32_t bodyLength, const std::string* extraHeaders) {
  reply.clear();
  if (!IsToken(verb)) return rc::kNetworkBase;
  platform::HttpRequestSpec request = BaseRequest(verb, url);
  if (body != nullptr) request.body = std::string_view(static_cast<const char*>(body), bodyLength);
  else if (verb == "POST") request.body = std::string_view();
  if (extraHeaders && extraHeaders->size() > 2) AddHeaderLines(request.headers, *extraHeaders);

  TextReceiver receiver;
  platform::HttpOutcome outcome = platform::PerformHttpRequest(request, receiver);
  int result = ResultOf(outcome);
  if (!Utf8ToAnsi(reply, receiver.raw.c_str())) reply.clear();
  return result;
}

int HttpRequestToFile(const std::string& verb, const std::string& url, const std::string& filePath) {
  if (!IsToken(verb)) return rc::kNetworkBase;
  platform::HttpRequestSpec request = BaseRequest(verb, url);
  if (verb == "POST") request.body = std::string_view();
  FileReceiver receiver(foundation::NormalizeSeparators(filePath));
  platform::HttpOutcome outcome = platform::PerformHttpRequest(request, receiver);
  if (receiver.fileFailed()) return rc::kNetworkBase;
  return ResultOf(outcome);
}
