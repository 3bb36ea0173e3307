/*
 * Tests weighted server picking from a "serverlist" text of semicolon-separated entries with
 * '#'-separated fields. In these entries the first field must equal the requested kind exactly,
 * the fourth is the weight and the fifth is the server. InjectedDraws replaces the calling
 * thread's random source with a counter or a fixed value, so every pick is determined and counts
 * can be compared exactly. Further tests cover weight capping, the global-parameter wrappers that
 * pick app, data or core servers, and replacing a URL's host.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "foundation/global_parameters.h"
#include "foundation/server_list.h"
#include "platform/sync/thread_random.h"

namespace {

// Makes the calling thread's generator yield the given values in turn.
class InjectedDraws {
 public:
  // The replacement lasts only for the object's lifetime; the destructor passes nullptr so later
  // tests get the normal generator back.
  explicit InjectedDraws(std::function<std::uint64_t()> source) {
    platform::SetThreadRandomSourceForTest(std::move(source));
  }
  ~InjectedDraws() { platform::SetThreadRandomSourceForTest(nullptr); }
};

// Runs the picker once per draw, feeding draws 0, 1, 2 and so on, and counts each server returned.
// Failed picks are not counted, so a list with no usable entry gives an empty map. For example,
// with weights 3 and 1 over 400 draws the expected split is 300 and 100.
std::map<std::string, int> CountPicks(const std::string& list, const std::string& kind, int draws) {
  std::uint64_t next = 0;
  InjectedDraws inject([&] { return next++; });
  std::map<std::string, int> counts;
  for (int i = 0; i < draws; ++i) {
    std::string server = "<none>";
    if (foundation::PickServerFromList(list, kind, server)) ++counts[server];
  }
  return counts;
}

TEST(ServerList, PickFollowsTheWeights) {
  struct Case {
    const char* list;
    const char* kind;
    int draws;
    std::map<std::string, int> expected;
  };
  // The cases expect entries to be skipped for any of these: a zero, negative or non-numeric
  // weight, a kind in other letter case, fewer than five fields, or a server holding '/', '?',
  // '@', whitespace or control bytes. A weight such as "7x" is read as 7, and fields past the
  // fifth are ignored.
  const Case cases[] = {
      {"dat#1#2#3#a:80;dat#1#2#1#b:81", "dat", 400, {{"a:80", 300}, {"b:81", 100}}},
      {"dat#1#2#3#a;app#1#2#5#x;dat#1#2#1#b", "app", 10, {{"x", 10}}},
      {"dat#1#2#0#zero;DAT#1#2#5#upper;dat#1#2#2#ok", "dat", 10, {{"ok", 10}}},
      {"dat#1#2#-4#neg;dat#1#2#abc#word;dat#1#2#7x#seven", "dat", 7, {{"seven", 7}}},
      {"dat#1##3#four_fields;dat#1#2#3", "dat", 5, {}},
      {"dat#1#2#1#a#extra#fields", "dat", 3, {{"a", 3}}},
      {";;;", "dat", 3, {}},
      {"", "dat", 3, {}},
      {"dat#1#2#1#a/b;dat#1#2#1#a?b;dat#1#2#1#u@h;dat#1#2#1#a b;dat#1#2#1#a\tb;dat#1#2#1#ok",
       "dat", 4, {{"ok", 4}}},
      {"dat#1#2#1#ctl\x01;dat#1#2#1#del\x7f", "dat", 2, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountPicks(c.list, c.kind, c.draws), c.expected) << "list: " << c.list;
  }
}

// The total weight is 2000000001, and the expectations show a draw choosing by its remainder
// modulo that total: 1999999999 still lands in big, 2000000000 is the single slot of small, and
// 2000000001 wraps back to big.
TEST(ServerList, HugeWeightIsOneDrawNotAListOfCandidates) {
  struct Case {
    std::uint64_t draw;
    const char* expected;
  };
  static const Case cases[] = {
      {0, "big"}, {1999999999, "big"}, {2000000000, "small"}, {2000000001, "big"},
  };
  const std::string list = "dat#1#2#2000000000#big;dat#1#2#1#small";
  for (const auto& c : cases) {
    InjectedDraws inject([&] { return c.draw; });
    std::string server;
    ASSERT_TRUE(foundation::PickServerFromList(list, "dat", server)) << c.draw;
    EXPECT_EQ(server, c.expected) << "draw " << c.draw;
  }
}

// Any weight above 32 bits is expected to be stored as 0xFFFFFFFF. With two capped entries and c
// weighing 1, the total is 2*0xFFFFFFFF+1, so the injected draw 2*0xFFFFFFFF falls on the last
// slot, which belongs to c.
TEST(ServerList, WeightsBeyond32BitsAreCappedSoTheSumCannotWrap) {
  const auto entries = foundation::ParseServerList(
      "dat#1#2#9223372036854775807#a;dat#1#2#99999999999999999999#b;dat#1#2#1#c");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].weight, 0xFFFFFFFFll);
  EXPECT_EQ(entries[1].weight, 0xFFFFFFFFll);
  InjectedDraws inject([] { return 2ull * 0xFFFFFFFFull; });
  std::string server;
  ASSERT_TRUE(foundation::PickServerFromList(
      "dat#1#2#9223372036854775807#a;dat#1#2#9223372036854775807#b;dat#1#2#1#c", "dat", server));
  EXPECT_EQ(server, "c");
}

// PickAppServer and PickDataServer choose among entries of their own kind in the "serverlist"
// parameter. With no core entry, PickCoreServer returns false and leaves the out string as it was.
// RewriteUrlToDataServer swaps only the host part, and with an empty list it returns false without
// touching the URL.
TEST(ServerList, PickReadsTheServerListParameterAndLeavesTheOutTextWhenNone) {
  SetGlobalParameter("serverlist", "app#1#2#1#app.example:8080;dat#1#2#1#data.example");
  std::string server = "unchanged";
  EXPECT_TRUE(PickAppServer(server));
  EXPECT_EQ(server, "app.example:8080");
  EXPECT_TRUE(PickDataServer(server));
  EXPECT_EQ(server, "data.example");
  server = "unchanged";
  EXPECT_FALSE(PickCoreServer(server));
  EXPECT_EQ(server, "unchanged");

  std::string url = "http://old:1/p/q?x=1";
  EXPECT_TRUE(RewriteUrlToDataServer(url));
  EXPECT_EQ(url, "http://data.example/p/q?x=1");

  SetGlobalParameter("serverlist", "");
  url = "http://old:1/p";
  EXPECT_FALSE(RewriteUrlToDataServer(url));
  EXPECT_EQ(url, "http://old:1/p");
}

// The cases expect everything from the host's start up to the first '/', '?' or '#' to be
// replaced, user info included, while the query and fragment stay as they are. Without "://" the
// host runs from the start of the text, and an empty URL becomes just the new host. In the file
// URL, the segment after the three slashes is treated as the host.
TEST(ServerList, ReplaceUrlHostKeepsSchemePathQueryAndFragment) {
  struct Case {
    const char* url;
    const char* expected;
  };
  static const Case cases[] = {
      {"http://a:8080/x/y?z", "http://b:81/x/y?z"},
      {"http://a:8080", "http://b:81"},
      {"a:8080/x/y", "b:81/x/y"},
      {"noslash", "b:81"},
      {"file:///C:/dir/a.html", "file:///b:81/dir/a.html"},
      {"http://user:pw@a:8080/x", "http://b:81/x"},
      {"http://a:8080?q=1", "http://b:81?q=1"},
      {"http://a#frag", "http://b:81#frag"},
      {"http://a/x?u=file:///c", "http://b:81/x?u=file:///c"},
      {"https://a/x?next=http://c/d", "https://b:81/x?next=http://c/d"},
      {"", "b:81"},
  };
  for (const auto& c : cases) {
    std::string url = c.url;
    EXPECT_TRUE(ReplaceUrlHost(url, "b:81"));
    EXPECT_EQ(url, c.expected) << "url: " << c.url;
  }
}

}  // namespace
