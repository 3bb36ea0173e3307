// A page in a browser dialog calls window.external synchronously; pages
// that are not the program's own have no working window.external.
#include <httplib.h>

#include <thread>

#include "tests/browserhost/browser_fixture.h"

namespace browsertest {
namespace {

// Collects the results of calls into window.results; a thrown error shows
// as "error:" plus the error's type.
constexpr const char* kCallsPage = R"(<title>calls</title><script>
window.results = [];
function probe(f) {
  try { window.results.push(f()); } catch (e) { window.results.push('error:' + e.name); }
}
probe(() => window.external.TestIt('中文 \' " \\', 7));
probe(() => window.external.Answer());
probe(() => window.external.Ratio());
probe(() => window.external.MinWindow());
probe(() => window.external.AppInterface_Href('about:blank#x'));
probe(() => window.external.SystemPara('SERVER_HTTP_PORT'));
probe(() => window.external.NoSuchMethod());
probe(() => typeof window.external.appinterface);
</script></head><body></body></html>)";

// Returns null until the page script has set up window.results, so an early probe reads "null"
// instead of throwing.
constexpr const char* kProbe = "return window.results === undefined ? null : window.results;";

// A derived window adds two methods that answer numbers, as the main
// window adds its own method to the table.
class NumbersDialog : public CDialogIE {
 public:
  // Gives dispids 900 and 901 to its two names and passes every other name to CDialogIE. TestIt,
  // MinWindow and the rest therefore keep working.
  bool FindDispId(const std::string& name, DISPID& dispid) override {
    if (name == "Answer") dispid = 900;
    else if (name == "Ratio") dispid = 901;
    else return CDialogIE::FindDispId(name, dispid);
    return true;
  }
  // Called with the dispid that FindDispId handed out. 900 answers a 4-byte integer and 901 a
  // double, which the page sees as 42 and 2.5.
  bool InvokeById(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                  VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override {
    if (dispid == 900) {
      *result = MakeVariantI4(42);
    } else if (dispid == 901) {
      result->vt = VT_R8;
      result->dblVal = 2.5;
    } else {
      // Any other id goes to the base class, so its own methods are still served.
      return CDialogIE::InvokeById(dispid, riid, lcid, flags, params, result, excepInfo, argErr);
    }
    return true;
  }
};

class DialogBridgeTest : public BrowserTest {};

TEST_F(DialogBridgeTest, OwnPageGetsStringsNumbersTrueNullAndAnErrorForUnknownNames) {
  // The probes run while the page parses, so the results are complete once OpenDialog has waited
  // for the load.
  const std::string url = OwnPage("calls.html", std::string(kHead) + kCallsPage);
  CDialogIE* dialog = OpenDialog(url, new NumbersDialog);
  // TestIt echoes its two arguments as "para1:…,para2:…" with the apostrophe, quote and backslash
  // intact. The unknown NoSuchMethod throws a TypeError.
  ASSERT_NE(dialog, nullptr);
  // MinWindow answers true, Href null, the port comes back as text, and
  // the name is resolved ignoring case.
  EXPECT_EQ(RunInPage(*dialog, kProbe),
            R"(["para1:中文 ' \" \\,para2:7",42,2.5,true,null,"80","error:TypeError","function"])");
}

// A page for the foreign cases: it reports whether window.external works,
// and tries a forged call to the private scheme.
constexpr const char* kForeignProbe = R"(<script>
window.results = [];
try { window.results.push(String(window.external.TestIt('x', 1))); }
catch (e) { window.results.push('no external'); }
try {
  const r = new XMLHttpRequest();
  r.open('POST', 'bookshelf-bridge://call/', false);
  r.send(JSON.stringify({token: 'guess', op: 'names', name: 'TestIt'}));
  window.results.push('status ' + r.status);
} catch (e) { window.results.push('blocked'); }
</script>)";

// Loads the probe page from four places outside the page folder JVQ. Each must see no working
// window.external, and its bridge request must not come back with status 200.
TEST_F(DialogBridgeTest, ForeignPagesHaveNoWorkingExternal) {
  httplib::Server server;
  server.Get("/foreign.html", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(kHead) + kForeignProbe, "text/html; charset=utf-8");
  });
  // Binds a free loopback port. The server listens on its own thread while this thread runs the
  // dialog's loop.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  const std::string foreign = "http://127.0.0.1:" + std::to_string(port) + "/foreign.html";

  struct Case {
    const char* name;
    std::string url;
  };
  // The last case writes JVQ/sub/x.html only so that JVQ exists for the ".." path to climb out of;
  // substr(0, 0) adds nothing to the URL.
  const Case cases[] = {
      {"foreign http page", foreign},
      {"data URL", std::string("data:text/html,") + kForeignProbe},
      {"file outside the page folder", OutsidePage("probe.html", std::string(kHead) + kForeignProbe)},
      {"parent-relative path into the page folder's sibling",
       OwnPage("sub/x.html", "x").substr(0, 0) + "file://" + sandbox_.At("JVQ/../outside/probe.html")},
  };
  // One dialog, opened without a URL, loads each case in turn.
  CDialogIE* dialog = OpenDialog("");
  ASSERT_NE(dialog, nullptr);
  for (const Case& c : cases) {
    dialog->Browser()->LoadUri(c.url);
    // Waits until the new page has pushed both of its results; RunInPage returns the length as
    // JSON text "2".
    ASSERT_TRUE(WaitFor([&] { return !dialog->Browser()->IsLoading() && RunInPage(*dialog, "return window.results ? window.results.length : 0;") == "2"; }))
        << c.name;
    const std::string results = RunInPage(*dialog, kProbe);
    EXPECT_NE(results.find("no external"), std::string::npos) << c.name << ": " << results;
    // No "para1" means TestIt never ran; no "status 200" means the bridge did not answer the
    // request successfully.
    EXPECT_EQ(results.find("para1"), std::string::npos) << c.name << ": " << results;
    EXPECT_EQ(results.find("status 200"), std::string::npos) << c.name << ": " << results;
  }
  // Stops the server before joining, or listen_after_bind does not return and the join blocks.
  server.stop();
  serving.join();
}

// An own page sends a bridge request with a guessed token and embeds a frame served over http. The
// own page must get status 403 for the guessed token, and the frame must be able to use neither
// its own external nor its parent's.
TEST_F(DialogBridgeTest, ForeignFrameAndForgedCallsFromAnOwnPageAreRefused) {
  httplib::Server server;
  server.Get("/frame.html", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(kHead) + R"(<script>
let r = [];
try { r.push(String(window.external.TestIt('x', 1))); } catch (e) { r.push('no external'); }
try { r.push(String(parent.external.TestIt('x', 1))); } catch (e) { r.push('no parent external'); }
parent.postMessage(JSON.stringify(r), '*');
</script>)", "text/html; charset=utf-8");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  const std::string frame = "http://127.0.0.1:" + std::to_string(port) + "/frame.html";
  const std::string url = OwnPage("framed.html", std::string(kHead) + R"(<script>
window.results = [];
window.addEventListener('message', (e) => { window.results.push(e.data); });
try {
  const r = new XMLHttpRequest();
  r.open('POST', 'bookshelf-bridge://call/', false);
  r.send(JSON.stringify({token: 'guess', op: 'names', name: 'TestIt'}));
  window.results.push('forged status ' + r.status);
} catch (e) { window.results.push('forged blocked'); }
</script></head><body><iframe src=")" + frame + R"("></iframe></body></html>)");
  CDialogIE* dialog = OpenDialog(url);
  ASSERT_NE(dialog, nullptr);
  // The two results are the status, pushed synchronously, and the message the frame posts.
  ASSERT_TRUE(WaitFor([&] { return RunInPage(*dialog, "return window.results.length;") == "2"; }));
  const std::string results = RunInPage(*dialog, kProbe);
  EXPECT_NE(results.find("forged status 403"), std::string::npos) << results;
  // The frame posts its array as one JSON string, so its quotes appear escaped in kProbe's output.
  EXPECT_NE(results.find(R"(no external\",\"no parent external)"), std::string::npos) << results;
  server.stop();
  serving.join();
}

TEST_F(DialogBridgeTest, OwnPageThatNavigatedToAForeignPageLosesExternal) {
  const std::string own = OwnPage("start.html", std::string(kHead) + "<title>own</title>");
  CDialogIE* dialog = OpenDialog(own);
  ASSERT_NE(dialog, nullptr);
  // external works on the own page before it navigates.
  EXPECT_EQ(RunInPage(*dialog, "return window.external.TestIt('a', 2);"), R"("para1:a,para2:2")");
  const std::string foreign = OutsidePage("away.html", std::string(kHead) + kForeignProbe);
  // The URL is passed as an argument rather than spliced into the function body, so the path needs
  // no quoting.
  RunInPage(*dialog, "location.href = url; return 1;", {{"url", foreign}});
  ASSERT_TRUE(WaitForLoad(*dialog, foreign));
  // Waits for the page outside JVQ to push its own two probe results.
  ASSERT_TRUE(WaitFor([&] { return RunInPage(*dialog, "return window.results ? window.results.length : 0;") == "2"; }));
  const std::string results = RunInPage(*dialog, kProbe);
  EXPECT_NE(results.find("no external"), std::string::npos) << results;
  EXPECT_EQ(results.find("status 200"), std::string::npos) << results;
}

}  // namespace
}  // namespace browsertest
