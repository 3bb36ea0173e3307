/*
 * Checks HttpRequestText and HttpRequestToFile against a local FakeTextbookService, which replays
 * scripted answers and records every request it receives. The first test looks at what goes on the
 * wire for each verb, body and extra-header form. The second maps answers and connection failures
 * to result codes and reply text. The last two cover TLS against a plain server and when a
 * download replaces a file. Each TEST builds its own service, so the recorded requests belong to
 * that test alone.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "foundation/http_requests.h"
#include "platform/base/result_codes.h"
#include "platform/files/file_io.h"
#include "platform/http/http_errors.h"
#include "tests/support/fake_textbook_service.h"
#include "tests/support/http_environment.h"
#include "tests/support/sandbox.h"

// Registered during static initialisation, so gtest sets up the HttpEnvironment before any test
// here runs and tears it down after the last one.
static auto* const kHttp = testing::AddGlobalTestEnvironment(new testsupport::HttpEnvironment);

namespace {

using testsupport::FakeTextbookService;
using testsupport::ScriptedAnswer;

// Every request is expected to carry this User-Agent whatever the caller passes, and
// HttpRequestToFile sends it too.
constexpr char kAgent[] = "Mozilla/4.0 (compatible; MSIE 5.0; Windows NT 5.0)";

TEST(HttpRequestTextTest, RequestLineAndHeadersOfEachForm) {
  FakeTextbookService service;
  service.Script("/shelf", ScriptedAnswer::Text("{}"));
  struct Case {
    const char* name;
    const char* verb;
    std::string body;
    bool with_body;
    std::string extra;
    const char* content_type;
    const char* authorization;
  };
  // Each case pairs the extra header text with the Content-Type and Authorization the service
  // should see. With no Content-Type supplied, text/plain;charset:utf-8 is expected, and a missing
  // Authorization reads back as empty.
  const std::array<Case, 4> cases{{
      {"post with json headers", "POST", "{\"a\":1}", true,
       "Content-Type: application/json;charset:utf-8\r\nAuthorization: Basic abc\r\n",
       "application/json;charset:utf-8", "Basic abc"},
      {"get without extras", "GET", "", false, "", "text/plain;charset:utf-8", ""},
      {"lone CR LF is not added", "GET", "", false, "\r\n", "text/plain;charset:utf-8", ""},
      {"injected line stays one header", "GET", "", false, "X-A: 1\rInjected: 2\r\n",
       "text/plain;charset:utf-8", ""},
  }};
  for (const Case& c : cases) {
    // The service keeps requests from earlier cases, so clearing it first makes at(0) the request
    // of this case.
    service.ClearRequests();
    std::string reply;
    // An empty extra is passed as nullptr, which the call must treat as no extra headers.
    const std::string* extra = c.extra.empty() ? nullptr : &c.extra;
    // The size is passed even when the pointer is nullptr; in every case that sends no body, the
    // body is empty and the size is 0.
    int result = HttpRequestText(reply, c.verb, service.Url("/shelf?1700000000"),
                                 c.with_body ? c.body.data() : nullptr,
                                 static_cast<std::uint32_t>(c.body.size()), extra);
    ASSERT_EQ(result, 0) << c.name;
    EXPECT_EQ(reply, "{}") << c.name;
    auto r = service.Requests().at(0);
    EXPECT_EQ(r.method, c.verb) << c.name;
    EXPECT_EQ(r.target, "/shelf?1700000000") << c.name;
    EXPECT_EQ(r.version, "HTTP/1.1") << c.name;
    EXPECT_EQ(r.body, c.body) << c.name;
    EXPECT_EQ(r.Header("User-Agent"), kAgent) << c.name;
    EXPECT_EQ(r.Header("Accept"), "*/*") << c.name;
    EXPECT_EQ(r.Header("Content-Type"), c.content_type) << c.name;
    EXPECT_EQ(r.Header("Authorization"), c.authorization) << c.name;
    EXPECT_FALSE(r.HasHeader("Pragma")) << c.name;
    EXPECT_FALSE(r.HasHeader("Expect")) << c.name;
  }
  // The CR inside the extra text ended a line: both halves became headers
  // of their own rather than one header carrying a line break.
  service.ClearRequests();
  std::string reply;
  std::string extra = "X-A: 1\rInjected: 2\r\n";
  ASSERT_EQ(HttpRequestText(reply, "GET", service.Url("/shelf"), nullptr, 0, &extra), 0);
  auto r = service.Requests().at(0);
  EXPECT_EQ(r.Header("X-A"), "1");
  EXPECT_EQ(r.Header("Injected"), "2");
}

TEST(HttpRequestTextTest, ResultCodesAndReplyText) {
  FakeTextbookService service;
  // The service stops this answer partway, at drop_after, so the reply is cut short and the call
  // should report the platform's aborted-connection error.
  ScriptedAnswer dropped = ScriptedAnswer::Text(std::string(100000, 'x'));
  dropped.drop_after = 3000;
  service.Script("/drop", dropped);
  service.Script("/404", ScriptedAnswer::Text("missing", 404));
  service.Script("/500", ScriptedAnswer::Text("broken", 500));
  // Because the expected reply is "ab", the reply text ends at the first NUL.
  service.Script("/nul", ScriptedAnswer::Text(std::string("ab\0cd", 5)));
  service.Script("/zh", ScriptedAnswer::Text("中文书架"));
  // A byte that is not valid UTF-8; the expected reply holds the replacement character in its
  // place.
  service.Script("/bad", ScriptedAnswer::Text("a\xFFz"));
  ScriptedAnswer chunked = ScriptedAnswer::Text("in chunks");
  chunked.framing = ScriptedAnswer::Framing::kChunked;
  service.Script("/chunked", chunked);
  // A local port with nothing listening, for the refused-connection case.
  const int closed_port = testsupport::ClosedLocalPort();
  struct Case {
    std::string url;
    const char* verb;
    int result;
    std::string reply;
  };
  // Failures give 1008000 plus the HTTP status or the platform error code, and plain 1008000 when
  // there is no such code: a refused connection, an unparsable URL, a verb containing a space. For
  // example, a 404 gives 1008404, and its body "missing" is not returned.
  const std::array<Case, 10> cases{{
      {service.Url("/zh"), "GET", 0, "中文书架"},
      {service.Url("/bad"), "GET", 0, "a\xEF\xBF\xBDz"},
      {service.Url("/nul"), "GET", 0, "ab"},
      {service.Url("/chunked"), "GET", 0, "in chunks"},
      {service.Url("/404"), "GET", 1008000 + 404, ""},
      {service.Url("/500"), "POST", 1008000 + 500, ""},
      {service.Url("/drop"), "GET", 1008000 + static_cast<int>(platform::wininet::kConnectionAborted), ""},
      {"http://127.0.0.1:" + std::to_string(closed_port) + "/", "GET", 1008000, ""},
      {"no url at all", "GET", 1008000, ""},
      {service.Url("/zh"), "G ET", 1008000, ""},
  }};
  for (const Case& c : cases) {
    // Starting from "old" shows whether the reply is replaced or cleared on failure rather than
    // appended to.
    std::string reply = "old";
    int result = HttpRequestText(reply, c.verb, c.url, nullptr, 0, nullptr);
    EXPECT_EQ(result, c.result) << c.url;
    // find_first_not_of('x') being npos shows that "old" was cleared and only bytes of the partial
    // body remain; the exact length depends on where the connection broke.
    if (c.result == 1008000 + static_cast<int>(platform::wininet::kConnectionAborted)) {
      // What arrived before the break is kept as text.
      EXPECT_EQ(reply.find_first_not_of('x'), std::string::npos) << c.url;
    } else {
      EXPECT_EQ(reply, c.reply) << c.url;
    }
  }
}

TEST(HttpRequestTextTest, HttpsIsVerified) {
  // A plain-HTTP server spoken to with TLS cannot complete a handshake: the
  // request fails instead of falling back.
  FakeTextbookService service;
  service.Script("/x", ScriptedAnswer::Text("x"));
  std::string reply;
  EXPECT_EQ(HttpRequestText(reply, "GET", "https://" + service.HostAndPort() + "/x", nullptr, 0, nullptr),
            rc::kNetworkBase);
}

TEST(HttpRequestToFileTest, WritesOnlySuccessfulReplies) {
  testsupport::Sandbox box;
  FakeTextbookService service;
  service.Script("/cover.jpg", ScriptedAnswer::Binary("\xFF\xD8\xFF image"));
  service.Script("/empty", ScriptedAnswer::Binary(""));
  service.Script("/404", ScriptedAnswer::Text("missing", 404));
  ScriptedAnswer dropped = ScriptedAnswer::Binary(std::string(100000, 'x'));
  dropped.drop_after = 3000;
  service.Script("/drop", dropped);
  struct Case {
    const char* target;
    int result;
    const char* content;  // nullptr: the old content stays
  };
  // A failed download keeps the earlier content, while a successful one replaces it, even with an
  // empty body.
  const std::array<Case, 3> cases{{
      {"/cover.jpg", 0, "\xFF\xD8\xFF image"},
      {"/empty", 0, ""},
      {"/404", 1008000 + 404, nullptr},
  }};
  for (const Case& c : cases) {
    // Rewritten on each pass so every case starts from the same earlier content.
    std::string path = box.WriteFile("covers/c.jpg", "previous content");
    EXPECT_EQ(HttpRequestToFile("GET", service.Url(c.target), path), c.result) << c.target;
    EXPECT_EQ(box.ReadFile("covers/c.jpg"), c.content ? c.content : "previous content") << c.target;
  }
  // None of these folders exist yet, so the call must create them before writing.
  std::string nested = box.At("new/deeper/c.jpg");
  EXPECT_EQ(HttpRequestToFile("GET", service.Url("/cover.jpg"), nested), 0);
  EXPECT_EQ(box.ReadFile("new/deeper/c.jpg"), "\xFF\xD8\xFF image");
  auto r = service.RequestsFor("/cover.jpg").back();
  EXPECT_EQ(r.Header("User-Agent"), kAgent);
  // A GET with no body still sends the default Content-Type and an empty body.
  EXPECT_EQ(r.Header("Content-Type"), "text/plain;charset:utf-8");
  EXPECT_EQ(r.body, "");

  // broken.jpg did not exist before, and only the result code is checked for the interrupted
  // download.
  std::string broken = box.At("broken.jpg");
  EXPECT_EQ(HttpRequestToFile("GET", service.Url("/drop"), broken),
            1008000 + static_cast<int>(platform::wininet::kConnectionAborted));
  // Naming an existing folder as the target fails with rc::kNetworkBase rather than an HTTP or
  // platform code.
  std::string folder = box.At("covers");
  EXPECT_EQ(HttpRequestToFile("GET", service.Url("/cover.jpg"), folder), rc::kNetworkBase);
}

}  // namespace
