#pragma once
// A stand-in for the textbook service and the update server: an HTTP
// server on 127.0.0.1 with an ephemeral port that records every request and
// answers each path with a scripted answer, including answers that
// misbehave (ignored ranges, missing lengths, dropped connections, slow
// bodies, late headers). A path can also be answered by a function, so a
// sample service can compute its replies (a shelf, a package) from the same
// machinery.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

struct FormPart {
  std::string name;
  std::string filename;
  std::string content_type;
  std::string content;
};

struct RecordedRequest {
  std::string method;
  std::string target;   // path and query as sent
  std::string path;     // without the query
  std::string version;  // "HTTP/1.1"
  HeaderPairs headers;  // by name (case-insensitive order), values as sent
  std::string body;
  std::vector<FormPart> parts;  // a multipart/form-data body as parsed

  bool HasHeader(const std::string& name) const;
  // The first value of the header, "" when absent.
  std::string Header(const std::string& name) const;
  const FormPart* Part(const std::string& name) const;
};

struct ScriptedAnswer {
  enum class Ranges { kHonour, kIgnore };
  enum class Framing { kContentLength, kNoLength, kChunked };

  int status = 200;
  std::string body;
  std::string body_file;  // when set, the body is this file's content
  std::string content_type = "text/plain";
  HeaderPairs headers;     // further reply headers
  // kHonour: a "Range: bytes=N-" request of a 200 answer gets 206 with
  // Content-Range, or 416 when N is at or past the end.
  Ranges ranges = Ranges::kHonour;
  Framing framing = Framing::kContentLength;
  std::optional<std::size_t> drop_after;  // close the connection after this many body bytes
  std::chrono::milliseconds delay_before_headers{0};
  std::size_t slow_chunk = 0;             // slow body: this many bytes, then a pause
  std::chrono::milliseconds slow_pause{0};

  static ScriptedAnswer Text(std::string body, int status = 200);
  static ScriptedAnswer Binary(std::string body);
};

using AnswerFunction = std::function<ScriptedAnswer(const RecordedRequest&)>;

class FakeTextbookService {
 public:
  FakeTextbookService();
  FakeTextbookService(const FakeTextbookService&) = delete;
  FakeTextbookService& operator=(const FakeTextbookService&) = delete;
  ~FakeTextbookService();

  int port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string BaseUrl() const;
  // BaseUrl() followed by target (which begins with "/").
  std::string Url(const std::string& target) const;
  // "127.0.0.1:<port>", the server field of a server-list entry.
  std::string HostAndPort() const;

  // Answers of a path (without query): one answer for every request, or
  // answers in turn with the last repeated.
  void Script(const std::string& path, ScriptedAnswer answer);
  void ScriptSequence(const std::string& path, std::vector<ScriptedAnswer> answers);
  void Handle(const std::string& path, AnswerFunction answer);
  // Answers every path that has no script of its own (default: 404).
  void SetFallback(AnswerFunction answer);

  std::vector<RecordedRequest> Requests() const;
  std::vector<RecordedRequest> RequestsFor(const std::string& path) const;
  std::size_t CountFor(const std::string& path) const;
  void ClearRequests();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

// A port on 127.0.0.1 where nobody listens any more: connections to it are
// refused.
int ClosedLocalPort();

}  // namespace testsupport
