/*
 * Copies the in-memory global parameters into a JSON object as string members. A snapshot is taken
 * first, and the members are then added under a file-local lock, so concurrent callers add one at
 * a time.
 */
#include "browserhost/page_parameters.h"

#include <cjson/cJSON.h>

#include <map>
#include <string>

#include "foundation/global_parameters.h"
#include "platform/sync/critical_section.h"

namespace {

CCriticalSection& AddLock() {
  static CCriticalSection lock;
  return lock;
}

}  // namespace

void AddGlobalParasToJson(cJSON* object) {
  if (object == nullptr) return;
  std::map<std::string, std::string> copy;
  CopyGlobalParameters(copy);
  CSingleLock hold(AddLock());
  for (const auto& [key, value] : copy) {
    cJSON_AddStringToObject(object, key.c_str(), value.c_str());
  }
}
