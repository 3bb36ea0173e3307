// Feeds arbitrary bytes to the AppInterface command layer as a page's
// request text. Every request must be answered, and with no handler of its
// own the answer is always the standard reply: a JSON object with "Return",
// "Status" and "Message". Requests that open a window are queued, never run.
#include <cjson/cJSON.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "browserhost/app_interface.h"

namespace {

class Layer : public CDialogIE_Interface {
 public:
  Layer() : CDialogIE_Interface(AppServerSettings{}) {}
  void QueueScriptCall(const std::string&) override {}
};

void CheckStandardReply(const std::string& reply) {
  cJSON* root = cJSON_Parse(reply.c_str());
  if (root == nullptr) __builtin_trap();
  const cJSON* code = cJSON_GetObjectItemCaseSensitive(root, "Return");
  const cJSON* status = cJSON_GetObjectItemCaseSensitive(root, "Status");
  if (!cJSON_IsString(code) || !cJSON_IsString(status) ||
      !cJSON_IsString(cJSON_GetObjectItemCaseSensitive(root, "Message"))) {
    __builtin_trap();
  }
  if ((std::string(code->valuestring) == "0") != (std::string(status->valuestring) == "0")) {
    __builtin_trap();
  }
  cJSON_Delete(root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Layer layer;
  const std::string request(reinterpret_cast<const char*>(data), size);
  CheckStandardReply(layer.ExecuteAppCommand(request));
  while (auto queued = layer.TakeFirst()) {
    if (queued->kind != PageRequestKind::OpenWindow || !queued->HasArgumentsForKind()) {
      __builtin_trap();
    }
  }
  return 0;
}
