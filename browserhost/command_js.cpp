/*
 * Implements the locked page-request queue. Push appends at the back and TakeFirst removes from
 * the front, so requests run in the order they were queued. Clear and the destructor drop whatever
 * is left.
 */
#include "browserhost/command_js.h"

bool PageRequest::HasArgumentsForKind() const {
  switch (kind) {
    case PageRequestKind::Navigate:
    case PageRequestKind::CallScriptText:
    case PageRequestKind::CallFunction:
      return !args.empty();
    case PageRequestKind::OpenWindow:
      // Six is exactly what QueueNewWindow pushes.
      return args.size() >= 6;
  }
  // Reached only for a kind value outside the enumeration.
  return false;
}

Command_JS::~Command_JS() { Clear(); }

void Command_JS::Push(std::unique_ptr<PageRequest> request) {
  if (!request) return;
  CSingleLock hold(lock_);
  requests_.push_back(std::move(request));
}

std::unique_ptr<PageRequest> Command_JS::TakeFirst() {
  CSingleLock hold(lock_);
  if (requests_.empty()) return nullptr;
  std::unique_ptr<PageRequest> first = std::move(requests_.front());
  requests_.pop_front();
  return first;
}

void Command_JS::Clear() {
  // The requests are swapped out under the lock and destroyed after it is released.
  std::deque<std::unique_ptr<PageRequest>> dropped;
  {
    CSingleLock hold(lock_);
    dropped.swap(requests_);
  }
}

std::size_t Command_JS::Count() const {
  CSingleLock hold(lock_);
  return requests_.size();
}
