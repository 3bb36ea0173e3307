#include "foundation/server_list_probe.h"

#include "foundation/config_file.h"
#include "foundation/files.h"
#include "foundation/global_parameters.h"
#include "foundation/http_requests.h"
#include "foundation/paths.h"
#include "foundation/string_lists.h"

namespace {

constexpr char kServerListKey[] = "serverlist";
constexpr char kTestUrlKey[] = "url_testServer";

std::string WorkFilePath() { return JoinPath(JoinPath(GetAppSystemDir(), "tmp"), "grr.dat"); }

std::vector<std::string> Split(const std::string& text, const char* delimiters) {
  std::vector<std::string> pieces;
  SplitByChars(text.c_str(), pieces, delimiters);
  return pieces;
}

// True when the list names a server of each kind that the reader needs.
bool HasAppAndDataServers(const std::vector<std::vector<std::string>>& entries) {
  bool app = false;
  bool dat = false;
  for (const auto& fields : entries) {
    app = app || fields[0] == "app";
    dat = dat || fields[0] == "dat";
  }
  return app && dat;
}

}  // namespace

CServerListProbe::CServerListProbe() : CServerListProbe(&CServerListProbe::StoreServerList) {}

CServerListProbe::CServerListProbe(ListStore store) : store_(std::move(store)) {}

CServerListProbe::~CServerListProbe() { Stop(); }

void CServerListProbe::StoreServerList(const std::string& list) {
  // Config.EF keeps the list for the next start; a failed write is not
  // reported, the parameter is set all the same.
  SetConfigParameter("", kServerListKey, list);
  SetGlobalParameter(kServerListKey, list);
}

void CServerListProbe::Start(const std::string& sources) {
  if (running_ || stopped_) return;
  running_ = true;
  stopRequested_ = false;
  stopEvent_.ResetEvent();
  // The thread of an earlier run has ended (running was false); Start joins it.
  if (!thread_.Start([this, sources] { ServerProbeThread(this, sources); })) running_ = false;
}

void CServerListProbe::Stop() {
  stopRequested_ = true;
  stopEvent_.SetEvent();
  thread_.Join();
  stopped_ = true;
}

std::string CServerListProbe::TestServers(const std::string& list) {
  std::string testUrl = GetGlobalParameter(kTestUrlKey);
  if (testUrl.empty()) return std::string();
  std::vector<std::vector<std::string>> answering;
  for (const std::string& entry : Split(list, ";")) {
    if (stopRequested_) break;
    std::vector<std::string> fields = Split(entry, "#");
    if (fields.size() < 5) continue;
    std::string url = testUrl;
    foundation::ReplaceAll(url, "$SERVER$", fields[4]);
    std::string scratch;
    if (HttpGetToFile(&stopEvent_, 0, &scratch, nullptr, nullptr, nullptr, url) == 0) {
      fields.resize(5);
      answering.push_back(fields);
    }
  }
  if (!HasAppAndDataServers(answering)) return std::string();
  std::string tested;
  for (const auto& f : answering) {
    if (!tested.empty()) tested += ";";
    tested += f[0] + "#" + f[1] + "#" + f[2] + "#" + f[3] + "#" + f[4];
  }
  return tested;
}

void ServerProbeThread(CServerListProbe* probe, const std::string& sources) {
  ++probe->activeThreads_;
  std::string workFile = WorkFilePath();
  CreateParentDirectories(workFile);
  for (const std::string& source : Split(sources, ";")) {
    if (probe->stopRequested_) break;
    std::string list;
    int isText = 0;
    int result = HttpGetToFile(&probe->stopEvent_, 1, &list, &isText, &workFile, nullptr, source);
    // Only a non-empty text reply is a server list; anything else counts
    // as a source that failed.
    if (result != 0 || isText != 1 || list.empty()) continue;
    probe->store_(list);
    std::string tested = probe->TestServers(list);
    if (!tested.empty()) probe->store_(tested);
    break;
  }
  --probe->activeThreads_;
  probe->running_ = false;
}
