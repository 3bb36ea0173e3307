// The page-request pump: one queued request per timer tick, page functions
// called with their arguments as values, the start script run once.
#include "foundation/global_parameters.h"
#include "tests/browserhost/browser_fixture.h"

namespace browsertest {
namespace {

// The page is appended to kHead and closes the head element. rec stores each call's arguments as
// an array in window.calls, show forwards its arguments unchanged, and refresh puts "refresh" in
// front of them.
constexpr const char* kRecorderPage = R"(<title>pump</title><script>
window.calls = [];
function rec() { window.calls.push(Array.prototype.slice.call(arguments)); }
function show() { rec.apply(null, arguments); }
function refresh() { rec.apply(null, ['refresh'].concat(Array.prototype.slice.call(arguments))); }
</script></head><body></body></html>)";

// Records the queue length the pump sees at each of its ticks.
class CountingDialog : public CDialogIE {
 public:
  // Only ticks of the page-request timer are recorded; other timers pass through untouched.
  void OnTimerHook(UINT_PTR timerId) override {
    // Count() is the queue length, so a value is recorded once per pump tick.
    if (timerId == PageRequestTimerId()) queueAtTick.push_back(Count());
  }
  std::vector<std::size_t> queueAtTick;
};

class PagePumpTest : public BrowserTest {
 protected:
  // RunInPage returns the page's value as JSON text, so the calls compare as a JSON array string.
  std::string Calls(CDialogIE& dialog) { return RunInPage(dialog, "return window.calls;"); }
  bool WaitForCalls(CDialogIE& dialog, int count) {
    return WaitFor([&] {
      // The length also comes back as text, which is why the count is compared as a decimal
      // string.
      return RunInPage(dialog, "return window.calls.length;") == std::to_string(count);
    });
  }
};

TEST_F(PagePumpTest, ThreeRequestsRunInOrderOnThreeTicks) {
  auto* dialog = new CountingDialog;
  ASSERT_NE(OpenDialog(OwnPage("pump.html", std::string(kHead) + kRecorderPage), dialog), nullptr);
  // Ticks recorded while the page loaded are dropped, so only the three queued requests count.
  dialog->queueAtTick.clear();
  dialog->QueueScriptCallback("rec", {"a"});
  dialog->QueueScriptCallback("rec", {"b"});
  dialog->QueueScriptCallback("rec", {"c"});
  ASSERT_TRUE(WaitForCalls(*dialog, 3));
  EXPECT_EQ(Calls(*dialog), R"([["a"],["b"],["c"]])");
  ASSERT_GE(dialog->queueAtTick.size(), 3u);
  // The counts 3, 2, 1 show one request leaving the queue per tick. The hook sees the queue before
  // that tick's request is taken.
  EXPECT_EQ(std::vector<std::size_t>(dialog->queueAtTick.begin(), dialog->queueAtTick.begin() + 3),
            (std::vector<std::size_t>{3, 2, 1}));
}

TEST_F(PagePumpTest, ArgumentsReachThePageVerbatimAndRunNothingElse) {
  CDialogIE* dialog = OpenDialog(OwnPage("pump.html", std::string(kHead) + kRecorderPage));
  ASSERT_NE(dialog, nullptr);
  // The arguments are text that would end a quoted script string, quotes and backslashes, an empty
  // string and "0". All must arrive as plain string values.
  dialog->QueueScriptCallback("rec", {"');alert(1)//", "中文\"\\", "", "0"});
  ASSERT_TRUE(WaitForCalls(*dialog, 1));
  EXPECT_EQ(Calls(*dialog), R"([["');alert(1)//","中文\"\\","","0"]])");
  // No message box may open, which shows that nothing in the arguments ran as script.
  EXPECT_TRUE(boxes_->Boxes().empty());
}

TEST_F(PagePumpTest, ScriptTextCallsNameWithItsOneUnescapedArgument) {
  struct Case {
    const char* text;
    const char* expected;  // the page's record of the call
  };
  // A bare name is called with no argument, spaces around a single-quoted argument are dropped,
  // and the escaped \n arrives as a real newline. The last text stays one argument and opens no
  // message box.
  static constexpr Case kCases[] = {
      {"refresh", R"(["refresh"])"},
      {"show( 'abc' )", R"(["abc"])"},
      {"show('a\\nb')", R"(["a\nb"])"},
      {"rec(');alert(1)//')", R"([";alert(1)//"])"},
  };
  CDialogIE* dialog = OpenDialog(OwnPage("pump.html", std::string(kHead) + kRecorderPage));
  ASSERT_NE(dialog, nullptr);
  int count = 0;
  for (const Case& c : kCases) {
    dialog->QueueScriptCall(c.text);
    // Each call must arrive before the next is queued, so the last entry in window.calls belongs
    // to this case.
    ASSERT_TRUE(WaitForCalls(*dialog, ++count)) << c.text;
    EXPECT_EQ(RunInPage(*dialog, "return window.calls[window.calls.length - 1];"), c.expected)
        << c.text;
  }
  EXPECT_TRUE(boxes_->Boxes().empty());
}

TEST_F(PagePumpTest, RequestWithTooFewArgumentsIsDroppedAndTheNextOneRuns) {
  CDialogIE* dialog = OpenDialog(OwnPage("pump.html", std::string(kHead) + kRecorderPage));
  ASSERT_NE(dialog, nullptr);
  // The registered dialog count is taken before the request so a window opened by mistake would
  // show.
  const std::size_t dialogs = browserhost::RegisteredBrowserDialogCount();
  auto shortRequest = std::make_unique<PageRequest>();
  shortRequest->kind = PageRequestKind::OpenWindow;
  // OpenWindow given only two arguments, while the full request elsewhere has six.
  shortRequest->args = {"file:///nowhere", "w9"};
  dialog->Push(std::move(shortRequest));
  dialog->QueueScriptCallback("rec", {"after"});
  ASSERT_TRUE(WaitForCalls(*dialog, 1));
  // The short request was dropped without opening a window, and the request after it still ran, so
  // dropping does not stall the queue.
  EXPECT_EQ(browserhost::RegisteredBrowserDialogCount(), dialogs);
}

TEST_F(PagePumpTest, OpenWindowWithoutSessionReplacesTheWindowOfTheSameId) {
  CDialogIE* opener = OpenDialog(OwnPage("pump.html", std::string(kHead) + kRecorderPage));
  ASSERT_NE(opener, nullptr);
  const std::string target = OwnPage("target.html", std::string(kHead) + "<title>t</title>");
  auto openRequest = [&](const std::string& id) {
    auto request = std::make_unique<PageRequest>();
    request->kind = PageRequestKind::OpenWindow;
    // Builds a six-argument OpenWindow request for the target page with the given window ID.
    request->args = {target, id, "0", "1", "", ""};
    opener->Push(std::move(request));
  };
  openRequest("w1");
  ASSERT_TRUE(WaitFor([] { return browserhost::FindBrowserDialogsById("w1").size() == 1; }));
  CDialogIE* first = browserhost::FindBrowserDialogsById("w1")[0];
  ASSERT_TRUE(WaitForLoad(*first, target));
  EXPECT_TRUE(first->IsWindowVisible());
  openRequest("w1");
  // The second request for w1 leaves exactly one w1 dialog, and it is a different object from the
  // first.
  ASSERT_TRUE(WaitFor([&] {
    auto found = browserhost::FindBrowserDialogsById("w1");
    return found.size() == 1 && found[0] != first;
  }));
  // "0"-prefixed ids never replace a window.
  openRequest("0w");
  openRequest("0w");
  // Both 0w requests stay open side by side.
  ASSERT_TRUE(WaitFor([] { return browserhost::FindBrowserDialogsById("0w").size() == 2; }));
}

TEST_F(PagePumpTest, StartScriptRunsOnceAcrossReloads) {
  const std::string url = OwnPage("start.html", std::string(kHead) + R"(<script>
function init(v) {
  window.external.SetGlobalPara('STARTARG', v);
  const n = Number(window.external.GetGlobalPara('STARTS') || '0') + 1;
  window.external.SetGlobalPara('STARTS', String(n));
}
function mark(v) { window.external.SetGlobalPara('MARK', v); }
</script></head><body></body></html>)");
  // Global parameters are shared by every page, so the counter is reset before this dialog starts.
  SetGlobalParameter("STARTS", "0");
  auto* dialog = new CDialogIE;
  dialog->SetWindowId("s1");
  dialog->Request().url = url;
  // The start script's quoted argument contains a space and must arrive whole as "x y".
  dialog->Request().startScript = "init('x y')";
  ASSERT_TRUE(dialog->Create(IDD_BROWSER_DIALOG, nullptr));
  ASSERT_TRUE(WaitFor([] { return GetGlobalParameter("STARTS") == "1"; }));
  EXPECT_EQ(GetGlobalParameter("STARTARG"), "x y");
  dialog->Browser()->Reload();
  ASSERT_TRUE(WaitForLoad(*dialog, url));
  // A callback queued after the reload shows the pump still runs. Waiting for it also gives a
  // second start a chance to appear before STARTS is checked.
  dialog->QueueScriptCallback("mark", {"after reload"});
  ASSERT_TRUE(WaitFor([] { return GetGlobalParameter("MARK") == "after reload"; }));
  // STARTS must still be 1 after the reload, since the start script runs only once.
  EXPECT_EQ(GetGlobalParameter("STARTS"), "1");
}

}  // namespace
}  // namespace browsertest
