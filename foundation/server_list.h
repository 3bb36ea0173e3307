#pragma once
// Server choice from the global parameter "serverlist": entries joined by
// ';', each "kind#x#y#weight#server". A server of a kind is picked at random
// with a chance of its weight over the kind's total.
#include <string>
#include <vector>

// Picks a server of the kind ("app", "cor", "dat"; compared exactly). False
// and server unchanged when the list names no usable server of that kind.
// Entries with fewer than five fields, a weight of 0 or less, or a server
// field holding '/', '?', '#', '@', white space or control characters are
// never picked. The draw comes from the calling thread's generator
// (platform::ThreadRandomBelow).
bool PickServer(std::string& server, const std::string& kind);
bool PickAppServer(std::string& server);
bool PickCoreServer(std::string& server);
bool PickDataServer(std::string& server);

// Replaces the host part (with its port and any user information) of the
// URL by newHost, keeping the scheme, path, query and fragment. The host
// begins after the URL's first "//" (after "///" when a third slash follows
// it, as in file URLs), or at the start when there is no "//"; it ends at
// the first '/', '?' or '#' after that. Always true.
bool ReplaceUrlHost(std::string& url, const std::string& newHost);

// Puts a picked data server into the URL as its host; false (URL
// unchanged) when no data server is listed.
bool RewriteUrlToDataServer(std::string& url);

namespace foundation {

// One entry of the server list, by its fields.
struct ServerListEntry {
  std::string kind;
  long long weight = 0;
  std::string server;
};

// The usable entries of a server list text, in list order (the rules of
// PickServer applied; weights above 2^32 - 1 count as 2^32 - 1, so the sum
// of any list fits in 64 bits).
std::vector<ServerListEntry> ParseServerList(const std::string& list);

// The weighted pick over a server list text, as PickServer does it.
bool PickServerFromList(const std::string& list, const std::string& kind, std::string& server);

}  // namespace foundation
