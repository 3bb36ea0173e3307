/*
 * Reads the dialog's server settings from the INI file at GetIniPath, falling back to defaults
 * where a value is missing.
 */
#include "browserhost/app_interface.h"

#include "foundation/paths.h"
#include "platform/ini/profile.h"

AppServerSettings ReadAppServerSettings() {
  const std::string ini = GetIniPath();
  AppServerSettings s;
  // Both flags are inverted. serverUI defaults to 0, so interfaceFromFile defaults to 1;
  // serverdata defaults to 1, so dataFromFile defaults to 0.
  s.interfaceFromFile = GetPrivateProfileInt("system", "serverUI", 0, ini) == 0 ? 1 : 0;
  s.dataFromFile = GetPrivateProfileInt("system", "serverdata", 1, ini) == 0 ? 1 : 0;
  s.port = GetPrivateProfileInt("appserver", "port", 80, ini);
  // The buffer size of 100 caps each text at 99 bytes.
  s.server = GetPrivateProfileString("appserver", "Server", "127.0.0.1", 100, ini);
  s.root = GetPrivateProfileString("appserver", "uri", "/", 100, ini);
  return s;
}
