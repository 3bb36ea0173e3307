/*
 * Tests Command_JS, the queue of PageRequest items: oldest-first order with null pushes dropped,
 * the number of arguments each request kind needs, and pushes from several threads at once.
 * Request builds a request of one kind with the given arguments.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "browserhost/command_js.h"
#include "platform/sync/thread.h"

namespace {

std::unique_ptr<PageRequest> Request(PageRequestKind kind, std::vector<std::string> args) {
  auto r = std::make_unique<PageRequest>();
  r->kind = kind;
  r->args = std::move(args);
  return r;
}

TEST(CommandJs, RequestsComeOutOldestFirstAndClearDropsTheRest) {
  Command_JS queue;
  EXPECT_EQ(queue.TakeFirst(), nullptr);
  queue.Push(Request(PageRequestKind::Navigate, {"a.html"}));
  queue.Push(Request(PageRequestKind::CallScriptText, {"refresh"}));
  queue.Push(Request(PageRequestKind::CallFunction, {"cb", "0"}));
  queue.Push(nullptr);  // nothing to queue
  EXPECT_EQ(queue.Count(), 3u);
  auto first = queue.TakeFirst();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->kind, PageRequestKind::Navigate);
  EXPECT_EQ(first->args, std::vector<std::string>{"a.html"});
  EXPECT_EQ(queue.TakeFirst()->kind, PageRequestKind::CallScriptText);
  // Clear discards the CallFunction request that is still queued.
  queue.Clear();
  EXPECT_EQ(queue.Count(), 0u);
  EXPECT_EQ(queue.TakeFirst(), nullptr);
}

TEST(CommandJs, KindsKnowWhichArgumentsTheyNeed) {
  struct Case {
    PageRequestKind kind;
    std::size_t args;
    bool enough;
  };
  // One argument is enough for Navigate, CallScriptText and CallFunction. OpenWindow needs six, so
  // five is one short.
  static const Case kCases[] = {
      {PageRequestKind::Navigate, 0, false},       {PageRequestKind::Navigate, 1, true},
      {PageRequestKind::CallScriptText, 0, false}, {PageRequestKind::CallScriptText, 1, true},
      {PageRequestKind::CallFunction, 0, false},   {PageRequestKind::CallFunction, 1, true},
      {PageRequestKind::OpenWindow, 5, false},     {PageRequestKind::OpenWindow, 6, true},
  };
  for (const Case& c : kCases) {
    PageRequest r;
    r.kind = c.kind;
    r.args.assign(c.args, "x");
    EXPECT_EQ(r.HasArgumentsForKind(), c.enough)
        << static_cast<int>(c.kind) << " with " << c.args << " arguments";
  }
}

TEST(CommandJs, ProducersOnManyThreadsLoseNothing) {
  Command_JS queue;
  {
    std::vector<platform::JoinableThread> producers;
    for (int t = 0; t < 4; ++t) {
      producers.emplace_back([&queue, t] {
        for (int i = 0; i < 250; ++i) {
          // Each value carries the producer in its thousands and the push order in the remainder.
          // For example, thread 2's tenth push (i = 9) is 2009.
          queue.Push(Request(PageRequestKind::Navigate, {std::to_string(t * 1000 + i)}));
        }
      });
    }
  }
  std::set<std::string> seen;
  std::vector<int> lastPerThread(4, -1);
  while (auto r = queue.TakeFirst()) {
    const int value = std::stoi(r->args[0]);
    // Values from one producer must come out rising, 2008 before 2009. Values from different
    // producers may interleave in any way.
    EXPECT_GT(value % 1000, lastPerThread[value / 1000]) << "order of one producer kept";
    lastPerThread[value / 1000] = value % 1000;
    seen.insert(r->args[0]);
  }
  // 1000 distinct values are 4 × 250, so no push was lost or duplicated.
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
