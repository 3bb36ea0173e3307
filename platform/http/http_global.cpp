#include "platform/http/http_global.h"

#include <curl/curl.h>

namespace platform {

bool InitHttpGlobal() {
  // A function-local static is initialised exactly once, even when several
  // threads arrive here at the same time.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return initialised;
}

}  // namespace platform
