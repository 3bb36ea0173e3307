// Times window.external calls as the page sees them: 10,000 small calls and
// calls that return 1 MB, measured in the page with performance.now().
// The page's clock may be coarse (1 ms), so the mean over the whole loop
// is printed too. Each is set against a reference run in the same page: the same loop
// calling a plain page function that returns the same value.
// Run under a display: xvfb-run -a ./build/bench/bridge_call_bench
#include <cstdio>
#include <string>

#include "browserhost/dialog_ie.h"
#include "foundation/global_parameters.h"
#include "platform/base/program_folder.h"
#include "platform/ui/interface_thread.h"
#include "tests/support/sandbox.h"

namespace {

constexpr const char* kPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><script>
function timeCalls(n, call) {
  const times = [];
  const begin = performance.now();
  for (let i = 0; i < n; i++) {
    const start = performance.now();
    call();
    times.push(performance.now() - start);
  }
  const mean = (performance.now() - begin) / n;
  times.sort((a, b) => a - b);
  return {mean: mean, median: times[Math.floor(n / 2)], p99: times[Math.min(n - 1, Math.floor(n * 0.99))]};
}
const big = 'x'.repeat(1024 * 1024);
function localSmall(a, b) { return 'para1:' + a + ',para2:' + b; }
function localBig() { return big.slice(0); }
</script></head><body></body></html>)";

constexpr const char* kMeasure = R"JS(
const n = Number(count);
const bridge = kind === 'small' ? timeCalls(n, () => window.external.TestIt('a', 1))
                                : timeCalls(n, () => window.external.GetGlobalPara('BENCH_BIG'));
const reference = kind === 'small' ? timeCalls(n, () => localSmall('a', 1))
                                   : timeCalls(n, () => localBig());
return {bridge: bridge, reference: reference,
        meanRatio: reference.mean > 0 ? bridge.mean / reference.mean : null};
)JS";

std::string Measure(CDialogIE& dialog, const std::string& kind, int count) {
  std::string json;
  bool done = false;
  dialog.Browser()->RunPageFunction(kMeasure, {{"kind", kind}, {"count", std::to_string(count)}},
                                    [&](const std::string& value) {
                                      json = value;
                                      done = true;
                                    });
  platform::PumpMessagesUntil([&] { return done; }, std::chrono::minutes(5));
  return json;
}

}  // namespace

int main() {
  if (!platform::InitInterfaceThread()) {
    std::fprintf(stderr, "no display: run under xvfb-run\n");
    return 1;
  }
  testsupport::Sandbox sandbox;
  setenv("BOOKSHELF_REGISTRY_DIR", sandbox.At("registry").c_str(), 1);
  platform::SetProgramFilePathForTest(sandbox.At("bookshelf"));
  const std::string url = "file://" + sandbox.WriteFile("JVQ/bench.html", kPage);
  SetGlobalParameter("BENCH_BIG", std::string(1024 * 1024, 'x'));

  auto* dialog = new CDialogIE;
  if (!dialog->Create(IDD_BROWSER_DIALOG, nullptr)) return 1;
  dialog->Browser()->LoadUri(url);
  platform::PumpMessagesUntil(
      [&] { return dialog->Browser()->Uri() == url && !dialog->Browser()->IsLoading(); });

  std::printf("10000 small calls (ms: mean, median, p99; reference = plain page function):\n%s\n",
              Measure(*dialog, "small", 10000).c_str());
  std::printf("100 calls returning 1 MB (ms: mean, median, p99; reference = page copy of 1 MB):\n%s\n",
              Measure(*dialog, "big", 100).c_str());
  CloseAllBrowserDialogs();
  platform::SetProgramFilePathForTest("");
  return 0;
}
