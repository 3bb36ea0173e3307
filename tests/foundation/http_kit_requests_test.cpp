/*
 * Tests HttpPostForm and HttpGetToFile against a local FakeTextbookService that records each
 * request and parses multipart bodies. The post tests check the request line, headers, form parts,
 * reply text conversion and result codes, including headers and files rejected before anything is
 * sent. The get tests check how a reply is split between the text string, the is-text flag and the
 * target file. They also check failures to write the file and which waits a stop event can end.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <array>
#include <csignal>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "foundation/http_requests.h"
#include "platform/base/result_codes.h"
#include "platform/files/file_io.h"
#include "tests/support/fake_textbook_service.h"
#include "tests/support/http_environment.h"
#include "tests/support/sandbox.h"

static auto* const kHttp = testing::AddGlobalTestEnvironment(new testsupport::HttpEnvironment);

namespace {

using testsupport::FakeTextbookService;
using testsupport::ScriptedAnswer;
using Fields = std::map<std::string, std::string>;

// Posts to the fake service on 127.0.0.1. The path defaults to /up and the extra headers to none.
int Post(FakeTextbookService& service, std::string& reply, std::string& error, const Fields& text,
         const Fields& files = {}, const Fields* headers = nullptr, const std::string& path = "/up") {
  return HttpPostForm(reply, text, files, "127.0.0.1", service.port(), path, error, headers);
}

TEST(HttpPostFormTest, SendsAMultipartFormThatTheServerParses) {
  testsupport::Sandbox box;
  // A PNG signature followed by 30000 bytes. WriteFile returns the file's full path, which becomes
  // the form value.
  std::string png = box.WriteFile("pic.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(30000, 'p'));
  // Nine bytes with a NUL inside, so the upload must not stop at the NUL.
  std::string data = box.WriteFile("data.bin", std::string("raw\0bytes", 9));
  FakeTextbookService service;
  service.Script("/up", ScriptedAnswer::Text("done"));
  std::string reply;
  // "untouched" shows that success leaves the error string alone.
  std::string error = "untouched";
  Fields headers{{"Authorization", "Bearer t"}, {"X-Extra", "1"}};
  int result = Post(service, reply, error, {{"uid", "u1"}, {"名字", "值 with \"quote\""}},
                    {{"cover", png}, {"blob", data}}, &headers, "/up?x=1");
  ASSERT_EQ(result, 0) << error;
  EXPECT_EQ(reply, "done");
  EXPECT_EQ(error, "untouched");
  auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/up?x=1");
  EXPECT_EQ(r.version, "HTTP/1.1");
  EXPECT_EQ(r.Header("User-Agent"), "Tarvo HTTP Client Class");
  EXPECT_EQ(r.Header("Authorization"), "Bearer t");
  EXPECT_EQ(r.Header("X-Extra"), "1");
  EXPECT_EQ(r.Header("Pragma"), "no-cache");
  EXPECT_EQ(r.Header("Cache-Control"), "no-cache");
  EXPECT_FALSE(r.HasHeader("Expect"));
  // The boundary begins with a fixed prefix; rfind at position 0 is a prefix test.
  EXPECT_EQ(r.Header("Content-Type").rfind("multipart/form-data; boundary=----KESTI-", 0), 0u);
  struct Expected {
    const char* name;
    std::string content;
    std::string filename;
    const char* type;
  };
  // File parts carry the file's path as filename and its bytes as content. The PNG part is
  // labelled image/png and the binary one application/octet-stream; text parts have no type to
  // check.
  const std::array<Expected, 4> parts{{
      {"uid", "u1", "", ""},
      {"名字", "值 with \"quote\"", "", ""},
      {"cover", box.ReadFile("pic.png"), png, "image/png"},
      {"blob", std::string("raw\0bytes", 9), data, "application/octet-stream"},
  }};
  for (const Expected& e : parts) {
    const testsupport::FormPart* part = r.Part(e.name);
    ASSERT_NE(part, nullptr) << e.name;
    EXPECT_EQ(part->content, e.content) << e.name;
    EXPECT_EQ(part->filename, e.filename) << e.name;
    if (*e.type) {
      EXPECT_EQ(part->content_type, e.type) << e.name;
    }
  }
}

TEST(HttpPostFormTest, ReplyConversionFollowsTheContentType) {
  struct Case {
    const char* content_type;
    std::string body;
    std::string reply;
  };
  // Valid UTF-8 under a utf-8 charset passes through, while invalid bytes under that charset give
  // an empty reply. A bare "UTF-8" type keeps the bytes unchanged, and a NUL ends a text/plain
  // reply.
  const std::array<Case, 5> cases{{
      {"text/html; charset=utf-8", "中文", "中文"},
      {"text/html; charset=utf-8", "bad \xFF byte", ""},
      {"UTF-8", "bad \xFF byte", "bad \xFF byte"},
      {"text/plain", std::string("ab\0cd", 5), "ab"},
      {"application/json;charset=UTF-8", "{\"a\":1}", "{\"a\":1}"},
  }};
  FakeTextbookService service;
  for (const Case& c : cases) {
    ScriptedAnswer answer = ScriptedAnswer::Text(c.body);
    answer.content_type = c.content_type;
    service.Script("/c", answer);
    // "old" shows that the reply string is replaced, not appended to.
    std::string reply = "old", error;
    EXPECT_EQ(Post(service, reply, error, {{"a", "b"}}, {}, nullptr, "/c"), 0) << c.content_type;
    EXPECT_EQ(reply, c.reply) << c.content_type << " " << c.body;
  }
}

TEST(HttpPostFormTest, ResultCodes) {
  testsupport::Sandbox box;
  FakeTextbookService service;
  service.Script("/404", ScriptedAnswer::Text("missing page", 404));
  ScriptedAnswer nolength = ScriptedAnswer::Text("streamed without length");
  nolength.framing = ScriptedAnswer::Framing::kNoLength;
  service.Script("/nolength", nolength);
  ScriptedAnswer dropped = ScriptedAnswer::Text(std::string(50000, 'd'));
  dropped.drop_after = 100;
  service.Script("/drop", dropped);
  const int closed_port = testsupport::ClosedLocalPort();
  struct Case {
    const char* name;
    std::string path;
    Fields files;
    Fields headers;
    int port;
    int result;
    const char* reply;
    const char* error;  // nullptr: not checked
  };
  const std::string missing = box.At("no-such-file");
  // A 2xx reply without a length is read to the end. A 404 gives 1009000 plus 404 and the page as
  // reply. Bad header names or values, a missing upload file and a refused connection all give
  // 1008000 with the fixed error text. A broken body gives 1008000 plus 401.
  const std::array<Case, 8> cases{{
      {"2xx", "/nolength", {}, {}, 0, 0, "streamed without length", ""},
      {"404", "/404", {}, {}, 0, 1009000 + 404, "missing page", ""},
      {"empty header value", "/404", {}, {{"X-Empty", ""}}, 0, 1008000, "", "http出错"},
      {"header value with CR LF", "/404", {}, {{"X-Bad", "a\r\nInjected: 1"}}, 0, 1008000, "", "http出错"},
      {"header name with LF", "/404", {}, {{"X\nBad", "v"}}, 0, 1008000, "", "http出错"},
      {"missing file", "/404", {{"f", missing}}, {}, 0, 1008000, "", "http出错"},
      {"connection refused", "/x", {}, {}, closed_port, 1008000, "", "http出错"},
      {"body breaks off", "/drop", {}, {}, 0, 1008000 + 401, "", nullptr},
  }};
  for (const Case& c : cases) {
    // Clearing the log lets each case count only its own requests.
    service.ClearRequests();
    std::string reply, error;
    // A port of 0 in a case means the fake service's own port.
    int port = c.port ? c.port : service.port();
    int result = HttpPostForm(reply, {{"a", "b"}}, c.files, "127.0.0.1", port, c.path, error,
                              c.headers.empty() ? nullptr : &c.headers);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(reply, c.reply) << c.name;
    if (c.error) {
      EXPECT_EQ(error, c.error) << c.name;
    }
    // Rejected headers and a missing file must fail before any request reaches the service. The
    // refused connection is left out of this check because it targets a different port.
    if (c.result == 1008000 && c.port == 0) {
      EXPECT_EQ(service.Requests().size(), 0u) << c.name << ": nothing sent";
    }
  }
}

TEST(HttpGetToFileTest, SendsAPlainGetWithTheKitsHeaders) {
  FakeTextbookService service;
  service.Script("/v.dat", ScriptedAnswer::Text("1.0"));
  std::string text;
  int is_text = -1;
  // The text string and is_text are filled from a text reply; no file or error string is passed.
  ASSERT_EQ(HttpGetToFile(nullptr, 1, &text, &is_text, nullptr, nullptr, service.Url("/v.dat?123")), 0);
  auto r = service.Requests().at(0);
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.target, "/v.dat?123");
  EXPECT_EQ(r.version, "HTTP/1.1");
  EXPECT_EQ(r.Header("User-Agent"), "Tarvo HTTP Client Class");
  EXPECT_EQ(r.Header("Pragma"), "no-cache");
  EXPECT_EQ(r.Header("Cache-Control"), "no-cache");
  // A plain GET carries no Range header and no body.
  EXPECT_FALSE(r.HasHeader("Range"));
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(text, "1.0");
  EXPECT_EQ(is_text, 1);
}

TEST(HttpGetToFileTest, FileAndTextFollowTheReply) {
  testsupport::Sandbox box;
  FakeTextbookService service;
  struct Case {
    const char* name;
    ScriptedAnswer answer;
    int result;
    const char* text;  // appended to "old:"
    int is_text;
    const char* file;  // expected file content; old content "stale" before
    const char* error;
  };
  ScriptedAnswer chunked = ScriptedAnswer::Text("chunked body");
  chunked.framing = ScriptedAnswer::Framing::kChunked;
  ScriptedAnswer binary = ScriptedAnswer::Binary("PK\x03\x04");
  ScriptedAnswer upper = ScriptedAnswer::Text("upper");
  upper.content_type = "TEXT/HTML";
  // A text reply is appended to the text and written to the file. A 404 appends the error page and
  // sets "Not Found" but keeps the old file. A binary reply sets is_text to 0, adds no text and
  // still writes the file. A NUL cuts the text to "ab" while the file gets all five bytes. Chunked
  // framing and an upper-case type are still read as text.
  const std::array<Case, 7> cases{{
      {"text 2xx", ScriptedAnswer::Text("hello"), 0, "hello", 1, "hello", ""},
      {"empty 2xx", ScriptedAnswer::Text(""), 0, "", 1, "", ""},
      {"404", ScriptedAnswer::Text("error page", 404), 1009000 + 404, "error page", 1, "stale", "Not Found"},
      {"binary", binary, 0, "", 0, "PK\x03\x04", ""},
      {"nul in text", ScriptedAnswer::Text(std::string("ab\0cd", 5)), 0, "ab", 1, nullptr, ""},
      {"chunked", chunked, 0, "chunked body", 1, "chunked body", ""},
      {"upper-case type", upper, 0, "upper", 1, "upper", ""},
  }};
  for (const Case& c : cases) {
    service.Script("/f", c.answer);
    std::string path = box.WriteFile("out.dat", "stale");
    std::string text = "old:";
    std::string error;
    int is_text = -1;
    int result = HttpGetToFile(nullptr, 1, &text, &is_text, &path, &error, service.Url("/f"));
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(text, std::string("old:") + c.text) << c.name;
    EXPECT_EQ(is_text, c.is_text) << c.name;
    // A null file entry stands for the five bytes with the NUL, which a C string cannot hold.
    std::string expected_file = c.file ? std::string(c.file) : std::string("ab\0cd", 5);
    EXPECT_EQ(box.ReadFile("out.dat"), expected_file) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

TEST(HttpGetToFileTest, UnwritableTargetsAreFailures) {
  testsupport::Sandbox box;
  FakeTextbookService service;
  service.Script("/f", ScriptedAnswer::Text("body"));
  std::string missing_folder = box.At("no/such/folder/out.dat");
  std::string text;
  EXPECT_EQ(HttpGetToFile(nullptr, 0, &text, nullptr, &missing_folder, nullptr, service.Url("/f")),
            rc::kDownloadFileUnopenable);
  // The target's folders are not created, so no file appears.
  EXPECT_FALSE(platform::PathExists(missing_folder));
  std::string folder = box.At("a-folder");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  EXPECT_EQ(HttpGetToFile(nullptr, 0, nullptr, nullptr, &folder, nullptr, service.Url("/f")),
            rc::kDownloadFileUnopenable);
  // A folder as target fails to open and stays a folder.
  EXPECT_TRUE(platform::IsDirectory(folder));

  // A file size limit makes the write fail part-way.
  service.Script("/big", ScriptedAnswer::Binary(std::string(200000, 'b')));
  std::string path = box.WriteFile("limited.dat", "old");
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
  // process.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // 50000 bytes is a quarter of the 200000-byte body, so the write fails part-way.
  small.rlim_cur = 50000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  int result = HttpGetToFile(nullptr, 0, nullptr, nullptr, &path, nullptr, service.Url("/big"));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // The saved limit was put back on the line before, and the old handler follows, both before any
  // expectation runs.
  std::signal(SIGXFSZ, old_handler);
  // The failed write reports kFileUnwritable, and the old content survives.
  EXPECT_EQ(result, rc::kFileUnwritable);
  EXPECT_EQ(box.ReadFile("limited.dat"), "old");
}

TEST(HttpGetToFileTest, StopEventEndsTheWaitForTheReplyOnly) {
  FakeTextbookService service;
  ScriptedAnswer late = ScriptedAnswer::Text("late");
  // The headers arrive only after a minute, so the call can end early only through the stop event.
  late.delay_before_headers = std::chrono::milliseconds(60000);
  service.Script("/late", late);
  ScriptedAnswer slow = ScriptedAnswer::Text(std::string(300, 's'));
  slow.slow_chunk = 100;
  slow.slow_pause = std::chrono::milliseconds(1500);
  service.Script("/slow", slow);

  CEvent stop(CEvent::Reset::Manual);
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop.SetEvent();
  });
  std::string text;
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(HttpGetToFile(&stop, 0, &text, nullptr, nullptr, nullptr, service.Url("/late")),
            rc::kNoResponseBeforeStop);
  // Returning within 20 seconds shows that the stop ended the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
  setter.join();
  EXPECT_EQ(text, "");

  // Once the reply has arrived, a set stop event no longer matters.
  CEvent later(CEvent::Reset::Manual);
  // Set while the body is still coming: the headers follow the request at
  // once, the second chunk only after the pause.
  std::thread setter2([&] {
    // Waits until the service has seen the request, then sets the event 500 ms later, inside the
    // 1500 ms pause before the second chunk.
    testsupport::WaitFor([&] { return service.CountFor("/slow") == 1; });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    later.SetEvent();
  });
  // Set while the body is still arriving, the event does not end the call, which returns 0 with
  // all 300 bytes.
  EXPECT_EQ(HttpGetToFile(&later, 0, &text, nullptr, nullptr, nullptr, service.Url("/slow")), 0);
  setter2.join();
  EXPECT_EQ(text, std::string(300, 's'));
}

TEST(HttpGetToFileTest, ABodyThatBreaksOffIsAReadFailureAndKeepsTheOldFile) {
  testsupport::Sandbox box;
  FakeTextbookService service;
  ScriptedAnswer dropped = ScriptedAnswer::Binary(std::string(100000, 'x'));
  dropped.drop_after = 5000;
  service.Script("/drop", dropped);
  std::string path = box.WriteFile("keep.dat", "previous");
  std::string error;
  // Only 5000 of 100000 bytes arrive. The call returns 1008000 plus 401 with an error text, and
  // the old file keeps its contents.
  EXPECT_EQ(HttpGetToFile(nullptr, 0, nullptr, nullptr, &path, &error, service.Url("/drop")), 1008000 + 401);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(box.ReadFile("keep.dat"), "previous");
}

}  // namespace
