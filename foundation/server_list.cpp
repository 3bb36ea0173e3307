/*
 * Parses the "serverlist" global parameter into kind, weight and server entries and picks one
 * server of a kind at random in proportion to its weight, then can put it into a URL as the host.
 * ParseServerList filters the entries and caps their weights. PickServerFromList sums the weights
 * of the kind, draws one number below that sum and walks a running sum to the entry it falls in.
 * PickServer reads the parameter on every call, so a changed list applies to the next pick.
 */
#include "foundation/server_list.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/global_parameters.h"
#include "foundation/string_lists.h"
#include "platform/sync/thread_random.h"

namespace {

// Each weight is capped to 32 bits, so the uint64 total cannot overflow for any realistic entry
// count.
constexpr long long kMaxWeight = 0xFFFFFFFFll;

// Non-empty pieces of text between any of the delimiter characters.
std::vector<std::string> SplitNonEmpty(const std::string& text, const char* delimiters) {
  std::vector<std::string> pieces;
  SplitByChars(text.c_str(), pieces, delimiters);
  return pieces;
}

bool IsUsableServer(std::string_view server) {
  for (unsigned char c : server) {
    // Rejects space, control bytes and DEL; the next line rejects the characters that would end or
    // split a URL host.
    if (c <= 0x20 || c == 0x7F) return false;
    if (c == '/' || c == '?' || c == '#' || c == '@') return false;
  }
  return !server.empty();
}

}  // namespace

namespace foundation {

std::vector<ServerListEntry> ParseServerList(const std::string& list) {
  std::vector<ServerListEntry> entries;
  for (const std::string& entryText : SplitNonEmpty(list, ";")) {
    // Empty pieces are dropped, so an empty field shifts later fields left: "app##y#5#s" yields
    // four fields and is skipped.
    std::vector<std::string> fields = SplitNonEmpty(entryText, "#");
    if (fields.size() < 5) continue;
    // atoll gives 0 for non-numeric text, so such an entry falls out at the weight test.
    long long weight = std::atoll(fields[3].c_str());
    if (weight <= 0 || !IsUsableServer(fields[4])) continue;
    entries.push_back({fields[0], weight > kMaxWeight ? kMaxWeight : weight, fields[4]});
  }
  return entries;
}

bool PickServerFromList(const std::string& list, const std::string& kind, std::string& server) {
  std::vector<ServerListEntry> entries = ParseServerList(list);
  std::uint64_t total = 0;
  for (const ServerListEntry& e : entries) {
    if (e.kind == kind) total += static_cast<std::uint64_t>(e.weight);
  }
  if (total == 0) return false;
  // With weights 3 then 1 for the kind, total is 4. Draws 0–2 stop at the first entry (runningSum
  // 3) and draw 3 stops at the second (runningSum 4).
  const std::uint64_t draw = platform::ThreadRandomBelow(total);
  std::uint64_t runningSum = 0;
  for (const ServerListEntry& e : entries) {
    if (e.kind != kind) continue;
    runningSum += static_cast<std::uint64_t>(e.weight);
    if (draw < runningSum) {
      server = e.server;
      return true;
    }
  }
  return false;  // not reached: draw < total
}

}  // namespace foundation

bool PickServer(std::string& server, const std::string& kind) {
  const std::string list = GetGlobalParameter("serverlist");
  // An unset or empty parameter means no pick, without parsing.
  if (list.empty()) return false;
  return foundation::PickServerFromList(list, kind, server);
}

bool PickAppServer(std::string& server) { return PickServer(server, "app"); }
bool PickCoreServer(std::string& server) { return PickServer(server, "cor"); }
bool PickDataServer(std::string& server) { return PickServer(server, "dat"); }

bool ReplaceUrlHost(std::string& url, const std::string& newHost) {
  std::size_t hostStart = 0;
  std::size_t slashes = url.find("//");
  if (slashes != std::string::npos) {
    hostStart = slashes + 2;
    if (hostStart < url.size() && url[hostStart] == '/') ++hostStart;
  }
  std::size_t hostEnd = url.find_first_of("/?#", hostStart);
  std::string result = url.substr(0, hostStart) + newHost;
  if (hostEnd != std::string::npos) result += url.substr(hostEnd);
  url = std::move(result);
  return true;
}

bool RewriteUrlToDataServer(std::string& url) {
  std::string server;
  if (!PickDataServer(server)) return false;
  return ReplaceUrlHost(url, server);
}
