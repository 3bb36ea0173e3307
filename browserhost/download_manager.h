#pragma once
// Silent downloads of a browser dialog into the program's folder
// "download". The engine writes the file; the manager names it: the last
// path segment of the URL, else the filename parameter of the
// Content-Disposition header, else "UNKNOWN", always reduced to one plain
// name so that a download never lands outside the folder. A file of the
// same name is replaced.
#include <string>

#include "browserhost/browser_host_interfaces.h"

// The parts of one URL (percent-decoded, as the browser hands them over).
class CUrlParts {
 public:
  virtual ~CUrlParts() = default;

  // False for an empty URL or one that does not parse.
  bool Crack(const std::string& url);

  std::string scheme, host, userName, password, path, extraInfo;
  int port = 0;
  // The text after the path's last "/", and its part from the last "." on.
  std::string fileName, extension;
};

// The filename parameter of a Content-Disposition value (RFC 6266;
// filename* with UTF-8 preferred), quotes removed; empty when none.
std::string ContentDispositionFileName(const std::string& header);

// One plain file name: the last segment after '/' or '\', without NUL,
// never "." or ".."; empty when nothing usable is left.
std::string PlainDownloadName(const std::string& name);

// The name rules above.
std::string DownloadFileName(const std::string& url, const std::string& contentDisposition);

class CDownLoadManager {
 public:
  explicit CDownLoadManager(CDownLoadManager_interface* host) : host_(host) {}

  // Chooses the target of a download from its URL and response header and
  // creates the folder: the full path, or "" when the folder cannot be made.
  std::string Download(const std::string& url, const std::string& contentDisposition);

  CDownLoadManager_interface* Host() const { return host_; }
  // What the host answered for the last download (kept, not used).
  const std::string& FolderFromHost() const { return folderFromHost_; }
  const std::string& NameFromHost() const { return nameFromHost_; }

 private:
  CDownLoadManager_interface* host_;
  std::string folderFromHost_;
  std::string nameFromHost_;
};
