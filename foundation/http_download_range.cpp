// A resumable download: the rest of a resource, from a byte offset on, is
// asked for with a Range header and written into the file at that offset,
// with the progress reported to a callback at seven stages.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <thread>

#include "foundation/http_requests.h"
#include "foundation/files.h"
#include "foundation/paths.h"
#include "platform/base/result_codes.h"
#include "platform/files/file_io.h"
#include "platform/http/http_transfer.h"

#include <sys/syscall.h>

namespace {

constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 5.0; Windows NT 5.0)";
constexpr std::size_t kReadSize = 102400;

std::uint32_t CurrentThreadId() { return static_cast<std::uint32_t>(::syscall(SYS_gettid)); }


// The number after the last "/" of a Content-Range value, when there is one.
std::optional<std::uint64_t> TotalFromContentRange(const std::string& value) {
  std::size_t slash = value.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return std::strtoull(value.c_str() + slash + 1, nullptr, 10);
}

// The first byte of a "bytes a-b/total" value, when it can be read.
std::optional<std::uint64_t> FirstByteOfContentRange(const std::string& value) {
  std::size_t digits = value.find_first_of("0123456789");
  if (digits == std::string::npos) return std::nullopt;
  char* end = nullptr;
  std::uint64_t first = std::strtoull(value.c_str() + digits, &end, 10);
  if (end == nullptr || *end != '-') return std::nullopt;
  return first;
}

class RangedDownload : public platform::HttpObserver {
 public:
  RangedDownload(DownloadInfo& info, DownloadProgressProc callback, CEvent* stop)
      : info_(info), callback_(callback), stop_(stop) {}

  // Calls the callback at a stage; false when it asks to cancel.
  bool Report(std::int32_t stage) {
    info_.stage = stage;
    if (callback_ && callback_(&info_) != 0) {
      result_ = rc::kDownloadCancelled;
      return false;
    }
    return true;
  }

  bool OpenFile(const std::string& path) {
    file_ = platform::OpenFile(path, O_WRONLY | O_CREAT, 0644);
    return file_.valid();
  }

  bool OnConnected() override { return Report(kDownloadConnected); }

  bool OnHeaders(const platform::HttpReplyHead& head) override {
    info_.rawHeaders = head.raw.c_str();
    bool go_on = Report(kDownloadRequestSent);
    info_.rawHeaders = nullptr;
    if (!go_on) return false;
    return TakeSizes(head);
  }

  bool OnData(const char* data, std::size_t size) override {
    if (StopSet()) {
      result_ = rc::kDownloadStopped;
      return false;
    }
    if (!platform::WriteAll(file_.get(), data, size)) {
      result_ = rc::kFileUnwritable;
      return false;
    }
    info_.received += size;
    return Report(kDownloadChunkWritten);
  }

  // The stop event counts once the sizes are known, also between reads.
  bool ShouldStop() override {
    if (!sizesKnown_ || !StopSet()) return false;
    result_ = rc::kDownloadStopped;
    return true;
  }

  // The result once the transfer is over.
  int Finish(const platform::HttpOutcome& outcome) {
    if (result_ != rc::kSuccess) return result_;
    switch (outcome.failure) {
      case platform::HttpFailureStep::kNone:
        // A reply that had no body still has to pass the stop check that
        // precedes the first read.
        if (sizesKnown_ && StopSet()) return rc::kDownloadStopped;
        return rc::kSuccess;
      case platform::HttpFailureStep::kUrl:
      case platform::HttpFailureStep::kConnect: return rc::kConnectFailed;
      case platform::HttpFailureStep::kSetup:
      case platform::HttpFailureStep::kSend: return rc::kRequestNotSent;
      case platform::HttpFailureStep::kReceive:
        return rc::kNetworkBase + static_cast<int>(outcome.wininet_error());
      case platform::HttpFailureStep::kCancelled:
      case platform::HttpFailureStep::kStopped: return rc::kDownloadStopped;
    }
    return rc::kNetworkBase;
  }

 private:
  bool StopSet() { return stop_ != nullptr && stop_->Wait(0); }

  bool Fail(int result) {
    result_ = result;
    return false;
  }

  bool TakeSizes(const platform::HttpReplyHead& head) {
    if (head.status / 100 != 2) return Fail(rc::kNetworkBase + static_cast<int>(head.status));
    std::optional<std::string> range = head.Find("Content-Range");
    std::optional<std::uint64_t> total = range ? TotalFromContentRange(*range) : std::nullopt;
    if (total) {
      // A served range must begin where the file ends.
      if (FirstByteOfContentRange(*range) != info_.startOffset) return Fail(rc::kRefused);
      info_.totalSize = *total;
      info_.rangeSeen = 1;
    }
    std::optional<std::string> length = head.Find("Content-Length");
    if (!length) return Fail(rc::kNetworkBase + static_cast<int>(platform::wininet::kHttpHeaderNotFound));
    std::uint64_t content_length = std::strtoull(length->c_str(), nullptr, 10);
    info_.contentLength = content_length;
    if (!info_.rangeSeen) {
      info_.startOffset = 0;
      info_.totalSize = content_length;
    }
    if (!Report(kDownloadSizesKnown)) return false;
    sizesKnown_ = true;
    // Without a range the whole resource arrives: an older, longer file
    // must not keep bytes beyond it.
    if (!info_.rangeSeen && ::ftruncate(file_.get(), 0) != 0) return Fail(rc::kFileUnwritable);
    if (::lseek(file_.get(), static_cast<off_t>(info_.startOffset), SEEK_SET) !=
        static_cast<off_t>(info_.startOffset))
      return Fail(rc::kSeekFailed);
    return true;
  }

  DownloadInfo& info_;
  DownloadProgressProc callback_;
  CEvent* stop_;
  platform::UniqueFd file_;
  bool sizesKnown_ = false;
  int result_ = rc::kSuccess;
};

}  // namespace

int HttpDownloadRange(const std::string& filePath, const std::string& url, std::uint64_t startOffset,
                      CEvent* stop, const std::string* tag, DownloadProgressProc callback,
                      std::uintptr_t userData) {
  DownloadInfo info{};
  info.tag = tag ? tag->c_str() : "";
  info.url = url.c_str();
  info.url2 = url.c_str();
  info.userData = userData;
  info.threadId = CurrentThreadId();
  info.startOffset = startOffset;
  std::optional<URL_COMPONENTS> parts = platform::CrackHttpUrl(url);
  URL_COMPONENTS empty_parts;
  info.urlComponents = parts ? &*parts : &empty_parts;

  RangedDownload download(info, callback, stop);
  std::string path = foundation::NormalizeSeparators(filePath);
  auto finish = [&](int result) {
    info.result = result;
    info.stage = kDownloadFinished;
    if (callback) callback(&info);
    return result;
  };

  CreateParentDirectories(path);
  if (!download.Report(kDownloadBufferReady)) return finish(rc::kDownloadCancelled);
  if (!download.OpenFile(path)) return finish(rc::kDownloadFileUnopenable);
  if (!download.Report(kDownloadInternetOpen)) return finish(rc::kDownloadCancelled);
  if (!parts) return finish(rc::kConnectFailed);

  platform::HttpRequestSpec request;
  request.url = url;
  request.user_agent = kUserAgent;
  request.receive_buffer = kReadSize;
  request.headers = {{"Accept", "*/*"},
                     {"Pragma", "no-cache"},
                     {"Cache-Control", "no-cache"},
                     {"Range", "bytes=" + std::to_string(startOffset) + "-"}};
  platform::HttpOutcome outcome = platform::PerformHttpRequest(request, download);
  return finish(download.Finish(outcome));
}
