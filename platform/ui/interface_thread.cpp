/*
 * Binds GTK to one thread and moves work onto it. The first InitInterfaceThread records its caller
 * as the interface thread and initialises GTK once. Queued tasks run as one-shot idle sources on
 * the default main context. PumpMessagesUntil drives that context by hand so a caller on the
 * interface thread can wait without blocking event delivery.
 */
#include "platform/ui/interface_thread.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/ui/gtk_compat.h"

namespace platform {
namespace {

std::once_flag g_initOnce;
bool g_initialised = false;
std::atomic<bool> g_haveThread{false};
std::thread::id g_interfaceThread;

gboolean RunQueuedTask(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void DestroyQueuedTask(gpointer data) { delete static_cast<std::function<void()>*>(data); }

gboolean KeepWaking(gpointer) { return G_SOURCE_CONTINUE; }

}  // namespace

bool InitInterfaceThread() {
  // call_once fixes the thread id and the GTK result from the first caller; a later call from
  // another thread gets false through the IsInterfaceThread check.
  std::call_once(g_initOnce, [] {
    g_interfaceThread = std::this_thread::get_id();
    g_haveThread = true;
    g_initialised = gtk_init_check(nullptr, nullptr);
  });
  return g_initialised && IsInterfaceThread();
}

bool IsInterfaceThread() {
  return g_haveThread && std::this_thread::get_id() == g_interfaceThread;
}

void QueueOnInterfaceThread(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  // The heap copy is freed by DestroyQueuedTask whether the task ran or its source was removed
  // first.
  g_idle_add_full(G_PRIORITY_DEFAULT, RunQueuedTask, heap, DestroyQueuedTask);
}

bool PumpMessagesUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // A ticking source so that a blocking iteration wakes up to look at the
  // predicate and the clock again.
  const guint waker = g_timeout_add(5, KeepWaking, nullptr);
  bool done = predicate();
  while (!done && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    done = predicate();
  }
  g_source_remove(waker);
  return done;
}

}  // namespace platform
