// Feeds arbitrary bytes to the translation of a page's call arguments: a
// list that is accepted becomes DISPPARAMS whose every value prints back as
// tagged JSON that is accepted again with the same types.
#include <cjson/cJSON.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/dispatch_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::DispatchArguments arguments;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!platform::DispatchArgumentsFromJson(text, arguments, error)) {
    if (error.empty() || arguments.Count() != 0) __builtin_trap();
    return 0;
  }
  DISPPARAMS* params = arguments.Params();
  for (UINT i = 0; i < params->cArgs; ++i) {
    const VARIANT& value = params->rgvarg[i];
    const std::string json = "[" + platform::VariantToJson(value) + "]";
    platform::DispatchArguments again;
    if (value.vt == VT_DISPATCH) continue;  // a script object does not travel back
    if (!platform::DispatchArgumentsFromJson(json, again, error)) __builtin_trap();
    if (again.Params()->rgvarg[0].vt != value.vt) __builtin_trap();
  }
  return 0;
}
