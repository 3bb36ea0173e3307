// Downloads of a browser dialog land in the folder "download" by the name
// rules, never outside it, replacing a file of the same name.
#include <httplib.h>

#include <filesystem>
#include <thread>

#include "browserhost/download_manager.h"
#include "tests/browserhost/browser_fixture.h"

namespace browsertest {
namespace {

// A URL segment such as book.zip beats the header. A segment such as get gives way to the header's
// filename and is used only when there is no header. No segment and no header gives UNKNOWN.
// filename* is percent-decoded and wins over filename, and quotes are stripped. Slashes and
// backslashes, whether literal or percent-encoded, leave only the final segment, and a bare ".."
// counts as no name.
TEST(DownloadNames, UrlSegmentThenContentDispositionThenUnknown) {
  struct Case {
    const char* url;
    const char* disposition;
    const char* expected;
  };
  static constexpr Case kCases[] = {
      {"http://h/files/book.zip", "", "book.zip"},
      {"http://h/files/book.zip?x=1", "attachment; filename=other.pdf", "book.zip"},
      {"http://h/dir/", "attachment; filename=a.pdf", "a.pdf"},
      {"http://h/dir/", "attachment; filename=\"quoted name.pdf\"", "quoted name.pdf"},
      {"http://h/dir/", "attachment; filename*=UTF-8''%E4%B8%AD.txt; filename=x.txt", "中.txt"},
      {"http://h/get", "attachment; filename=real.zip", "real.zip"},
      {"http://h/get", "", "get"},
      {"http://h/", "", "UNKNOWN"},
      {"http://h/files/..%2F..%2Fevil.bin", "", "evil.bin"},
      {"http://h/files/..%5C..%5Cevil.bin", "", "evil.bin"},
      {"http://h/d/", "attachment; filename=\"../../evil.bin\"", "evil.bin"},
      {"http://h/d/", "attachment; filename=\"..\\\\..\\\\evil.bin\"", "evil.bin"},
      {"http://h/d/", "attachment; filename=\"..\"", "UNKNOWN"},
      {"http://h/d/", "attachment; filename=\"/etc/passwd\"", "passwd"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(DownloadFileName(c.url, c.disposition), c.expected)
        << c.url << " | " << c.disposition;
  }
}

class DownloadTest : public BrowserTest {};

// Each case is served by a local HTTP server and loaded in a dialog. The test then waits until the
// file under download/ holds exactly the served body.
TEST_F(DownloadTest, FilesLandInTheDownloadFolderByTheNameRules) {
  httplib::Server server;
  std::string bookBody = std::string(4096, 'A');
  server.Get("/files/book.zip", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(bookBody, "application/zip");
  });
  server.Get("/dir/", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Disposition", "attachment; filename=a.pdf");
    response.set_content("PDF", "application/octet-stream");
  });
  server.Get("/bare/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("NONAME", "application/octet-stream");
  });
  server.Get("/cd/", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Disposition", "attachment; filename=\"../../evil2.bin\"");
    response.set_content("EVIL2", "application/octet-stream");
  });
  // This regex route answers every other /files/ path, including the percent-encoded one in the
  // last case.
  server.Get(R"(/files/(.*))", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("EVIL1", "application/octet-stream");
  });
  // Binding to any free port avoids clashes, and listening runs on its own thread so the test
  // thread can drive the browser. server.stop and join end that thread.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  struct Case {
    std::string path;
    std::string file;  // below download/
    std::string body;
  };
  const Case cases[] = {
      {"/files/book.zip", "book.zip", bookBody},
      {"/dir/", "a.pdf", "PDF"},
      {"/bare/", "UNKNOWN", "NONAME"},
      {"/cd/", "evil2.bin", "EVIL2"},
      {"/files/..%2F..%2Fevil1.bin", "evil1.bin", "EVIL1"},
  };
  CDialogIE* dialog = OpenDialog("");
  ASSERT_NE(dialog, nullptr);
  for (const Case& c : cases) {
    dialog->Browser()->LoadUri(base + c.path);
    EXPECT_TRUE(WaitFor([&] { return sandbox_.ReadFile("download/" + c.file) == c.body; }))
        << c.path;
  }
  // The same URL again with a shorter body replaces the file entirely.
  bookBody = "short";
  dialog->Browser()->LoadUri(base + "/files/book.zip");
  EXPECT_TRUE(WaitFor([&] { return sandbox_.ReadFile("download/book.zip") == "short"; }));
  namespace fs = std::filesystem;
  // Neither climbing name was written into the sandbox root or into its parent.
  for (const char* outside : {"evil1.bin", "evil2.bin"}) {
    EXPECT_FALSE(fs::exists(sandbox_.At(outside))) << outside;
    EXPECT_FALSE(fs::exists(fs::path(sandbox_.path()).parent_path() / outside)) << outside;
  }
  server.stop();
  serving.join();
}

}  // namespace
}  // namespace browsertest
