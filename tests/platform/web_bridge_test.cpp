// The web layer under a real WebKitGTK view: window.external reaches the
// host's automation object synchronously, only from the program's own pages.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/encoding.h"
#include "platform/ui/dialog_ex.h"
#include "platform/ui/interface_thread.h"
#include "platform/web/own_pages.h"
#include "platform/web/web_view.h"
#include "tests/support/sandbox.h"

namespace {

// Knows one method, Echo (DISPID 5), which answers its first argument.
class EchoDispatch : public IDispatch {
 public:
  // Refuses every interface, so the view can reach this object only through the IDispatch pointer
  // that the host hands out.
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Counts are fixed at 1 because the object is a member of TestHost and lives as long as the
  // host, so no release may free it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Only Echo resolves, to DISPID 5. Any other name, such as the page's Missing, fails here, so
  // Invoke is never reached for it.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    ids[0] = std::u16string(names[0]) == u"Echo" ? 5 : DISPID_UNKNOWN;
    return ids[0] == 5 ? S_OK : DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    ++calls;
    // DISPPARAMS lists arguments in reverse, so the first argument is the last element of rgvarg.
    // A call with no arguments leaves result untouched but is still counted.
    if (id == 5 && params->cArgs > 0) *result = params->rgvarg[params->cArgs - 1];
    return S_OK;
  }
  // Counts every Invoke whatever the DISPID.
  int calls = 0;
};

class TestHost : public platform::WebViewHost {
 public:
  explicit TestHost(std::string folder) { rules.folder = std::move(folder); }
  IDispatch* BridgeObject() override { return &dispatch; }
  // OwnPageRules with only the folder set decides whether a page may use the bridge. Here the
  // folder is the sandbox's ui folder.
  bool IsOwnPage(const std::string& url) override { return rules.IsOwnPage(url); }
  std::vector<std::string> OwnPagePatterns() override { return rules.Patterns(); }
  void OnLoadFinished(const std::string&) override { ++loads; }

  platform::OwnPageRules rules;
  EchoDispatch dispatch;
  int loads = 0;
};

// Built from template 9001, which SetUp registers with browser control 1000, the control the view
// attaches to.
class BrowserWindow : public CDialogEx {
 public:
  BrowserWindow() : CDialogEx(9001, nullptr) {}
};

// Returns window.results as JSON, or null when the page never set it. It pumps messages until the
// callback fires and returns an empty string after ten seconds without one.
std::string PageResult(platform::WebView& view) {
  std::string json;
  bool done = false;
  view.RunPageFunction("return window.results === undefined ? null : window.results;",
                       {}, [&](const std::string& value) {
                         json = value;
                         done = true;
                       });
  platform::PumpMessagesUntil([&] { return done; }, std::chrono::seconds(10));
  return json;
}

// Records three outcomes in order: the echoed string with quotes, a backslash and non-ASCII text,
// the echoed number, and whether an unknown method throws.
constexpr const char* kProbePage = R"(<html><head><meta charset="utf-8"><script>
window.results = [];
try { window.results.push(window.external.Echo('中文 \' " \\ ok')); } catch (e) { window.results.push('error:' + e.message); }
try { window.results.push(window.external.Echo(7)); } catch (e) { window.results.push('error'); }
try { window.external.Missing(); window.results.push('no error'); } catch (e) { window.results.push('unknown'); }
</script></head><body></body></html>)";

class WebBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::InitInterfaceThread());
    platform::RegisterDialogTemplate(9001, {"t", 300, 200, {{1000, platform::ControlKind::Browser, "", 0, 0, 300, 200}}});
  }
};

TEST_F(WebBridgeTest, OwnPageCallsSynchronouslyAndForeignPagesCannot) {
  testsupport::Sandbox sandbox;
  sandbox.WriteFile("ui/probe.html", kProbePage);
  sandbox.WriteFile("outside/probe.html", kProbePage);
  TestHost host(sandbox.At("ui"));
  BrowserWindow window;
  ASSERT_TRUE(window.Create(9001, nullptr));
  platform::WebView view(host);
  ASSERT_TRUE(view.Create(window.Window(), 1000));

  view.LoadUri("file://" + sandbox.At("ui/probe.html"));
  ASSERT_TRUE(platform::PumpMessagesUntil([&] { return host.loads == 1; }));
  // The quote and backslash are escaped again by JSON. An exact match shows the string crossed the
  // bridge unchanged and that the answers came back within the same script run.
  EXPECT_EQ(PageResult(view), R"(["中文 ' \" \\ ok",7,"unknown"])");

  view.LoadUri("file://" + sandbox.At("outside/probe.html"));
  ASSERT_TRUE(platform::PumpMessagesUntil([&] { return host.loads == 2; }));
  const std::string outside = PageResult(view);
  // Echo's answer would contain ok, so its absence means the outside page reached nothing.
  EXPECT_EQ(outside.find("ok"), std::string::npos) << outside;
  // Two calls, both Echo from the own page: Missing stopped at GetIDsOfNames, and the outside page
  // never reached Invoke.
  EXPECT_EQ(host.dispatch.calls, 2);
}

}  // namespace
