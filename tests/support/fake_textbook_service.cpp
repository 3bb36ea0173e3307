/*
 * Runs an HTTP server on a loopback port in its own thread and sends every GET, POST, PUT and
 * DELETE to Impl::Serve. Serve records the request, then picks an answer for its path: the next
 * scripted answer, a handler function, the fallback, or else a 404. It then streams the body from
 * memory or a file, with optional delays, a byte range, small paced pieces or an early drop. The
 * test thread sets scripts and reads the recorded requests under the same mutex that the server
 * thread uses.
 */
#include "tests/support/fake_textbook_service.h"

#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <stdexcept>
#include <thread>

namespace testsupport {
namespace {

// Compares header names without regard to ASCII case, as HTTP treats them.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The bytes of an answer's body, from memory or from a file.
class BodyBytes {
 public:
  // A file body's size comes from seeking to its end. The descriptor stays open for as long as the
  // object lives, because Read fetches pieces on demand with pread.
  explicit BodyBytes(const ScriptedAnswer& answer) : text_(answer.body) {
    if (!answer.body_file.empty()) {
      fd_ = ::open(answer.body_file.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ < 0) throw std::runtime_error("cannot open " + answer.body_file);
      size_ = static_cast<std::size_t>(::lseek(fd_, 0, SEEK_END));
    } else {
      size_ = text_.size();
    }
  }
  BodyBytes(const BodyBytes&) = delete;
  BodyBytes& operator=(const BodyBytes&) = delete;
  ~BodyBytes() {
    if (fd_ >= 0) ::close(fd_);
  }
  std::size_t size() const { return size_; }
  // Up to n bytes from pos.
  std::string Read(std::size_t pos, std::size_t n) const {
    // Clamps n to what is left after pos. Example: size 10, pos 8 and n 5 give 2 bytes, and any
    // pos at or past the size gives 0. A failed or short pread shrinks the result to the bytes it
    // got.
    n = std::min(n, size_ - std::min(pos, size_));
    if (fd_ < 0) return text_.substr(pos, n);
    std::string out(n, '\0');
    ssize_t got = ::pread(fd_, out.data(), n, static_cast<off_t>(pos));
    out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return out;
  }

 private:
  std::string text_;
  int fd_ = -1;
  std::size_t size_ = 0;
};

// The served count says which scripted answer the next request gets. A function, when set, takes
// precedence over the answers.
struct PathScript {
  std::vector<ScriptedAnswer> answers;
  AnswerFunction function;
  std::size_t served = 0;
};

// A single "bytes=first-" or "bytes=first-last" range.
struct ByteRange {
  std::size_t first = 0;
  std::optional<std::size_t> last;
};

// Only a single range is accepted. A suffix range such as bytes=-500 has its dash at 0 and is
// rejected, while a bare first- leaves last empty, which means up to the end.
std::optional<ByteRange> ParseRange(const std::string& header) {
  const std::string prefix = "bytes=";
  if (header.rfind(prefix, 0) != 0) return std::nullopt;
  std::string spec = header.substr(prefix.size());
  std::size_t dash = spec.find('-');
  if (dash == std::string::npos || dash == 0) return std::nullopt;
  ByteRange range;
  range.first = std::stoull(spec.substr(0, dash));
  if (dash + 1 < spec.size()) range.last = std::stoull(spec.substr(dash + 1));
  return range;
}

}  // namespace

struct FakeTextbookService::Impl {
  httplib::Server server;
  std::thread thread;
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  std::map<std::string, PathScript> scripts;
  AnswerFunction fallback;
  std::vector<RecordedRequest> requests;

  // Sleeps up to the duration; false when the service stops meanwhile.
  bool Pause(std::chrono::milliseconds duration) const {
    auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
      if (stopping) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !stopping;
  }

  // The lock covers only the append, so the header and part copies run without holding the mutex.
  RecordedRequest Record(const httplib::Request& req) {
    RecordedRequest r;
    r.method = req.method;
    r.target = req.target;
    r.path = req.path;
    r.version = req.version;
    for (const auto& [name, value] : req.headers) {
      // httplib adds these itself; they were not sent.
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
        continue;
      r.headers.emplace_back(name, value);
    }
    r.body = req.body;
    for (const auto& [name, file] : req.files) r.parts.push_back({file.name, file.filename, file.content_type, file.content});
    std::lock_guard lock(mutex);
    requests.push_back(r);
    return r;
  }

  // The function is called after the lock is released. A handler may therefore call back into the
  // service, for example Requests(), without deadlocking on the non-recursive mutex.
  ScriptedAnswer AnswerFor(const RecordedRequest& r) {
    AnswerFunction function;
    {
      std::lock_guard lock(mutex);
      auto it = scripts.find(r.path);
      if (it == scripts.end()) {
        function = fallback;
      } else if (it->second.function) {
        function = it->second.function;
      } else {
        PathScript& s = it->second;
        // Once the list is used up, the last answer repeats. With two answers, the requests get 0,
        // 1, 1, 1 and so on. ScriptSequence refuses an empty list, so size minus 1 cannot wrap.
        std::size_t index = std::min(s.served, s.answers.size() - 1);
        ++s.served;
        return s.answers[index];
      }
    }
    if (function) return function(r);
    return ScriptedAnswer::Text("not found", 404);
  }

  void Serve(const httplib::Request& req, httplib::Response& res) {
    // The answer decides about ranges, not the library.
    const_cast<httplib::Request&>(req).ranges.clear();
    RecordedRequest recorded = Record(req);
    ScriptedAnswer answer = AnswerFor(recorded);
    // If the service stops during the delay, the handler returns at once without a body.
    if (!Pause(answer.delay_before_headers)) return;
    // Shared ownership keeps the body, and its open file, alive inside the content provider after
    // Serve returns.
    auto body = std::make_shared<BodyBytes>(answer);
    std::size_t begin = 0;
    std::size_t end = body->size();
    res.status = answer.status;
    for (const auto& [name, value] : answer.headers) res.set_header(name, value);

    std::optional<ByteRange> range;
    // Ranges apply only when the answer asks for them, has status 200 and the request sent Range.
    // Example: a body of 1000 bytes and bytes=100-199 give begin 100, end 200, Content-Range bytes
    // 100-199/1000 and 100 bytes. With bytes=900-5000, end stays 1000.
    if (answer.ranges == ScriptedAnswer::Ranges::kHonour && answer.status == 200 && recorded.HasHeader("Range"))
      range = ParseRange(recorded.Header("Range"));
    if (range) {
      // A start at or past the body size answers 416 with the total size and no body.
      if (range->first >= body->size()) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(body->size()));
        return;
      }
      begin = range->first;
      if (range->last && *range->last + 1 < end) end = *range->last + 1;
      res.status = 206;
      res.set_header("Content-Range", "bytes " + std::to_string(begin) + "-" + std::to_string(end - 1) + "/" +
                                          std::to_string(body->size()));
    }
    std::size_t length = end - begin;
    // Pieces default to 256 KiB when the answer sets no slow_chunk.
    std::size_t step = answer.slow_chunk > 0 ? answer.slow_chunk : 256 * 1024;
    auto drop_after = answer.drop_after;
    auto pause = answer.slow_pause;
    // Writes the piece at offset; false ends the reply (and the connection).
    auto write_piece = [this, body, begin, length, step, drop_after, pause](std::size_t offset,
                                                                          httplib::DataSink& sink) {
      if (offset >= length) return false;
      std::size_t n = std::min(step, length - offset);
      // drop_after counts from the start of the sent range. Example: with drop_after 300 and
      // pieces of 256, the replies carry 256 and then 44 bytes, and the call at offset 300 returns
      // false and cuts the connection.
      if (drop_after) {
        if (offset >= *drop_after) return false;
        n = std::min(n, *drop_after - offset);
      }
      // The pause comes between pieces, never before the first, so headers and the first piece go
      // out together.
      if (offset > 0 && pause.count() > 0 && !Pause(pause)) return false;
      if (!sink.is_writable()) return false;
      std::string bytes = body->Read(begin + offset, n);
      return sink.write(bytes.data(), bytes.size());
    };
    switch (answer.framing) {
      case ScriptedAnswer::Framing::kContentLength:
        res.set_content_provider(length, answer.content_type,
                                 [write_piece](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                   return write_piece(offset, sink);
                                 });
        break;
      case ScriptedAnswer::Framing::kNoLength:
      case ScriptedAnswer::Framing::kChunked: {
        // The reply ends cleanly with done() only at the end of the body when no drop point has
        // been reached. When drop_after equals the length, the call at that offset goes to
        // write_piece instead and drops the connection.
        auto provider = [write_piece, length, drop_after](std::size_t offset, httplib::DataSink& sink) {
          if (offset >= length && !(drop_after && offset >= *drop_after)) {
            sink.done();
            return true;
          }
          return write_piece(offset, sink);
        };
        if (answer.framing == ScriptedAnswer::Framing::kChunked)
          res.set_chunked_content_provider(answer.content_type, provider);
        else
          res.set_content_provider(answer.content_type, provider);
        break;
      }
    }
  }
};

bool RecordedRequest::HasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return SameName(h.first, name); });
}

std::string RecordedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (SameName(key, name)) return value;
  }
  return std::string();
}

const FormPart* RecordedRequest::Part(const std::string& name) const {
  for (const FormPart& p : parts) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

ScriptedAnswer ScriptedAnswer::Text(std::string body, int status) {
  ScriptedAnswer a;
  a.status = status;
  a.body = std::move(body);
  return a;
}

ScriptedAnswer ScriptedAnswer::Binary(std::string body) {
  ScriptedAnswer a;
  a.body = std::move(body);
  a.content_type = "application/octet-stream";
  return a;
}

FakeTextbookService::FakeTextbookService() : impl_(std::make_unique<Impl>()) {
  Impl* impl = impl_.get();
  auto handler = [impl](const httplib::Request& req, httplib::Response& res) { impl->Serve(req, res); };
  impl->server.Get(".*", handler);
  impl->server.Post(".*", handler);
  impl->server.Put(".*", handler);
  impl->server.Delete(".*", handler);
  // A one-second keep-alive timeout keeps idle connections from holding the server thread long at
  // shutdown.
  impl->server.set_keep_alive_timeout(1);
  // Port 0 or less means the bind failed, which the constructor turns into an exception.
  port_ = impl->server.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the fake service could not bind a port");
  impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
  // stop() only works once the server runs, so wait for that.
  while (!impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stopping is set before stop() so that handlers sleeping in Pause give up within about 5 ms and
// the join cannot hang on them.
FakeTextbookService::~FakeTextbookService() {
  impl_->stopping = true;
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeTextbookService::BaseUrl() const { return "http://" + HostAndPort(); }
std::string FakeTextbookService::Url(const std::string& target) const { return BaseUrl() + target; }
std::string FakeTextbookService::HostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }

void FakeTextbookService::Script(const std::string& path, ScriptedAnswer answer) {
  ScriptSequence(path, {std::move(answer)});
}

void FakeTextbookService::ScriptSequence(const std::string& path, std::vector<ScriptedAnswer> answers) {
  if (answers.empty()) throw std::invalid_argument("no answers for " + path);
  std::lock_guard lock(impl_->mutex);
  // Scripts are keyed by the request path without its query. Re-scripting a path replaces any
  // handler and restarts the count at the first answer.
  impl_->scripts[path] = PathScript{std::move(answers), nullptr, 0};
}

// Replaces any scripted answers for the path. The function runs on the server thread for each
// request.
void FakeTextbookService::Handle(const std::string& path, AnswerFunction answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->scripts[path] = PathScript{{}, std::move(answer), 0};
}

void FakeTextbookService::SetFallback(AnswerFunction answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->fallback = std::move(answer);
}

// Returns a copy, so callers can inspect it while the server keeps recording.
std::vector<RecordedRequest> FakeTextbookService::Requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::vector<RecordedRequest> FakeTextbookService::RequestsFor(const std::string& path) const {
  std::vector<RecordedRequest> out;
  for (const RecordedRequest& r : Requests()) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

std::size_t FakeTextbookService::CountFor(const std::string& path) const { return RequestsFor(path).size(); }

void FakeTextbookService::ClearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
}

// The service is destroyed before the port is returned, so by the time the caller gets the port
// this service no longer listens on it.
int ClosedLocalPort() {
  FakeTextbookService gone;
  return gone.port();
}

}  // namespace testsupport
