/*
 * Parses AppInterface request JSON, dispatches on its Function value and builds the reply text.
 * ExecuteAppCommand parses with ParseAppRequest. It hands "Authenticate" and "DBAccess" to a new
 * request thread, queues "NewWindow" as an OpenWindow PageRequest on the inherited Command_JS
 * queue, and offers every other function to ExecuteExtraCommand. Unless a handler returned its own
 * text, BuildAppReply wraps the code and message. Request threads live in requestThreads_ under
 * requestThreadLock_. Finished ones are joined when the next one starts; the rest are joined on
 * TerminateWorkerThreads or destruction.
 */
#include "browserhost/app_interface.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "foundation/global_parameters.h"
#include "platform/base/last_error.h"
#include "platform/base/result_codes.h"

namespace {

constexpr const char* kNewWindowKeys[] = {"URL", "ID", "Session", "Show", "JS_Start", "JS_Inject"};
constexpr const char* kMissingKey = "缺关键字: ";

// Same length plus a case-insensitive prefix match amounts to case-insensitive equality:
// "dbaccess" matches, "DBAccessX" does not.
bool EqualsIgnoringCase(const std::string& a, const char* b) {
  return a.size() == std::strlen(b) && foundation::HasPrefixIgnoringCase(a, b);
}

// Numbers, objects and a missing item all give the empty text.
std::string StringValue(const cJSON* item) {
  return (cJSON_IsString(item) && item->valuestring != nullptr) ? item->valuestring : "";
}

// The work of an "Authenticate" or "DBAccess" thread: none. The request
// copy it was given is freed here, on the thread.
void RunRequestThread(std::string request) { static_cast<void>(request); }

}  // namespace

void CJsonDelete::operator()(cJSON* node) const { cJSON_Delete(node); }

// cJSON_Print allocates the text; it is copied out and released with cJSON_free.
std::string PrintJsonFormatted(const cJSON* node) {
  char* printed = cJSON_Print(node);
  if (printed == nullptr) return {};
  std::string text(printed);
  cJSON_free(printed);
  return text;
}

// root and header are reset first, so a failed parse leaves root empty. Parsing does not require
// the text to end after the JSON value, so trailing text is ignored. On failure, end is where
// cJSON stopped.
int ParseAppRequest(const std::string& request, CJsonRoot& root, std::vector<std::string>& header,
                    std::string& message) {
  root.reset();
  header.clear();
  const char* end = nullptr;
  CJsonRoot parsed(cJSON_ParseWithOpts(request.c_str(), &end, false));
  if (!parsed) {
    // The message quotes the request from the failure point on. at is clamped to the request size
    // so substr cannot throw.
    std::size_t at = end != nullptr ? static_cast<std::size_t>(end - request.c_str()) : 0;
    if (at > request.size()) at = request.size();
    message = "JSON格式有错:" + request.substr(at);
    return rc::kMalformedRequest;
  }
  // Values are collected in kAppHeaderKeys order, so header[0] is always Function. The first
  // missing key stops collection and leaves a partial header.
  for (const char* key : kAppHeaderKeys) {
    const cJSON* item = cJSON_GetObjectItem(parsed.get(), key);
    if (item == nullptr) {
      message = std::string(kMissingKey) + key;
      return rc::kMalformedRequest;
    }
    // "Para" keeps an empty slot, so a successful parse always yields five entries; BuildAppReply
    // echoes only the first four.
    header.push_back(std::string(key) == "Para" ? std::string() : StringValue(item));
  }
  root = std::move(parsed);
  return rc::kSuccess;
}

void BuildAppReply(std::string& reply, const std::vector<std::string>& header, int code,
                   const std::string& message) {
  reply.clear();
  CJsonRoot object(cJSON_CreateObject());
  if (!object) return;
  // The clamp covers partial headers. With "SessionID" missing, for example, header holds two
  // values, so only Function and Callback are echoed; after malformed JSON nothing is echoed.
  const std::size_t echoed = std::min<std::size_t>(header.size(), 4);
  for (std::size_t i = 0; i < echoed; ++i) {
    cJSON_AddStringToObject(object.get(), kAppHeaderKeys[i], header[i].c_str());
  }
  cJSON_AddStringToObject(object.get(), "Return", std::to_string(code).c_str());
  // Any non-zero code, including kNotHandled, reports Status "1".
  cJSON_AddStringToObject(object.get(), "Status", code != 0 ? "1" : "0");
  cJSON_AddStringToObject(object.get(), "Message", message.c_str());
  reply = PrintJsonFormatted(object.get());
}

// The thread sets finished as its last step, so JoinFinishedRequestThreads joins only threads that
// no longer block.
struct CDialogIE_Interface::RequestThread {
  std::atomic<bool> finished{false};
  platform::JoinableThread thread;
};

CDialogIE_Interface::CDialogIE_Interface() : CDialogIE_Interface(ReadAppServerSettings()) {}

CDialogIE_Interface::CDialogIE_Interface(AppServerSettings settings)
    : settings_(std::move(settings)) {}

// Threads are joined before the request queue is cleared.
CDialogIE_Interface::~CDialogIE_Interface() {
  TerminateWorkerThreads();
  Clear();
}

bool CDialogIE_Interface::ExecuteExtraCommand(std::string&, std::string&, cJSON*,
                                              const std::vector<std::string>&, int&,
                                              std::string&) {
  return false;
}

std::string CDialogIE_Interface::ExecuteAppCommand(const std::string& request) {
  std::string result;
  std::string message;
  // A copy is made because it is moved into a request thread or handed, mutable, to
  // ExecuteExtraCommand.
  std::string copy = request;
  CJsonRoot root;
  std::vector<std::string> header;
  int code = ParseAppRequest(copy, root, header, message);
  if (code == rc::kSuccess) {
    const std::string& function = header[0];
    if (EqualsIgnoringCase(function, "Authenticate") || EqualsIgnoringCase(function, "DBAccess")) {
      code = StartRequestThread(std::move(copy), message);
    } else if (EqualsIgnoringCase(function, "NewWindow")) {
      code = QueueNewWindow(root.get(), header, message);
    } else if (!ExecuteExtraCommand(result, copy, root.get(), header, code, message)) {
      code = rc::kNotHandled;
      message = "DesktopApp undefined Function:" + function;
    }
  }
  // Only ExecuteExtraCommand can fill result here; a non-empty result replaces the standard reply
  // entirely.
  if (!result.empty()) return result;
  std::string reply;
  BuildAppReply(reply, header, code, message);
  return reply;
}

int CDialogIE_Interface::QueueNewWindow(const cJSON* root, const std::vector<std::string>& header,
                                        std::string& message) {
  // All six keys must be present, in kNewWindowKeys order, so args matches the OpenWindow layout
  // and passes HasArgumentsForKind. When any key is missing nothing is queued.
  const cJSON* para = cJSON_GetObjectItem(root, "Para");
  auto request = std::make_unique<PageRequest>();
  request->kind = PageRequestKind::OpenWindow;
  for (const char* key : kNewWindowKeys) {
    const cJSON* item = cJSON_GetObjectItem(para, key);
    if (item == nullptr) {
      message = std::string(kMissingKey) + key;
      return rc::kMalformedRequest;
    }
    request->args.push_back(StringValue(item));
  }
  request->header = header;
  Push(std::move(request));
  return rc::kSuccess;
}

int CDialogIE_Interface::StartRequestThread(std::string request, std::string& message) {
  // Finished threads are joined first, so the list does not grow over many requests.
  JoinFinishedRequestThreads();
  auto entry = std::make_unique<RequestThread>();
  // The thread captures the flag's address, not the entry. Moving the unique_ptr into the list
  // later does not move the RequestThread, so the address stays valid.
  std::atomic<bool>* finished = &entry->finished;
  try {
    entry->thread = platform::JoinableThread([finished, mine = std::move(request)]() mutable {
      RunRequestThread(std::move(mine));
      finished->store(true);
    });
  } catch (const std::system_error& e) {
    // A thread that cannot be created surfaces as system_error. Its errno is mapped to a Win32
    // value for the message, and kNoRequestThread is returned without storing an entry.
    const DWORD error = platform::Win32ErrorFromErrno(e.code().value());
    char text[128];
    std::snprintf(text, sizeof text, "System error when create thread,GetLastError() return %d)",
                  static_cast<int>(error));
    message = text;
    return rc::kNoRequestThread;
  }
  // The lock guards only the list append; the thread is already running by then.
  CSingleLock hold(requestThreadLock_);
  requestThreads_.push_back(std::move(entry));
  return rc::kSuccess;
}

void CDialogIE_Interface::JoinFinishedRequestThreads() {
  std::vector<std::unique_ptr<RequestThread>> finished;
  {
    CSingleLock hold(requestThreadLock_);
    for (auto it = requestThreads_.begin(); it != requestThreads_.end();) {
      if ((*it)->finished.load()) {
        finished.push_back(std::move(*it));
        it = requestThreads_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Destroying them joins threads that have already ended their work.
}

void CDialogIE_Interface::TerminateWorkerThreads() {
  std::vector<std::unique_ptr<RequestThread>> all;
  {
    CSingleLock hold(requestThreadLock_);
    // The swap empties the list under the lock, so RequestThreadCount reads 0 straight away.
    all.swap(requestThreads_);
  }
  // Each is joined as it is destroyed here, outside the lock.
}

// The count includes threads that have finished but have not been joined yet.
std::size_t CDialogIE_Interface::RequestThreadCount() const {
  CSingleLock hold(requestThreadLock_);
  return requestThreads_.size();
}
