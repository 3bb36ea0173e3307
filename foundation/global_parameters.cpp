/*
 * Keeps global parameters in a locked process-wide map keyed by upper-cased names, while keys with
 * the INI prefix go to the INI file instead. Reading prefixed keys tries the INI file first and
 * falls back to the map. For URL template keys, each server placeholder is then filled by its
 * picker function. The foundation helpers supply the case folding, the prefix test and the
 * substitution used along the way.
 */
#include "foundation/global_parameters.h"

#include <cstring>

#include "foundation/paths.h"
#include "foundation/server_list.h"
#include "platform/ini/profile.h"

namespace {

constexpr std::size_t kIniBufferSize = 1024;

const char* const kUrlTemplateKeys[] = {
    "wwwhome",           "wwwhome_core",     "wwwhome_data", "wwwhome_app",
    "wwwhome_data_core", "wwwhome_app_core", "UpgradeURL",
};

// pick fills in a server name and returns false when there is none, in which case the placeholder
// is left in place.
struct Placeholder {
  const char* text;
  bool (*pick)(std::string&);
};

const Placeholder kPlaceholders[] = {
    {"$SERVER$", PickAppServer},
    {"$SERVER_CORE$", PickCoreServer},
    {"$SERVER_DATA$", PickDataServer},
};

void FillTemplate(std::string& value) {
  for (const Placeholder& p : kPlaceholders) {
    // A picker runs only when its placeholder occurs, so no server is picked for absent ones.
    if (value.find(p.text) == std::string::npos) continue;
    std::string server;
    if (p.pick(server)) foundation::ReplaceAll(value, p.text, server);
  }
}

}  // namespace

GlobalParameterStore& GlobalParameterStore::Instance() {
  // The function-local static is built on the first call, and C++ makes that first construction
  // thread-safe.
  static GlobalParameterStore store;
  return store;
}

void GlobalParameterStore::Set(const std::string& upperKey, const std::string& value) {
  CSingleLock lock(lock_);
  map_[upperKey] = value;
}

std::string GlobalParameterStore::Get(const std::string& upperKey) {
  CSingleLock lock(lock_);
  auto it = map_.find(upperKey);
  return it == map_.end() ? std::string() : it->second;
}

void GlobalParameterStore::CopyTo(std::map<std::string, std::string>& target) {
  CSingleLock lock(lock_);
  for (const auto& [key, value] : map_) target[key] = value;
}

void SetGlobalParameter(const std::string& key, const std::string& value) {
  if (foundation::HasPrefixIgnoringCase(key, foundation::kIniParameterPrefix)) {
    WritePrivateProfileString(foundation::kGlobalParaSection, key, value, GetIniPath());
    return;
  }
  GlobalParameterStore::Instance().Set(foundation::UpperKey(key), value);
}

std::string GetGlobalParameter(const std::string& key) {
  const std::string upper = foundation::UpperKey(key);
  // An empty INI value falls through to the in-memory map under the upper-cased key.
  if (foundation::HasPrefixIgnoringCase(key, foundation::kIniParameterPrefix)) {
    std::string fromIni =
        GetPrivateProfileString(foundation::kGlobalParaSection, key, "", kIniBufferSize, GetIniPath());
    if (!fromIni.empty()) return fromIni;
  }
  std::string value = GlobalParameterStore::Instance().Get(upper);
  // The check uses the caller's spelling, so "WWWHOME" reads the same stored value but gets no
  // placeholders filled.
  if (IsUrlTemplateKey(key)) FillTemplate(value);
  return value;
}

void CopyGlobalParameters(std::map<std::string, std::string>& target) {
  GlobalParameterStore::Instance().CopyTo(target);
}

bool IsUrlTemplateKey(const std::string& key) {
  for (const char* k : kUrlTemplateKeys) {
    if (key == k) return true;
  }
  return false;
}

namespace foundation {

std::string UpperKey(const std::string& key) {
  std::string upper = key;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool HasPrefixIgnoringCase(const std::string& key, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  // For example, "_ini_Path" with prefix "_INI_" compares "_INI_" with "_INI_" and gives true.
  return key.size() >= n && UpperKey(key.substr(0, n)) == UpperKey(prefix);
}

void ReplaceAll(std::string& text, const std::string& placeholder, const std::string& replacement) {
  // An empty placeholder would match at every position, so the text is left unchanged.
  if (placeholder.empty()) return;
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t hit = text.find(placeholder, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out += replacement;
    // The search resumes after the match, so ReplaceAll("a$X$b$X$", "$X$", "1") gives "a1b1".
    pos = hit + placeholder.size();
  }
  out.append(text, pos, std::string::npos);
  text = std::move(out);
}

}  // namespace foundation
