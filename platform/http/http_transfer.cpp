/*
 * Runs one HTTP request to completion on the calling thread, using a libcurl easy handle driven by
 * a private multi handle. PerformHttpRequest builds a Transfer, whose Run sets up libcurl and
 * configures the handle. Run then alternates perform and a short poll, asking the observer between
 * rounds whether to stop. libcurl's header, body, read and pre-request callbacks come back into
 * the same Transfer. The Transfer collects the final reply's head, forwards headers and data to
 * the observer, and records how far the transfer got, which Classify turns into the outcome's
 * failure step.
 */
#include "platform/http/http_transfer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/http/http_global.h"

namespace platform {
namespace {

// Upper bound of each wait in Run's loop, so ShouldStop is asked roughly every 20 ms even while
// the network is quiet.
constexpr int kPollMs = 20;

// Guards g_timeouts, which every request reads through GetHttpTimeouts and SetHttpTimeoutsForTest
// may replace from another thread.
std::mutex g_timeouts_mutex;
HttpTimeouts g_timeouts;

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Used for header names; strings of different length never match.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Removes leading blanks and trailing blanks plus CR and LF, so a header line delivered with its
// CR LF comes out bare.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// State of one transfer, reached from libcurl's callbacks.
class Transfer {
 public:
  Transfer(const HttpRequestSpec& request, HttpObserver& observer)
      : request_(request), observer_(observer) {}

  HttpOutcome Run();

 private:
  static size_t OnHeaderLine(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static size_t OnReadBody(char* buffer, size_t size, size_t count, void* self);
  static int OnPrerequest(void* self, char*, char*, int, int);

  bool Configure(CURL* easy, curl_slist*& headers);
  size_t HeaderLine(std::string_view line);
  bool IsFollowedRedirect(long status) const;
  void Classify(CURLcode code);

  const HttpRequestSpec& request_;
  HttpObserver& observer_;
  HttpOutcome outcome_;
  HttpReplyHead pending_;  // headers of the reply being received
  // cancelled_ records an observer callback that returned false, stopped_ a true ShouldStop, and
  // source_failed_ a body source read failure; Classify checks stopped_ before cancelled_.
  bool cancelled_ = false;
  bool stopped_ = false;
  bool source_failed_ = false;
  // libcurl writes its detailed message here; Classify prefers it over the generic text for the
  // code.
  char error_buffer_[CURL_ERROR_SIZE] = {};
};

// FOLLOWLOCATION is on, so libcurl follows a 3xx carrying Location and that reply is not the final
// one; a 3xx without Location, such as a bare 304, is treated as final.
bool Transfer::IsFollowedRedirect(long status) const {
  return status >= 300 && status < 400 && pending_.Find("Location").has_value();
}

size_t Transfer::HeaderLine(std::string_view line) {
  // libcurl calls back once per header line, including the status line of every interim and
  // redirect reply, so each status line restarts pending_.
  if (line.rfind("HTTP/", 0) == 0) {
    // A new reply begins (after an interim or redirect reply).
    pending_ = HttpReplyHead{};
    std::string_view rest = Trim(line);
    // Example: "HTTP/1.1 200 OK" splits at the first space into "200 OK", giving status 200 and
    // status_text "OK"; "HTTP/2 204" has no second space, so status is 204 and status_text stays
    // empty.
    size_t first = rest.find(' ');
    if (first != std::string_view::npos) {
      std::string_view after = rest.substr(first + 1);
      size_t second = after.find(' ');
      pending_.status = std::atol(std::string(after.substr(0, second)).c_str());
      if (second != std::string_view::npos) pending_.status_text = std::string(after.substr(second + 1));
    }
    pending_.raw.append(Trim(line)).append("\r\n");
    return line.size();
  }
  std::string_view content = Trim(line);
  if (!content.empty()) {
    pending_.raw.append(content).append("\r\n");
    // A line without a colon is kept in raw but not added to fields.
    size_t colon = content.find(':');
    if (colon != std::string_view::npos) {
      pending_.fields.emplace_back(std::string(Trim(content.substr(0, colon))),
                                   std::string(Trim(content.substr(colon + 1))));
    }
    return line.size();
  }
  // The empty line that ends a reply's headers.
  pending_.raw.append("\r\n");
  // Headers of an interim (1xx) or followed redirect reply end here without reaching the observer;
  // the next status line replaces them.
  if (pending_.status < 200 || IsFollowedRedirect(pending_.status)) return line.size();
  outcome_.headers_arrived = true;
  // The head is copied into the outcome before the observer sees it, so a cancelled transfer still
  // reports the headers it got.
  outcome_.head = pending_;
  if (!observer_.OnHeaders(outcome_.head)) {
    cancelled_ = true;
    // Returning a count other than the line's length makes libcurl abort; Classify then reports
    // the transfer as cancelled.
    return 0;
  }
  return line.size();
}

size_t Transfer::OnHeaderLine(char* data, size_t size, size_t count, void* self) {
  return static_cast<Transfer*>(self)->HeaderLine(std::string_view(data, size * count));
}

size_t Transfer::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  size_t bytes = size * count;
  // Until the final head has been passed on, body bytes belong to an interim or redirect reply and
  // are consumed silently.
  if (!t->outcome_.headers_arrived) return bytes;  // body of an interim reply
  if (!t->observer_.OnData(data, bytes)) {
    t->cancelled_ = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return bytes;
}

size_t Transfer::OnReadBody(char* buffer, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  // A 0 from the source ends the upload; a negative count aborts the transfer and makes Classify
  // report a send failure.
  std::int64_t got = t->request_.body_source->Read(buffer, size * count);
  if (got < 0) {
    t->source_failed_ = true;
    return CURL_READFUNC_ABORT;
  }
  return static_cast<size_t>(got);
}

// libcurl calls this after connecting and just before sending the request, so connected marks the
// boundary Classify uses between connect and send failures.
int Transfer::OnPrerequest(void* self, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(self);
  t->outcome_.connected = true;
  if (!t->observer_.OnConnected()) {
    t->cancelled_ = true;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

bool Transfer::Configure(CURL* easy, curl_slist*& headers) {
  // Timeouts are read once per request, so a change through SetHttpTimeoutsForTest affects only
  // later requests.
  HttpTimeouts timeouts = GetHttpTimeouts();
  bool ok = true;
  // After the first failing option ok stays false, and the && skips every later curl_easy_setopt
  // call.
  auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK; };
  set(CURLOPT_URL, request_.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 5L);
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_CONNECTTIMEOUT_MS, timeouts.connect_ms);
  set(CURLOPT_LOW_SPEED_LIMIT, timeouts.low_speed_bytes_per_second);
  set(CURLOPT_LOW_SPEED_TIME, timeouts.low_speed_seconds);
  set(CURLOPT_ERRORBUFFER, error_buffer_);
  set(CURLOPT_HEADERFUNCTION, &Transfer::OnHeaderLine);
  set(CURLOPT_HEADERDATA, this);
  set(CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_PREREQFUNCTION, &Transfer::OnPrerequest);
  set(CURLOPT_PREREQDATA, this);
  // An empty proxy string makes libcurl connect directly, ignoring proxy environment variables.
  if (!request_.use_system_proxy) set(CURLOPT_PROXY, "");
  if (!request_.user_agent.empty()) set(CURLOPT_USERAGENT, request_.user_agent.c_str());
  if (request_.receive_buffer > 0) set(CURLOPT_BUFFERSIZE, static_cast<long>(request_.receive_buffer));

  const std::string& method = request_.method;
  // An in-memory body wins when both are set; libcurl does not copy POSTFIELDS, so the viewed
  // bytes must stay alive until Run returns.
  if (request_.body) {
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body->size()));
    set(CURLOPT_POSTFIELDS, request_.body->data());
  } else if (request_.body_source) {
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body_source->Size()));
    set(CURLOPT_READFUNCTION, &Transfer::OnReadBody);
    set(CURLOPT_READDATA, this);
  } else if (method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else {
    set(CURLOPT_HTTPGET, 1L);
  }
  // CUSTOMREQUEST is set only when the verb differs from what the options above imply. Example:
  // PUT with a body is sent as a POST body renamed PUT, and POST without a body is prepared as GET
  // and renamed POST.
  bool standard = (method == "GET" && !request_.body && !request_.body_source) ||
                  (method == "POST" && (request_.body || request_.body_source)) || method == "HEAD";
  if (!standard) set(CURLOPT_CUSTOMREQUEST, method.c_str());

  // Headers are appended in the given order; after a failed append the list built so far stays in
  // headers for the caller to free.
  for (const auto& [name, value] : request_.headers) {
    std::string line = name + ": " + value;
    curl_slist* grown = curl_slist_append(headers, line.c_str());
    if (!grown) return false;
    headers = grown;
  }
  // No "Expect: 100-continue" before a body.
  if (curl_slist* grown = curl_slist_append(headers, "Expect:")) headers = grown;
  else return false;
  set(CURLOPT_HTTPHEADER, headers);
  return ok;
}

void Transfer::Classify(CURLcode code) {
  outcome_.code = code;
  outcome_.error_text = error_buffer_[0] ? error_buffer_ : curl_easy_strerror(code);
  // A stop wins over a cancel, and both win over the end code, since a stop or a cancel also
  // produces an error code.
  if (stopped_) {
    outcome_.failure = HttpFailureStep::kStopped;
  } else if (cancelled_) {
    outcome_.failure = HttpFailureStep::kCancelled;
  } else if (code == CURLE_OK) {
    outcome_.failure = HttpFailureStep::kNone;
    outcome_.error_text.clear();
  } else if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) {
    outcome_.failure = HttpFailureStep::kUrl;
  } else if (outcome_.headers_arrived) {
    outcome_.failure = HttpFailureStep::kReceive;
  } else if (outcome_.connected || source_failed_) {
    outcome_.failure = HttpFailureStep::kSend;
  } else {
    outcome_.failure = HttpFailureStep::kConnect;
  }
}

HttpOutcome Transfer::Run() {
  // The global set-up is reached again here for callers that skipped it at start-up.
  if (!InitHttpGlobal()) {
    outcome_.failure = HttpFailureStep::kSetup;
    outcome_.code = CURLE_FAILED_INIT;
    outcome_.error_text = "the HTTP library could not be set up";
    return outcome_;
  }
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  curl_slist* raw_headers = nullptr;
  // Configure may fill raw_headers even when it fails, so the list goes to a unique_ptr before the
  // failure check.
  bool configured = easy && multi && Configure(easy.get(), raw_headers);
  std::unique_ptr<curl_slist, SlistDeleter> headers(raw_headers);
  if (!configured || curl_multi_add_handle(multi.get(), easy.get()) != CURLM_OK) {
    outcome_.failure = HttpFailureStep::kSetup;
    outcome_.code = CURLE_OUT_OF_MEMORY;
    outcome_.error_text = "the request could not be prepared";
    return outcome_;
  }

  CURLcode result = CURLE_OK;
  int running = 1;
  while (running > 0) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_OUT_OF_MEMORY;
      break;
    }
    // Once the transfer has finished, ShouldStop is no longer asked, so a finished transfer is
    // never reported as stopped.
    if (running == 0) break;
    if (observer_.ShouldStop()) {
      stopped_ = true;
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // Waits for socket activity or kPollMs; a failed poll is ignored and the loop simply performs
    // again.
    curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr);
  }
  // A stopped transfer keeps CURLE_ABORTED_BY_CALLBACK; otherwise the finished handle's own result
  // replaces the initial CURLE_OK.
  if (!stopped_) {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
      if (msg->msg == CURLMSG_DONE) result = msg->data.result;
    }
  }
  // The easy handle is detached before the unique_ptrs clean up the handles on return.
  curl_multi_remove_handle(multi.get(), easy.get());
  Classify(result);
  return outcome_;
}

}  // namespace

HttpTimeouts GetHttpTimeouts() {
  std::lock_guard lock(g_timeouts_mutex);
  return g_timeouts;
}

void SetHttpTimeoutsForTest(const HttpTimeouts& timeouts) {
  std::lock_guard lock(g_timeouts_mutex);
  g_timeouts = timeouts;
}

// A name must be non-empty visible ASCII without a colon: "X-Id" passes, while "X Id" or "X:Id"
// fails.
bool IsSendableHeaderName(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u > 32 && u < 127 && c != ':';
  });
}

bool IsSendableHeaderValue(std::string_view value) {
  // The explicit length 3 puts the NUL itself among the searched characters.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Returns the first match only; later headers of the same name are ignored.
std::optional<std::string> HttpReplyHead::Find(std::string_view name) const {
  for (const auto& [key, value] : fields) {
    if (EqualsIgnoreCase(key, name)) return value;
  }
  return std::nullopt;
}

HttpOutcome PerformHttpRequest(const HttpRequestSpec& request, HttpObserver& observer) {
  Transfer transfer(request, observer);
  return transfer.Run();
}

}  // namespace platform
