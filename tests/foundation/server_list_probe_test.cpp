/*
 * Checks CServerListProbe. The probe takes the server list from the first of several ';'-separated
 * source URLs that gives one and stores it. When url_testServer is set, it also requests that URL
 * on each server and stores the entries that answered, but only if an app entry is among them.
 * Fake services play the list source and two servers, and a fourth address comes from a service
 * already shut down so nothing answers there. Stored lists are captured through the store
 * callback. RunProbe waits for the probe to finish, stops it, and checks that no worker threads
 * remain.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/config_file.h"
#include "foundation/global_parameters.h"
#include "foundation/server_list_probe.h"
#include "platform/base/program_folder.h"
#include "platform/files/file_io.h"
#include "tests/support/fake_textbook_service.h"
#include "tests/support/http_environment.h"
#include "tests/support/sandbox.h"

// Registered during static initialisation, so gtest sets up the HttpEnvironment before these tests
// run.
static auto* const kHttp = testing::AddGlobalTestEnvironment(new testsupport::HttpEnvironment);

namespace {

using testsupport::FakeTextbookService;
using testsupport::ScriptedAnswer;

// The lists the probe stored, in order.
class StoredLists {
 public:
  // The callback may run on the probe's worker threads, hence the lock around each append. The
  // lambda captures this, so the probe must not outlive this object.
  CServerListProbe::ListStore Store() {
    return [this](const std::string& list) {
      std::lock_guard lock(mutex_);
      lists_.push_back(list);
    };
  }
  // Returns a copy taken under the lock, so callers can compare it while the probe is still
  // running.
  std::vector<std::string> Lists() {
    std::lock_guard lock(mutex_);
    return lists_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lists_;
};

class ServerListProbeTest : public testing::Test {
 protected:
  void SetUp() override {
    // The program path is moved into the sandbox, so files the probe writes, such as
    // system/tmp/grr.dat, land there.
    platform::SetProgramFilePathForTest(box_.At("bookshelf"));
    app_.Script("/jvq/active.txt", ScriptedAnswer::Text("ok"));
    dat_.Script("/jvq/active.txt", ScriptedAnswer::Text("ok"));
    {
      // This service is destroyed at the end of the block, which leaves dead_ holding an address
      // where nothing listens.
      FakeTextbookService gone;
      dead_ = gone.HostAndPort();
    }
    // $SERVER$ is filled with each entry's host and port, which is how app_ and dat_ receive
    // /jvq/active.txt.
    SetGlobalParameter("url_testServer", "http://$SERVER$/jvq/active.txt");
  }
  void TearDown() override {
    // Global parameters and the program path outlive the fixture, so both are reset for later
    // tests.
    SetGlobalParameter("url_testServer", "");
    platform::SetProgramFilePathForTest("");
  }

  // Entries are separated by ';' and fields by '#', with the fifth field holding host and port.
  // The cor entry points at the dead address, and short#1#2 has too few fields.
  std::string List() const {
    return "app#a#b#1#" + app_.HostAndPort() + ";dat#c#d#2#" + dat_.HostAndPort() + "#extra;cor#e#f#1#" + dead_ +
           ";short#1#2";
  }
  // The list expected after testing: only the app and dat entries, the ones that answered, each
  // cut to its first five fields.
  std::string Tested() const {
    return "app#a#b#1#" + app_.HostAndPort() + ";dat#c#d#2#" + dat_.HostAndPort();
  }

  std::vector<std::string> RunProbe(const std::string& sources) {
    CServerListProbe probe(stored_.Store());
    probe.Start(sources);
    // WaitFor polls until the probe reports it is no longer running, and the following Stop must
    // still leave no active threads.
    EXPECT_TRUE(testsupport::WaitFor([&] { return !probe.IsRunning(); }));
    probe.Stop();
    EXPECT_EQ(probe.ActiveThreads(), 0);
    // stored_ is shared across calls within one test, so this returns every list stored so far.
    return stored_.Lists();
  }

  testsupport::Sandbox box_;
  FakeTextbookService service_;
  FakeTextbookService app_;
  FakeTextbookService dat_;
  std::string dead_;
  StoredLists stored_;
};

TEST_F(ServerListProbeTest, SourcesFailingInTurnThenTheAnsweringServersAreStored) {
  service_.Script("/404", ScriptedAnswer::Text("missing", 404));
  service_.Script("/binary", ScriptedAnswer::Binary("app#a#b#1#x"));
  service_.Script("/empty", ScriptedAnswer::Text(""));
  service_.Script("/list", ScriptedAnswer::Text(List()));
  service_.Script("/never", ScriptedAnswer::Text(List()));
  // The sources fail in turn: a 404, a binary reply, an empty item between ";;", and an empty
  // text. /list is the first to give a usable list, so /never is never requested.
  std::string sources = service_.Url("/404") + ";" + service_.Url("/binary") + ";;" + service_.Url("/empty") + ";" +
                        service_.Url("/list") + ";" + service_.Url("/never");
  EXPECT_EQ(RunProbe(sources), (std::vector<std::string>{List(), Tested()}));
  EXPECT_EQ(service_.CountFor("/never"), 0u);
  EXPECT_EQ(app_.CountFor("/jvq/active.txt"), 1u);
  EXPECT_EQ(dat_.CountFor("/jvq/active.txt"), 1u);
  std::string work;
  // The fetched list is also written to this work file under the program's system folder.
  EXPECT_TRUE(platform::ReadWholeFile(box_.At("system/tmp/grr.dat"), work));
  EXPECT_EQ(work, List());
  auto r = service_.RequestsFor("/list").at(0);
  EXPECT_EQ(r.method, "GET");
  // List fetches carry this fixed User-Agent rather than the one HttpRequestText sends.
  EXPECT_EQ(r.Header("User-Agent"), "Tarvo HTTP Client Class");
}

TEST_F(ServerListProbeTest, WithoutATestUrlTheListIsStoredOnce) {
  // With no test URL the servers go untested, so only the fetched list is stored.
  SetGlobalParameter("url_testServer", "");
  service_.Script("/list", ScriptedAnswer::Text(List()));
  EXPECT_EQ(RunProbe(service_.Url("/list")), (std::vector<std::string>{List()}));
  EXPECT_EQ(app_.CountFor("/jvq/active.txt"), 0u);
}

TEST_F(ServerListProbeTest, OnlyDataServersAnsweringKeepsTheFetchedList) {
  // The app server answers 503, so only the dat server passes its test.
  app_.Script("/jvq/active.txt", ScriptedAnswer::Text("down", 503));
  // A "dat" entry whose other fields mention "app" does not count as one.
  std::string list = "app#a#b#1#" + app_.HostAndPort() + ";dat#app#d#2#" + dat_.HostAndPort();
  service_.Script("/list", ScriptedAnswer::Text(list));
  // No app server is among those that answered, so the fetched list is stored alone, without a
  // tested list.
  EXPECT_EQ(RunProbe(service_.Url("/list")), (std::vector<std::string>{list}));
}

TEST_F(ServerListProbeTest, NoSourcesStoresNothing) {
  // An empty source string and one made only of separators both end with nothing stored.
  EXPECT_TRUE(RunProbe("").empty());
  EXPECT_TRUE(RunProbe(";;;").empty());
}

TEST_F(ServerListProbeTest, StopDuringASlowReplyEndsTheProbe) {
  ScriptedAnswer late = ScriptedAnswer::Text(List());
  // The reply would take 20 seconds, far beyond the 5 allowed for Stop below, so Stop has to
  // interrupt the pending request.
  late.delay_before_headers = std::chrono::milliseconds(20000);
  service_.Script("/list", late);
  CServerListProbe probe(stored_.Store());
  probe.Start(service_.Url("/list"));
  probe.Start(service_.Url("/list"));  // ignored while the first runs
  // Waiting until the request has arrived makes Stop interrupt it in flight rather than before it
  // starts.
  ASSERT_TRUE(testsupport::WaitFor([&] { return service_.CountFor("/list") == 1; }));
  auto begin = std::chrono::steady_clock::now();
  probe.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
  EXPECT_FALSE(probe.IsRunning());
  EXPECT_EQ(probe.ActiveThreads(), 0);
  // A second Stop on an already stopped probe must have no further effect.
  probe.Stop();
  EXPECT_TRUE(stored_.Lists().empty());
  // A count of one shows that the second Start sent no request of its own.
  EXPECT_EQ(service_.CountFor("/list"), 1u);
}

TEST_F(ServerListProbeTest, StopDuringTheTestsKeepsTheServersFoundSoFar) {
  // The data server answers, then the stop comes while a slow test waits;
  // the tested part holds no "app" server, so the fetched list stays.
  ScriptedAnswer slow = ScriptedAnswer::Text("ok");
  slow.delay_before_headers = std::chrono::milliseconds(20000);
  app_.Script("/jvq/active.txt", slow);
  std::string list = "dat#c#d#2#" + dat_.HostAndPort() + ";app#a#b#1#" + app_.HostAndPort();
  service_.Script("/list", ScriptedAnswer::Text(list));
  CServerListProbe probe(stored_.Store());
  probe.Start(service_.Url("/list"));
  // Stop is issued only once the slow app test request has reached app_.
  ASSERT_TRUE(testsupport::WaitFor([&] { return app_.CountFor("/jvq/active.txt") == 1; }));
  auto begin = std::chrono::steady_clock::now();
  probe.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
  EXPECT_EQ(stored_.Lists(), (std::vector<std::string>{list}));
}

TEST(ServerListProbeStoreTest, DefaultStoreSetsTheParameter) {
  testsupport::Sandbox box;
  platform::SetProgramFilePathForTest(box.At("bookshelf"));
  // The configuration path is cached, so it is forgotten before the call so the sandboxed program
  // path is used, and again afterwards so later tests do not keep it.
  foundation::ForgetConfigPathForTest();
  // StoreServerList is the default store, and it sets the serverlist global parameter.
  CServerListProbe::StoreServerList("dat#1#2#3#h:1");
  EXPECT_EQ(GetGlobalParameter("serverlist"), "dat#1#2#3#h:1");
  SetGlobalParameter("serverlist", "");
  foundation::ForgetConfigPathForTest();
  platform::SetProgramFilePathForTest("");
}

}  // namespace
