#pragma once
// The two host interfaces a browser dialog offers its control site: where
// downloads go and whether a page message box may be shown.
#include <string>

class CDownLoadManager_interface {
 public:
  virtual ~CDownLoadManager_interface() = default;
  // The folder and name a download should take; the browser dialogs leave
  // both untouched. True to go on.
  virtual bool GetDownloadTarget(std::string& /*folder*/, std::string& /*name*/) { return true; }
  // False leaves downloads to the engine's own handling.
  virtual bool AcceptDownloads() { return true; }
};

class CIEHost_Interface {
 public:
  virtual ~CIEHost_Interface() = default;
  // False vetoes the page message box with this caption and text.
  virtual bool FilterMessageBox(std::string& /*caption*/, std::string& /*text*/) { return true; }
};
