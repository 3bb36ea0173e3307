#pragma once
// The page-request queue of a browser dialog: whatever the host wants a page
// to do later is queued here under a lock, from any thread, and the dialog's
// timer takes one request out per tick on the interface thread.
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/sync/critical_section.h"

enum class PageRequestKind : int {
  Navigate = 0,        // args[0] URL
  CallScriptText = 1,  // args[0] a call written as text: name "(" argument ")"
  CallFunction = 2,    // args[0] page function name, args[1..] its arguments
  OpenWindow = 3,      // args: URL, ID, Session, Show, JS_Start, JS_Inject
};

struct PageRequest {
  PageRequestKind kind = PageRequestKind::Navigate;
  // The header values of the AppInterface request that produced it
  // (OpenWindow only).
  std::vector<std::string> header;
  std::vector<std::string> args;

  // True when args holds what the kind needs (one for Navigate and
  // CallScriptText, one or more for CallFunction, six for OpenWindow).
  bool HasArgumentsForKind() const;
};

class Command_JS {
 public:
  Command_JS() = default;
  Command_JS(const Command_JS&) = delete;
  Command_JS& operator=(const Command_JS&) = delete;
  ~Command_JS();

  // Appends at the end; the queue owns the request from then on.
  void Push(std::unique_ptr<PageRequest> request);
  // Removes and returns the oldest request, or null when there is none.
  // The lock is released before the caller runs it.
  std::unique_ptr<PageRequest> TakeFirst();
  // Drops every queued request unrun.
  void Clear();
  std::size_t Count() const;

 private:
  mutable CCriticalSection lock_;
  std::deque<std::unique_ptr<PageRequest>> requests_;
};
