/*
 * Keeps a process-wide, mutex-guarded map from window handles to entries that hold the message
 * target, its timers and any running modal loop. Posted messages and timer ticks travel through
 * the default main context and look the handle up again when they fire, so a window unregistered
 * in between gets nothing. Modal loops are nested GMainLoops; EndModalLoop stores their result in
 * the entry, and RunModalLoop reads it back after the loop returns.
 */
#include "platform/ui/window_table.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/ui/gtk_compat.h"

namespace platform {
namespace {

struct WindowEntry {
  MessageTarget* target = nullptr;
  std::map<UINT_PTR, guint> timers;  // timer id -> main-loop source
  // Non-null only while RunModalLoop runs for this window.
  GMainLoop* modalLoop = nullptr;
  int modalResult = IDCANCEL;
};

struct WindowTable {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, WindowEntry> entries;
  // Handles count up by 4 from this value and are never handed out twice, so a stale handle cannot
  // name a newer window.
  std::uintptr_t nextHandle = 0x10000;
  // Maps case-folded names to their ids; the map's size at insert time gives the next id.
  std::map<std::string, UINT> registeredMessages;
};

WindowTable& Table() {
  static WindowTable table;
  return table;
}

std::uintptr_t Key(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }

MessageTarget* FindTarget(HWND window) {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.entries.find(Key(window));
  return it == table.entries.end() ? nullptr : it->second.target;
}

struct PostedMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

gboolean DeliverPosted(gpointer data) {
  const PostedMessage posted = *static_cast<PostedMessage*>(data);
  // SendMessage looks the handle up again, so a message for a window unregistered since posting
  // finds no target and is dropped.
  SendMessage(posted.window, posted.message, posted.wParam, posted.lParam);
  return G_SOURCE_REMOVE;
}

void DestroyPosted(gpointer data) { delete static_cast<PostedMessage*>(data); }

struct TimerTag {
  HWND window;
  UINT_PTR id;
};

gboolean DeliverTimer(gpointer data) {
  const TimerTag tag = *static_cast<TimerTag*>(data);
  SendMessage(tag.window, WM_TIMER, tag.id, 0);
  // Returning G_SOURCE_CONTINUE keeps the timeout firing each period until KillTimer, a SetTimer
  // restart or UnregisterWindow removes the source.
  return G_SOURCE_CONTINUE;
}

void DestroyTimer(gpointer data) { delete static_cast<TimerTag*>(data); }

// Upper-cases ASCII letters only, so "MyMsg" and "MYMSG" share an id while non-ASCII bytes must
// match exactly.
std::string FoldCase(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

}  // namespace

HWND RegisterWindow(MessageTarget* target) {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  const std::uintptr_t handle = table.nextHandle;
  table.nextHandle += 4;
  table.entries[handle].target = target;
  return reinterpret_cast<HWND>(handle);
}

void UnregisterWindow(HWND window) {
  // The entry is moved out under the lock, and its timers and loop are stopped after unlocking, so
  // those GLib calls run without the table mutex held.
  WindowEntry removed;
  {
    WindowTable& table = Table();
    std::lock_guard lock(table.mutex);
    auto it = table.entries.find(Key(window));
    if (it == table.entries.end()) return;
    removed = std::move(it->second);
    table.entries.erase(it);
  }
  for (const auto& [id, source] : removed.timers) g_source_remove(source);
  if (removed.modalLoop != nullptr) g_main_loop_quit(removed.modalLoop);
}

int RunModalLoop(HWND window) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  {
    WindowTable& table = Table();
    std::lock_guard lock(table.mutex);
    auto it = table.entries.find(Key(window));
    if (it == table.entries.end()) {
      g_main_loop_unref(loop);
      return IDCANCEL;
    }
    it->second.modalLoop = loop;
    it->second.modalResult = IDCANCEL;
  }
  // The mutex is released across the run, so handlers inside the loop can call EndModalLoop,
  // SetTimer or PostMessage, each of which takes it.
  g_main_loop_run(loop);
  // If UnregisterWindow ended the loop, the entry is gone and the result stays IDCANCEL.
  int result = IDCANCEL;
  {
    WindowTable& table = Table();
    std::lock_guard lock(table.mutex);
    auto it = table.entries.find(Key(window));
    if (it != table.entries.end()) {
      result = it->second.modalResult;
      it->second.modalLoop = nullptr;
    }
  }
  g_main_loop_unref(loop);
  return result;
}

bool EndModalLoop(HWND window, int result) {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.entries.find(Key(window));
  if (it == table.entries.end() || it->second.modalLoop == nullptr) return false;
  it->second.modalResult = result;
  g_main_loop_quit(it->second.modalLoop);
  return true;
}

}  // namespace platform

bool IsWindow(HWND window) { return platform::FindTarget(window) != nullptr; }

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(window)) return false;
  auto* posted = new platform::PostedMessage{window, message, wParam, lParam};
  // DestroyPosted frees the heap copy after delivery, or when the idle source is removed without
  // running.
  g_idle_add_full(G_PRIORITY_DEFAULT, platform::DeliverPosted, posted, platform::DestroyPosted);
  return true;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  platform::MessageTarget* target = platform::FindTarget(window);
  return target == nullptr ? 0 : target->OnMessage(message, wParam, lParam);
}

UINT RegisterWindowMessage(const std::string& name) {
  if (name.empty()) return 0;
  platform::WindowTable& table = platform::Table();
  std::lock_guard lock(table.mutex);
  auto [it, added] = table.registeredMessages.emplace(
      platform::FoldCase(name),
      kFirstRegisteredMessage + static_cast<UINT>(table.registeredMessages.size()));
  return it->second;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT periodMs) {
  if (id == 0) return 0;
  platform::WindowTable& table = platform::Table();
  std::lock_guard lock(table.mutex);
  auto it = table.entries.find(platform::Key(window));
  if (it == table.entries.end()) return 0;
  auto old = it->second.timers.find(id);
  // Removing the previous source first makes SetTimer with a live id restart that timer with the
  // new period instead of leaving two sources ticking.
  if (old != it->second.timers.end()) g_source_remove(old->second);
  it->second.timers[id] =
      g_timeout_add_full(G_PRIORITY_DEFAULT, periodMs, platform::DeliverTimer,
                         new platform::TimerTag{window, id}, platform::DestroyTimer);
  return id;
}

bool KillTimer(HWND window, UINT_PTR id) {
  guint source = 0;
  {
    platform::WindowTable& table = platform::Table();
    std::lock_guard lock(table.mutex);
    auto it = table.entries.find(platform::Key(window));
    if (it == table.entries.end()) return false;
    auto timer = it->second.timers.find(id);
    if (timer == it->second.timers.end()) return false;
    source = timer->second;
    it->second.timers.erase(timer);
  }
  g_source_remove(source);
  return true;
}
