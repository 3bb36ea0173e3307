/*
 * Tests the HTTP layer against a local scripted server: what goes out on the wire, the order of
 * observer callbacks, and how failures are sorted into steps and mapped to WinInet and kit error
 * numbers. It also covers the helpers for URL splitting, header checks, boundaries, content
 * sniffing and multipart bodies. PerformHttpRequest drives a Recorder through OnConnected,
 * OnHeaders and OnData, and consults ShouldStop so a caller can end a transfer early. Timeouts are
 * process-wide, so a test that changes them must restore the saved values.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>

#include "platform/http/http_errors.h"
#include "platform/http/http_transfer.h"
#include "platform/http/multipart_body.h"
#include "platform/http/url_parts.h"
#include "tests/support/fake_textbook_service.h"
#include "tests/support/http_environment.h"
#include "tests/support/sandbox.h"

// Registered during static initialisation, so the environment is set up before any test here runs;
// gtest takes ownership of the object.
static auto* const kHttp = testing::AddGlobalTestEnvironment(new testsupport::HttpEnvironment);

namespace {

using testsupport::FakeTextbookService;
using testsupport::ScriptedAnswer;

// Records which callbacks fire as letters and keeps the body and status. It can request a stop
// once a byte count is reached. Every callback returns true, so it never aborts a transfer by
// itself.
class Recorder : public platform::HttpObserver {
 public:
  bool OnConnected() override {
    events += "C";
    return true;
  }
  bool OnHeaders(const platform::HttpReplyHead& head) override {
    events += "H";
    status = head.status;
    return true;
  }
  bool OnData(const char* data, std::size_t size) override {
    body.append(data, size);
    return true;
  }
  // Zero means never stop. With 100, the stop is requested as soon as at least 100 body bytes have
  // arrived.
  bool ShouldStop() override { return stop_after_bytes > 0 && body.size() >= stop_after_bytes; }

  std::string events;
  std::string body;
  long status = 0;
  std::size_t stop_after_bytes = 0;
};

TEST(HttpCoreTest, SendsHttp11WithTheCallersHeadersAndNothingElse) {
  FakeTextbookService service;
  service.Script("/a", ScriptedAnswer::Text("hello"));
  platform::HttpRequestSpec request;
  request.method = "POST";
  request.url = service.Url("/a?x=1");
  request.user_agent = "Agent/1";
  request.headers = {{"X-One", "1"}};
  std::string body = "payload";
  request.body = body;
  Recorder recorder;
  platform::HttpOutcome outcome = platform::PerformHttpRequest(request, recorder);
  ASSERT_TRUE(outcome.ok()) << outcome.error_text;
  // OnData adds no letter, so "CH" means connected once and headers once, in that order.
  EXPECT_EQ(recorder.events, "CH");
  EXPECT_EQ(recorder.body, "hello");
  auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/a?x=1");
  EXPECT_EQ(r.version, "HTTP/1.1");
  EXPECT_EQ(r.body, "payload");
  EXPECT_EQ(r.Header("User-Agent"), "Agent/1");
  EXPECT_EQ(r.Header("X-One"), "1");
  // Expect and Accept-Encoding are headers that libcurl can add on its own; only the caller's
  // headers may be sent.
  EXPECT_FALSE(r.HasHeader("Expect"));
  EXPECT_FALSE(r.HasHeader("Accept-Encoding"));
}

TEST(HttpCoreTest, RawHeadersEndWithAnEmptyLine) {
  FakeTextbookService service;
  ScriptedAnswer answer = ScriptedAnswer::Text("x");
  answer.headers = {{"X-Test", "yes"}};
  service.Script("/h", answer);
  platform::HttpRequestSpec request;
  request.url = service.Url("/h");
  Recorder recorder;
  platform::HttpOutcome outcome = platform::PerformHttpRequest(request, recorder);
  ASSERT_TRUE(outcome.ok());
  // rfind starting at 0 is a prefix test: the raw head must begin with the status line.
  EXPECT_EQ(outcome.head.raw.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << outcome.head.raw;
  EXPECT_NE(outcome.head.raw.find("X-Test: yes\r\n"), std::string::npos);
  // The last four bytes must be the blank line that ends the head, so the raw text keeps it.
  EXPECT_EQ(outcome.head.raw.substr(outcome.head.raw.size() - 4), "\r\n\r\n");
  // A lookup by the lower-case name still finds X-Test, so Find compares names without regard to
  // case.
  EXPECT_EQ(outcome.head.Find("x-test").value_or(""), "yes");
  EXPECT_EQ(outcome.head.status_text, "OK");
}

TEST(HttpCoreTest, FailureStepsTellConnectSendAndReceiveApart) {
  FakeTextbookService service;
  ScriptedAnswer dropped = ScriptedAnswer::Binary(std::string(100000, 'x'));
  // The server sends 1000 of the 100000 bytes and then closes. The failure therefore falls after
  // the headers, in the receive step.
  dropped.drop_after = 1000;
  service.Script("/drop", dropped);
  // A local port expected to refuse connections, which gives a connect failure rather than a name
  // or URL failure.
  const int closed_port = testsupport::ClosedLocalPort();
  struct Case {
    std::string url;
    platform::HttpFailureStep step;
  };
  const std::array<Case, 3> cases{{
      {"http://127.0.0.1:" + std::to_string(closed_port) + "/", platform::HttpFailureStep::kConnect},
      {"ftp://127.0.0.1/x", platform::HttpFailureStep::kUrl},
      {service.Url("/drop"), platform::HttpFailureStep::kReceive},
  }};
  for (const Case& c : cases) {
    platform::HttpRequestSpec request;
    request.url = c.url;
    Recorder recorder;
    platform::HttpOutcome outcome = platform::PerformHttpRequest(request, recorder);
    EXPECT_EQ(outcome.failure, c.step) << c.url << ": " << outcome.error_text;
  }
}

TEST(HttpCoreTest, StopIsSeenWhileWaitingForASlowBody) {
  FakeTextbookService service;
  ScriptedAnswer slow = ScriptedAnswer::Binary(std::string(10000, 'x'));
  slow.slow_chunk = 100;
  // The pause after the first 100 bytes is a minute, far above the 20-second bound below. The test
  // can only pass if the stop request is noticed during the wait, not after the next chunk
  // arrives.
  slow.slow_pause = std::chrono::milliseconds(60000);
  service.Script("/slow", slow);
  platform::HttpRequestSpec request;
  request.url = service.Url("/slow");
  Recorder recorder;
  recorder.stop_after_bytes = 100;
  auto begin = std::chrono::steady_clock::now();
  platform::HttpOutcome outcome = platform::PerformHttpRequest(request, recorder);
  EXPECT_EQ(outcome.failure, platform::HttpFailureStep::kStopped);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
}

TEST(HttpCoreTest, AStalledBodyEndsThroughTheLowSpeedLimit) {
  FakeTextbookService service;
  ScriptedAnswer stalled = ScriptedAnswer::Binary(std::string(10000, 'x'));
  stalled.slow_chunk = 100;
  stalled.slow_pause = std::chrono::milliseconds(20000);
  service.Script("/stall", stalled);
  platform::HttpTimeouts saved = platform::GetHttpTimeouts();
  platform::HttpTimeouts quick = saved;
  // One second of low speed is far shorter than the 20-second pause, so the transfer should end
  // with a timeout while the body stalls.
  quick.low_speed_seconds = 1;
  platform::SetHttpTimeoutsForTest(quick);
  platform::HttpRequestSpec request;
  request.url = service.Url("/stall");
  Recorder recorder;
  platform::HttpOutcome outcome = platform::PerformHttpRequest(request, recorder);
  // Restored before any check, so a failing expectation cannot leave the short timeout in place
  // for later tests.
  platform::SetHttpTimeoutsForTest(saved);
  EXPECT_EQ(outcome.failure, platform::HttpFailureStep::kReceive);
  EXPECT_EQ(outcome.code, CURLE_OPERATION_TIMEDOUT);
  // The same outcome also converts to the WinInet timeout number.
  EXPECT_EQ(outcome.wininet_error(), platform::wininet::kTimeout);
}

TEST(HttpCoreTest, HeaderTextsWithLineBreaksAreNotSendable) {
  struct Case {
    std::string text;
    bool name_ok;
    bool value_ok;
  };
  // The embedded NUL needs the explicit length of 5, or the string would end at "nul". Line breaks
  // and NUL are refused in both names and values. An empty text and a space are refused only in
  // names.
  const std::array<Case, 5> cases{{
      {"X-Good", true, true},
      {"", false, true},
      {"A\r\nB: c", false, false},
      {"Bad Name", false, true},
      {std::string("nul\0x", 5), false, false},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(platform::IsSendableHeaderName(c.text), c.name_ok) << c.text;
    EXPECT_EQ(platform::IsSendableHeaderValue(c.text), c.value_ok) << c.text;
  }
}

TEST(UrlPartsTest, SplitsHttpAndHttpsUrls) {
  struct Case {
    const char* url;
    bool ok;
    int scheme;
    const char* host;
    int port;
    const char* path;
  };
  // With no port given, the port comes from the scheme, and a missing path becomes "/". Any scheme
  // other than http and https, or text that is not a URL, gives no value.
  static constexpr std::array<Case, 6> cases{{
      {"http://example.org/a/b?c=d", true, INTERNET_SCHEME_HTTP, "example.org", 80, "/a/b?c=d"},
      {"https://h:8443", true, INTERNET_SCHEME_HTTPS, "h", 8443, "/"},
      {"http://127.0.0.1:81/x", true, INTERNET_SCHEME_HTTP, "127.0.0.1", 81, "/x"},
      {"ftp://h/x", false, 0, "", 0, ""},
      {"not a url", false, 0, "", 0, ""},
      {"", false, 0, "", 0, ""},
  }};
  for (const Case& c : cases) {
    auto parts = platform::CrackHttpUrl(c.url);
    ASSERT_EQ(parts.has_value(), c.ok) << c.url;
    if (!parts) continue;
    EXPECT_EQ(parts->nScheme, c.scheme) << c.url;
    EXPECT_EQ(parts->host, c.host) << c.url;
    EXPECT_EQ(parts->port, c.port) << c.url;
    EXPECT_EQ(parts->path, c.path) << c.url;
  }
}

TEST(HttpErrorsTest, OneMappingForWinInetAndKitNumbers) {
  struct Case {
    CURLcode code;
    std::uint32_t wininet;
  };
  // Each listed libcurl code maps to one WinInet number, and CURLE_OK maps to 0.
  static constexpr std::array<Case, 5> cases{{
      {CURLE_OK, 0},
      {CURLE_OPERATION_TIMEDOUT, platform::wininet::kTimeout},
      {CURLE_COULDNT_CONNECT, platform::wininet::kCannotConnect},
      {CURLE_COULDNT_RESOLVE_HOST, platform::wininet::kNameNotResolved},
      {CURLE_PEER_FAILED_VERIFICATION, platform::wininet::kInvalidCa},
  }};
  for (const Case& c : cases) EXPECT_EQ(platform::WinInetErrorFromCurl(c.code), c.wininet) << c.code;
  // The kit number depends on the failure step and, for the send step, on the flag: true selects
  // the Ex variant.
  EXPECT_EQ(platform::KitErrorFromStep(platform::HttpFailureStep::kReceive, false), platform::kit::kReadFile);
  EXPECT_EQ(platform::KitErrorFromStep(platform::HttpFailureStep::kSend, false), platform::kit::kSendRequest);
  EXPECT_EQ(platform::KitErrorFromStep(platform::HttpFailureStep::kSend, true), platform::kit::kSendRequestEx);
}

TEST(MultipartBodyTest, BoundaryAndContentSniffing) {
  std::string a = platform::NewMultipartBoundary();
  std::string b = platform::NewMultipartBoundary();
  EXPECT_NE(a, b);
  // 10 + 32 + 1 is the ten-character prefix checked below, then 32 generated characters, then a
  // closing '-'.
  ASSERT_EQ(a.size(), 10u + 32u + 1u) << a;
  EXPECT_EQ(a.rfind("----KESTI-", 0), 0u);
  EXPECT_EQ(a.back(), '-');
  struct Case {
    std::string bytes;
    const char* type;
  };
  // The type is chosen from the leading bytes. Text with no known signature falls back to
  // application/octet-stream.
  const std::array<Case, 4> cases{{
      {"\x89PNG\r\n\x1a\nrest", "image/png"},
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"PK\x03\x04zip", "application/zip"},
      {"plain words", "application/octet-stream"},
  }};
  for (const Case& c : cases) EXPECT_EQ(platform::SniffContentType(c.bytes), c.type) << c.bytes;
}

// The body size is fixed when the file is added and the body finished. Overwriting the file with 5
// bytes afterwards must make Read return -1, rather than pad the data or end short without an
// error.
TEST(MultipartBodyTest, AFileThatShrinksAfterItWasMeasuredFailsTheRead) {
  testsupport::Sandbox box;
  std::string path = box.WriteFile("f.bin", std::string(1000, 'z'));
  platform::MultipartBody body("B");
  ASSERT_TRUE(body.AddFile("f", path));
  body.Finish();
  box.WriteFile("f.bin", "short");
  std::string buffer(body.Size(), '\0');
  std::int64_t total = 0;
  std::int64_t got = 0;
  while ((got = body.Read(buffer.data(), 64)) > 0) total += got;
  EXPECT_EQ(got, -1);
  EXPECT_LT(total, static_cast<std::int64_t>(body.Size()));
}

}  // namespace
