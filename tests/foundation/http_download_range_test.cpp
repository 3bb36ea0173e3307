/*
 * Runs HttpDownloadRange against a local FakeTextbookService with scripted bodies, range handling
 * and failures, and checks the written file, the request sent and the stage callback. Each
 * download passes a Progress through the user data. Record stores a Seen row per callback, copies
 * the tag, host and raw headers, can set an event at a written chunk and can cancel at a chosen
 * stage. Tests compare the stage sequence as digits, the sizes reported at stage 5 and the result
 * code, which the last stage also reports.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/http_requests.h"
#include "platform/base/result_codes.h"
#include "platform/files/file_io.h"
#include "platform/http/http_errors.h"
#include "tests/support/fake_textbook_service.h"
#include "tests/support/http_environment.h"
#include "tests/support/sandbox.h"

// Registering the environment during static initialisation lets gtest set it up before any test
// runs.
static auto* const kHttp = testing::AddGlobalTestEnvironment(new testsupport::HttpEnvironment);

namespace {

using testsupport::FakeTextbookService;
using testsupport::ScriptedAnswer;

// One callback snapshot. range_seen is 1 when the server answered the range with 206 and 0 when it
// ignored the range.
struct Seen {
  std::int32_t stage;
  std::uint64_t total;
  std::uint64_t start;
  std::uint64_t length;
  std::uint64_t received;
  int range_seen;
  std::int32_t result;
};

// What the callback saw, reached through the user data.
struct Progress {
  std::vector<Seen> stages;
  std::string tag;
  std::string raw_headers;
  std::uintptr_t user_data = 0;
  std::string host;
  // The stage numbers seen here start at 1, so the default of 0 never cancels.
  int cancel_at = 0;        // stage at which to return nonzero
  // When set, this event is signalled at each chunk-written stage, so a test can stop the download
  // from inside the callback.
  CEvent* set_at_first_chunk = nullptr;

  // Turns the stages into digits, e.g. 1,2,3,4,5,6,6,6,7 becomes "1234567". Repeated chunk stages
  // collapse because their count depends on how the body arrives.
  std::string StageText() const {
    std::string s;
    for (const Seen& x : stages) {
      if (!s.empty() && s.back() == '6' && x.stage == 6) continue;  // chunks shown once
      s += static_cast<char>('0' + x.stage);
    }
    return s;
  }
  const Seen& Last() const { return stages.back(); }
  // Returns the first row for the stage, or null when that stage never came.
  const Seen* At(int stage) const {
    for (const Seen& x : stages) {
      if (x.stage == stage) return &x;
    }
    return nullptr;
  }
};

int Record(DownloadInfo* info) {
  // The user data is the Progress address that Download passed in.
  auto* p = reinterpret_cast<Progress*>(info->userData);
  p->stages.push_back({info->stage, info->totalSize, info->startOffset, info->contentLength, info->received,
                       info->rangeSeen, info->result});
  p->tag = info->tag;
  p->user_data = info->userData;
  if (info->urlComponents) p->host = info->urlComponents->host;
  // Raw headers are kept only at the request-sent stage. If any other stage carries them, the
  // string becomes "leaked", which a test checks for.
  if (info->stage == kDownloadRequestSent && info->rawHeaders) p->raw_headers = info->rawHeaders;
  if (info->stage != kDownloadRequestSent && info->rawHeaders != nullptr) p->raw_headers = "leaked";
  if (info->stage == kDownloadChunkWritten && p->set_at_first_chunk) p->set_at_first_chunk->SetEvent();
  // Nonzero asks the download to cancel.
  return info->stage == p->cancel_at ? 1 : 0;
}

// Each byte depends on its position: index 1 gives 131, and index 7 gives (917 + 1) & 0xFF = 150.
// A byte written at the wrong offset, or a repeated block, then fails the file comparison.
std::string Resource(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return s;
}

int Download(const std::string& path, const std::string& url, std::uint64_t offset, Progress& p,
             CEvent* stop = nullptr, const std::string* tag = nullptr) {
  // The Progress address travels as user data so Record can find it.
  return HttpDownloadRange(path, url, offset, stop, tag, &Record, reinterpret_cast<std::uintptr_t>(&p));
}

TEST(HttpDownloadRangeTest, FreshDownloadStagesAndRequest) {
  testsupport::Sandbox box;
  FakeTextbookService service;
  std::string resource = Resource(300000);
  service.Script("/pkg.zip", ScriptedAnswer::Binary(resource));
  Progress p;
  std::string tag = "gid-1";
  std::string path = box.At("data/pkg.zip");
  // The file is created under the folder data, which does not exist yet.
  ASSERT_EQ(Download(path, service.Url("/pkg.zip"), 0, p, nullptr, &tag), 0);
  EXPECT_EQ(p.StageText(), "1234567");
  EXPECT_EQ(p.tag, "gid-1");
  EXPECT_EQ(p.user_data, reinterpret_cast<std::uintptr_t>(&p));
  EXPECT_EQ(p.host, "127.0.0.1");
  const Seen* sizes = p.At(5);
  ASSERT_NE(sizes, nullptr);
  EXPECT_EQ(sizes->total, resource.size());
  EXPECT_EQ(sizes->length, resource.size());
  EXPECT_EQ(sizes->start, 0u);
  EXPECT_EQ(sizes->range_seen, 1);
  EXPECT_EQ(p.Last().received, resource.size());
  EXPECT_EQ(p.Last().result, 0);
  // rfind at position 0 checks that the headers begin with the 206 status line.
  EXPECT_EQ(p.raw_headers.rfind("HTTP/1.1 206", 0), 0u) << p.raw_headers;
  EXPECT_NE(p.raw_headers.find("Content-Range: bytes 0-299999/300000\r\n"), std::string::npos);
  EXPECT_EQ(box.ReadFile("data/pkg.zip"), resource);

  auto r = service.Requests().at(0);
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.target, "/pkg.zip");
  EXPECT_EQ(r.version, "HTTP/1.1");
  EXPECT_EQ(r.Header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 5.0; Windows NT 5.0)");
  EXPECT_EQ(r.Header("Accept"), "*/*");
  EXPECT_EQ(r.Header("Pragma"), "no-cache");
  EXPECT_EQ(r.Header("Cache-Control"), "no-cache");
  // A range is requested even from offset 0.
  EXPECT_EQ(r.Header("Range"), "bytes=0-");
  EXPECT_FALSE(r.HasHeader("Accept-Encoding"));
}

TEST(HttpDownloadRangeTest, StoppedHalfWayAndResumedGivesTheResource) {
  testsupport::Sandbox box;
  FakeTextbookService service;
  std::string resource = Resource(2000000);
  ScriptedAnswer answer = ScriptedAnswer::Binary(resource);
  // The body arrives in 100000-byte chunks with 30 ms between them, so the stop takes effect well
  // before the end.
  answer.slow_chunk = 100000;
  answer.slow_pause = std::chrono::milliseconds(30);
  service.Script("/pkg.zip", answer);
  std::string path = box.At("pkg.zip");

  CEvent stop(CEvent::Reset::Manual);
  Progress first;
  // Record sets the stop event at the first written chunk, so the download stops part-way.
  first.set_at_first_chunk = &stop;
  EXPECT_EQ(Download(path, service.Url("/pkg.zip"), 0, first, &stop), rc::kDownloadStopped);
  std::int64_t partial = platform::GetFileSize64(path);
  ASSERT_GT(partial, 0);
  ASSERT_LT(partial, static_cast<std::int64_t>(resource.size()));

  Progress second;
  // The resume passes the current file size as offset. The request asks from that byte on, and the
  // stage-5 row gives the remaining length.
  ASSERT_EQ(Download(path, service.Url("/pkg.zip"), static_cast<std::uint64_t>(partial), second), 0);
  EXPECT_EQ(service.Requests().back().Header("Range"), "bytes=" + std::to_string(partial) + "-");
  const Seen* sizes = second.At(5);
  ASSERT_NE(sizes, nullptr);
  EXPECT_EQ(sizes->start, static_cast<std::uint64_t>(partial));
  EXPECT_EQ(sizes->total, resource.size());
  EXPECT_EQ(sizes->length, resource.size() - partial);
  // The two runs together produce the whole resource.
  EXPECT_EQ(box.ReadFile("pkg.zip"), resource);
}

TEST(HttpDownloadRangeTest, AnIgnoredRangeRewritesALongerOldFileFromTheStart) {
  testsupport::Sandbox box;
  FakeTextbookService service;
  std::string resource = Resource(50000);
  ScriptedAnswer answer = ScriptedAnswer::Binary(resource);
  answer.ranges = ScriptedAnswer::Ranges::kIgnore;
  service.Script("/pkg.zip", answer);
  std::string path = box.WriteFile("pkg.zip", std::string(80000, 'o'));
  Progress p;
  // The file holds 80000 bytes and asks from there. The server ignores the range and sends all
  // 50000, so writing starts over at 0 and the old tail past 50000 is cut off.
  ASSERT_EQ(Download(path, service.Url("/pkg.zip"), 80000, p), 0);
  const Seen* sizes = p.At(5);
  ASSERT_NE(sizes, nullptr);
  EXPECT_EQ(sizes->start, 0u);
  EXPECT_EQ(sizes->range_seen, 0);
  EXPECT_EQ(sizes->total, resource.size());
  EXPECT_EQ(box.ReadFile("pkg.zip"), resource);
}

TEST(HttpDownloadRangeTest, ResultCodes) {
  testsupport::Sandbox box;
  FakeTextbookService service;
  std::string resource = Resource(10000);
  service.Script("/pkg.zip", ScriptedAnswer::Binary(resource));
  ScriptedAnswer chunked = ScriptedAnswer::Binary(resource);
  chunked.framing = ScriptedAnswer::Framing::kChunked;
  service.Script("/chunked", chunked);
  ScriptedAnswer shifted = ScriptedAnswer::Binary(resource.substr(10));
  shifted.ranges = ScriptedAnswer::Ranges::kIgnore;
  shifted.status = 206;
  shifted.headers = {{"Content-Range", "bytes 10-9999/10000"}};
  service.Script("/shifted", shifted);
  ScriptedAnswer dropped = ScriptedAnswer::Binary(resource);
  dropped.drop_after = 4000;
  service.Script("/drop", dropped);
  service.Script("/missing", ScriptedAnswer::Text("no", 404));
  const int closed_port = testsupport::ClosedLocalPort();
  struct Case {
    const char* name;
    std::string url;
    std::uint64_t offset;
    int result;
    const char* stages;
  };
  // Offsets at or past the end give 1008000 plus 416. A chunked reply without Content-Length gives
  // the header-not-found code. A 206 whose Content-Range starts at 10 instead of the requested 0
  // gives kRefused. A failed connection or unusable URL skips stages 3 to 6.
  const std::array<Case, 8> cases{{
      {"offset at the end", service.Url("/pkg.zip"), 10000, 1008000 + 416, "12347"},
      {"offset past the end", service.Url("/pkg.zip"), 20000, 1008000 + 416, "12347"},
      {"404", service.Url("/missing"), 0, 1008000 + 404, "12347"},
      {"no Content-Length", service.Url("/chunked"), 0,
       1008000 + static_cast<int>(platform::wininet::kHttpHeaderNotFound), "12347"},
      {"range not at the offset", service.Url("/shifted"), 0, rc::kRefused, "12347"},
      {"body breaks off", service.Url("/drop"), 0,
       1008000 + static_cast<int>(platform::wininet::kConnectionAborted), "1234567"},
      {"connection refused", "http://127.0.0.1:" + std::to_string(closed_port) + "/x", 0, rc::kConnectFailed,
       "127"},
      {"not a URL", "nothing://here", 0, rc::kConnectFailed, "127"},
  }};
  for (const Case& c : cases) {
    // The file is pre-filled with offset bytes so its length matches the offset; every case but
    // the broken body must leave it that way.
    std::string path = box.WriteFile("r.zip", std::string(c.offset, 'k'));
    Progress p;
    EXPECT_EQ(Download(path, c.url, c.offset, p), c.result) << c.name;
    EXPECT_EQ(p.StageText(), c.stages) << c.name;
    EXPECT_EQ(p.Last().result, c.result) << c.name;
    // Only the broken body writes data before failing, so only that case may change the file.
    if (c.result != 1008000 + static_cast<int>(platform::wininet::kConnectionAborted)) {
      EXPECT_EQ(box.ReadFile("r.zip"), std::string(c.offset, 'k')) << c.name << ": file untouched";
    }
  }
}

// Cancelling at stage n yields stages 1 to n, then 7, and the cancelled code.
TEST(HttpDownloadRangeTest, CallbackCancelsAtEachStage) {
  testsupport::Sandbox box;
  FakeTextbookService service;
  service.Script("/pkg.zip", ScriptedAnswer::Binary(Resource(1000)));
  for (int stage = 1; stage <= 6; ++stage) {
    std::string path = box.At("c" + std::to_string(stage) + ".zip");
    Progress p;
    p.cancel_at = stage;
    EXPECT_EQ(Download(path, service.Url("/pkg.zip"), 0, p), rc::kDownloadCancelled) << stage;
    std::string expected;
    for (int s = 1; s <= stage; ++s) expected += static_cast<char>('0' + s);
    EXPECT_EQ(p.StageText(), expected + "7") << stage;
    if (stage == 1) {
      EXPECT_FALSE(platform::PathExists(path)) << "no file before the buffer stage passed";
    }
  }
}

TEST(HttpDownloadRangeTest, StopSetBeforeTheCallReportsSizesThenStops) {
  testsupport::Sandbox box;
  FakeTextbookService service;
  service.Script("/pkg.zip", ScriptedAnswer::Binary(Resource(5000)));
  // The event starts out signalled.
  CEvent stop(CEvent::Reset::Manual, true);
  Progress p;
  std::string path = box.At("s.zip");
  EXPECT_EQ(Download(path, service.Url("/pkg.zip"), 0, p, &stop), rc::kDownloadStopped);
  // The sizes stage is still reported, but no chunk is written and the file stays empty.
  EXPECT_EQ(p.StageText(), "123457");
  EXPECT_EQ(platform::GetFileSize64(path), 0);
}

TEST(HttpDownloadRangeTest, StopDuringASlowBodyEndsTheWait) {
  testsupport::Sandbox box;
  FakeTextbookService service;
  ScriptedAnswer slow = ScriptedAnswer::Binary(Resource(100000));
  slow.slow_chunk = 1000;
  // After the first 1000 bytes the server pauses for a minute, so only a stop that interrupts the
  // wait can end the call quickly.
  slow.slow_pause = std::chrono::milliseconds(60000);
  service.Script("/slow.zip", slow);
  CEvent stop(CEvent::Reset::Manual);
  Progress p;
  p.set_at_first_chunk = nullptr;
  std::chrono::steady_clock::time_point stopped_at;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stopped_at = std::chrono::steady_clock::now();
    stop.SetEvent();
  });
  int result = Download(box.At("slow.zip"), service.Url("/slow.zip"), 0, p, &stop);
  auto returned_at = std::chrono::steady_clock::now();
  stopper.join();
  EXPECT_EQ(result, rc::kDownloadStopped);
  // Far less than the pause before the next chunk: the stop ended the wait.
  EXPECT_LT(returned_at - stopped_at, std::chrono::seconds(10));
  // Exactly the first chunk reached the file.
  EXPECT_EQ(platform::GetFileSize64(box.At("slow.zip")), 1000);
}

TEST(HttpDownloadRangeTest, WithoutCallbackOrTagTheDownloadRuns) {
  testsupport::Sandbox box;
  FakeTextbookService service;
  std::string resource = Resource(7777);
  service.Script("/pkg.zip", ScriptedAnswer::Binary(resource));
  // With no callback, stop event or tag, the download still runs and creates the folders x and
  // x/y.
  EXPECT_EQ(HttpDownloadRange(box.At("x/y/p.zip"), service.Url("/pkg.zip"), 0, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(box.ReadFile("x/y/p.zip"), resource);
  Progress p;
  ASSERT_EQ(Download(box.At("t.zip"), service.Url("/pkg.zip"), 0, p), 0);
  // Without a tag, the callback sees an empty tag.
  EXPECT_EQ(p.tag, "");
  // Raw headers were never offered outside the request-sent stage.
  EXPECT_NE(p.raw_headers, "leaked");
}

}  // namespace
