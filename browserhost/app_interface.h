#pragma once
// The AppInterface command layer of a browser dialog: the one JSON command
// channel of the script bridge. A page hands in a request text and gets a
// reply text back; "Authenticate", "DBAccess" and "NewWindow" are handled
// here, every other function goes to ExecuteExtraCommand. Texts are UTF-8.
//
// Request: {"Function": s, "Callback": s, "SessionID": s, "ID": s, "Para": {...}}
// (keys in any letter case; further keys ignored). Reply: a handler's own
// text, or the standard reply printed by cJSON_Print with the echoed header
// values, "Return" (the code as text), "Status" ("0" or "1") and "Message".
#include <memory>
#include <string>
#include <vector>

#include "browserhost/command_js.h"
#include "platform/sync/critical_section.h"
#include "platform/sync/thread.h"

struct cJSON;

struct CJsonDelete {
  void operator()(cJSON* node) const;
};
// Owns a parsed cJSON tree.
using CJsonRoot = std::unique_ptr<cJSON, CJsonDelete>;

// cJSON_Print of the node (a tab before each key and after each colon); the
// empty text when printing fails.
std::string PrintJsonFormatted(const cJSON* node);

// The header keys of a request, in the order their values are collected.
inline constexpr const char* kAppHeaderKeys[] = {"Function", "Callback", "SessionID", "ID", "Para"};

// Parses the request and collects its header values (a non-string value and
// "Para" give the empty text). Returns 0, or 1002000 with the message when
// the text is not JSON or a header key is missing; then root is empty and
// header holds the values collected before the missing key.
int ParseAppRequest(const std::string& request, CJsonRoot& root, std::vector<std::string>& header,
                    std::string& message);

// The standard reply: the collected header values except "Para", then
// "Return", "Status" and "Message", printed formatted.
void BuildAppReply(std::string& reply, const std::vector<std::string>& header, int code,
                   const std::string& message);

// The connection settings a dialog reads once from the INI file.
struct AppServerSettings {
  int interfaceFromFile = 1;  // 1 when "serverUI" of section "system" is 0
  int dataFromFile = 0;       // 1 when "serverdata" of section "system" is 0
  int port = 80;              // "port" of section "appserver"
  std::string server = "127.0.0.1";  // "Server" of "appserver", at most 99 bytes
  std::string root = "/";            // "uri" of "appserver", at most 99 bytes
};

// Reads the settings from the reader's INI file (defaults where missing).
AppServerSettings ReadAppServerSettings();

class CDialogIE_Interface : public Command_JS {
 public:
  // Reads the connection settings from the INI file.
  CDialogIE_Interface();
  explicit CDialogIE_Interface(AppServerSettings settings);
  virtual ~CDialogIE_Interface();

  // Runs one request and returns the reply. Interface thread only.
  std::string ExecuteAppCommand(const std::string& request);

  // Queues a page call written as text (a PageRequest of kind CallScriptText).
  virtual void QueueScriptCall(const std::string& text) = 0;
  // Runs a function this layer does not handle. Returns true when handled;
  // a non-empty result becomes the whole reply, else code and message build
  // the standard one. root stays owned by the layer. The base handles none.
  virtual bool ExecuteExtraCommand(std::string& result, std::string& request, cJSON* root,
                                   const std::vector<std::string>& header, int& code,
                                   std::string& message);

  std::string GetServer() const { return settings_.server; }
  std::string GetUri() const { return settings_.root; }

  // Waits for every request thread to end and forgets them.
  void TerminateWorkerThreads();
  // Request threads started and not yet joined.
  std::size_t RequestThreadCount() const;

 protected:
  const AppServerSettings& Settings() const { return settings_; }

 private:
  struct RequestThread;

  int StartRequestThread(std::string request, std::string& message);
  int QueueNewWindow(const cJSON* root, const std::vector<std::string>& header,
                     std::string& message);
  void JoinFinishedRequestThreads();

  std::vector<std::unique_ptr<RequestThread>> requestThreads_;
  mutable CCriticalSection requestThreadLock_;
  AppServerSettings settings_;
};
