// The HTTP client kit's two requests: a multipart form post and a GET into
// a file and/or a text.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include "foundation/http_requests.h"
#include "foundation/paths.h"
#include "platform/base/result_codes.h"
#include "platform/files/file_io.h"
#include "platform/http/http_transfer.h"
#include "platform/http/multipart_body.h"
#include "platform/sync/thread_random.h"
#include "platform/text/encoding.h"

namespace {

constexpr char kKitUserAgent[] = "Tarvo HTTP Client Class";
constexpr char kNoReplyText[] = "http出错";
constexpr std::size_t kGetReadSize = 307199;

// The headers the kit's no-cache request flags put on every request.
platform::HttpHeaderList KitBaseHeaders() {
  return {{"Pragma", "no-cache"}, {"Cache-Control", "no-cache"}};
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Adds a header, replacing one of the same name.
void PutHeader(platform::HttpHeaderList& headers, const std::string& name, const std::string& value) {
  for (auto& [key, old] : headers) {
    if (SameName(key, name)) {
      old = value;
      return;
    }
  }
  headers.emplace_back(name, value);
}

bool IsSuccessStatus(long status) { return status / 100 == 2; }

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string UpToFirstNul(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

// The post's reply text: converted from UTF-8 when the Content-Type names
// UTF-8 after its first character; a body that is not valid UTF-8 then
// gives the empty text.
std::string PostReplyText(const std::string& body, const std::string& contentType) {
  if (UpperCase(contentType).find("UTF-8", 1) == std::string::npos) return UpToFirstNul(body);
  if (!platform::IsValidUtf8(body)) return std::string();
  return UpToFirstNul(body);
}

class CollectBody : public platform::HttpObserver {
 public:
  bool OnData(const char* data, std::size_t size) override {
    body.append(data, size);
    return true;
  }
  std::string body;
};

}  // namespace

int HttpPostForm(std::string& reply, const std::map<std::string, std::string>& textFields,
                 const std::map<std::string, std::string>& fileFields, const std::string& host,
                 int port, const std::string& path, std::string& error,
                 const std::map<std::string, std::string>* extraHeaders) {
  auto noReply = [&error] {
    error = kNoReplyText;
    return rc::kNetworkBase;
  };
  platform::MultipartBody body(platform::NewMultipartBoundary());
  for (const auto& [name, value] : textFields) body.AddText(name, value);
  for (const auto& [name, file] : fileFields) {
    if (!body.AddFile(name, file)) return noReply();
  }
  body.Finish();

  platform::HttpRequestSpec request;
  request.method = "POST";
  request.url = port == 80 ? "http://" + host + path : "http://" + host + ":" + std::to_string(port) + path;
  request.user_agent = kKitUserAgent;
  request.use_system_proxy = true;
  request.body_source = &body;
  request.headers = KitBaseHeaders();
  PutHeader(request.headers, "Content-Type", body.ContentType());
  if (extraHeaders) {
    for (const auto& [name, value] : *extraHeaders) {
      // The kit refuses an empty name or value; a CR or LF would let the
      // text start a header of its own, so it is refused the same way.
      if (value.empty() || !platform::IsSendableHeaderName(name) || !platform::IsSendableHeaderValue(value))
        return noReply();
      PutHeader(request.headers, name, value);
    }
  }

  CollectBody collector;
  platform::HttpOutcome outcome = platform::PerformHttpRequest(request, collector);
  if (!outcome.headers_arrived) return noReply();
  if (!outcome.ok()) {
    error = outcome.error_text;
    return rc::kNetworkBase + platform::KitErrorFromStep(outcome.failure, true);
  }
  reply = PostReplyText(collector.body, outcome.head.Find("Content-Type").value_or(""));
  return IsSuccessStatus(outcome.head.status) ? rc::kSuccess
                                              : rc::kHttpStatusBase + static_cast<int>(outcome.head.status);
}

namespace {

// Receives a GET's body: into a temporary file beside the target (renamed
// over it for a 2xx reply), and into the reply text when the reply is text.
class GetToFileReceiver : public platform::HttpObserver {
 public:
  GetToFileReceiver(CEvent* stop, std::string* replyText, const std::string* filePath)
      : stop_(stop), replyText_(replyText), filePath_(filePath) {}
  ~GetToFileReceiver() override { Discard(); }

  bool ShouldStop() override { return !headersSeen_ && stop_ != nullptr && stop_->Wait(0); }

  bool OnHeaders(const platform::HttpReplyHead& head) override {
    headersSeen_ = true;
    std::string type = head.Find("Content-Type").value_or("");
    isText_ = type.size() >= 5 && SameName(type.substr(0, 5), "text/");
    if (filePath_ && IsSuccessStatus(head.status) && !OpenTemporary()) return false;
    return true;
  }

  bool OnData(const char* data, std::size_t size) override {
    // Delivered in pieces of at most the kit's read size.
    while (size > 0) {
      std::size_t piece = std::min(size, kGetReadSize);
      if (!TakeChunk(data, piece)) return false;
      data += piece;
      size -= piece;
    }
    return true;
  }

  // Renames the received body over the target; false when that fails.
  bool Commit() {
    if (!temp_) return true;
    temp_.reset();
    if (std::rename(tempPath_.c_str(), target_.c_str()) != 0) {
      fileResult_ = rc::kFileUnwritable;
      Discard();
      return false;
    }
    tempPath_.clear();
    return true;
  }

  void Discard() {
    temp_.reset();
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
  }

  bool isText() const { return isText_; }
  int fileResult() const { return fileResult_; }

 private:
  bool OpenTemporary() {
    target_ = foundation::NormalizeSeparators(*filePath_);
    // Only a regular file (or a new one) is replaced: never a folder or a
    // device that happens to have the name.
    if (platform::PathExists(target_) && !platform::IsRegularFile(target_)) {
      fileResult_ = rc::kDownloadFileUnopenable;
      return false;
    }
    const std::string& target = target_;
    std::size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 8; ++attempt) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "%08x", platform::ThreadRandom32());
      std::string candidate = folder + "/." + name + "." + suffix + ".part";
      temp_ = platform::OpenFile(candidate, O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (temp_) {
        tempPath_ = candidate;
        return true;
      }
      if (errno != EEXIST) break;
    }
    fileResult_ = rc::kDownloadFileUnopenable;
    return false;
  }

  bool TakeChunk(const char* data, std::size_t size) {
    if (temp_ && !platform::WriteAll(temp_.get(), data, size)) {
      fileResult_ = rc::kFileUnwritable;
      return false;
    }
    // As a NUL-terminated string: a NUL byte ends this chunk's text.
    if (replyText_ && isText_) replyText_->append(data, std::find(data, data + size, '\0') - data);
    return true;
  }

  CEvent* stop_;
  std::string* replyText_;
  const std::string* filePath_;
  bool headersSeen_ = false;
  bool isText_ = false;
  int fileResult_ = rc::kSuccess;
  platform::UniqueFd temp_;
  std::string target_;
  std::string tempPath_;
};

}  // namespace

int HttpGetToFile(CEvent* stop, int useUtf8, std::string* replyText, int* isText,
                  const std::string* filePath, std::string* error, const std::string& url) {
  // The kit's UTF-8 mode concerns request parameters; a GET of this kind
  // carries none, so the URL goes out unchanged.
  (void)useUtf8;
  platform::HttpRequestSpec request;
  request.url = url;
  request.user_agent = kKitUserAgent;
  request.use_system_proxy = true;
  request.headers = KitBaseHeaders();

  GetToFileReceiver receiver(stop, replyText, filePath);
  platform::HttpOutcome outcome = platform::PerformHttpRequest(request, receiver);
  if (outcome.failure == platform::HttpFailureStep::kStopped) return rc::kNoResponseBeforeStop;
  if (outcome.headers_arrived && isText) *isText = receiver.isText() ? 1 : 0;
  if (receiver.fileResult() != rc::kSuccess) {
    if (error) *error = "the file could not be written: " + *filePath;
    return receiver.fileResult();
  }
  if (!outcome.ok()) {
    if (error) *error = outcome.error_text;
    return rc::kNetworkBase + platform::KitErrorFromStep(outcome.failure, false);
  }
  if (!receiver.Commit()) {
    if (error) *error = "the file could not be written: " + *filePath;
    return receiver.fileResult();
  }
  if (!IsSuccessStatus(outcome.head.status)) {
    if (error) *error = outcome.head.status_text;
    return rc::kHttpStatusBase + static_cast<int>(outcome.head.status);
  }
  return rc::kSuccess;
}
