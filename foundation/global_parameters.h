#pragma once
// The process-wide store of global parameters: upper-cased key to text
// value. Keys beginning "_INI_" (any case) live in the INI file's section
// "_GlobalPara_" under the key as the caller spells it; all other keys live
// in memory for the life of the process. The values of the URL template
// keys have their server placeholders filled at every read.
#include <map>
#include <string>

#include "platform/sync/critical_section.h"

class GlobalParameterStore {
 public:
  // The one store of the process.
  static GlobalParameterStore& Instance();

  void Set(const std::string& upperKey, const std::string& value);
  // The value, or the empty text.
  std::string Get(const std::string& upperKey);
  // target[key] = value for every pair.
  void CopyTo(std::map<std::string, std::string>& target);

 private:
  GlobalParameterStore() = default;

  CCriticalSection lock_;
  std::map<std::string, std::string> map_;
};

// "_INI_" keys: written to the INI section "_GlobalPara_" (a value with a
// line break is refused there and not stored); other keys: stored under
// the upper-cased key.
void SetGlobalParameter(const std::string& key, const std::string& value);

// "_INI_" keys: the INI value when it is not empty. Otherwise the stored
// value (empty when none); for a URL template key spelled exactly as
// IsUrlTemplateKey knows it, "$SERVER$", "$SERVER_CORE$" and
// "$SERVER_DATA$" are replaced by picked servers of the kinds "app", "cor"
// and "dat" (a placeholder whose kind has no server stays).
std::string GetGlobalParameter(const std::string& key);

// Copies every in-memory parameter into target (keys upper-cased, existing
// keys overwritten); "_INI_" values are not included.
void CopyGlobalParameters(std::map<std::string, std::string>& target);

// True for "wwwhome", "wwwhome_core", "wwwhome_data", "wwwhome_app",
// "wwwhome_data_core", "wwwhome_app_core" and "UpgradeURL", compared
// exactly.
bool IsUrlTemplateKey(const std::string& key);

namespace foundation {

inline constexpr const char kIniParameterPrefix[] = "_INI_";
inline constexpr const char kConfigParameterPrefix[] = "_CONFIG_EF_";
inline constexpr const char kGlobalParaSection[] = "_GlobalPara_";

// The key upper-cased (ASCII letters only), as the store compares keys.
std::string UpperKey(const std::string& key);

// True when key begins with prefix, ignoring ASCII case.
bool HasPrefixIgnoringCase(const std::string& key, const char* prefix);

// Replaces every occurrence of placeholder in text by replacement, without
// rescanning what was inserted.
void ReplaceAll(std::string& text, const std::string& placeholder, const std::string& replacement);

}  // namespace foundation
