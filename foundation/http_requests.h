#pragma once
// The reader's HTTP requests. Every operation runs on the calling thread,
// blocks until the exchange is over and returns a result code (rc::, 0 for
// success) with any text in an out-parameter.
//
//  - HttpPostForm, HttpGetToFile: the HTTP client kit's multipart post and
//    GET (user agent "Tarvo HTTP Client Class", no-cache request).
//  - HttpRequestText, HttpRequestToFile: one-shot WinInet-style requests
//    (user agent "Mozilla/4.0 (compatible; MSIE 5.0; Windows NT 5.0)").
//  - HttpDownloadRange: a resumable download with progress stages.
//
// Programs call platform::InitHttpGlobal() at start-up before any thread.
#include <cstdint>
#include <map>
#include <string>

#include "platform/http/url_parts.h"
#include "platform/sync/event.h"

// --- The HTTP client kit --------------------------------------------------

// Sends a multipart/form-data POST to http://host[:port]path with the text
// fields, then the files (field name to local path), then the extra headers.
// reply: the body (from UTF-8 when the reply's Content-Type names UTF-8).
// 0 for a 2xx reply, 1009000 + status otherwise, 1008000 with the text
// "http出错" when no reply arrived, 1008000 + kit error after a reply.
int HttpPostForm(std::string& reply, const std::map<std::string, std::string>& textFields,
                 const std::map<std::string, std::string>& fileFields, const std::string& host,
                 int port, const std::string& path, std::string& error,
                 const std::map<std::string, std::string>* extraHeaders);

// GETs url. stop: ends the request with 1001002 while no reply has arrived.
// replyText: the body is appended when the reply is text ("text/..."),
// isText: set to 1 or 0 accordingly. filePath: receives the body of a 2xx
// reply (replaced as a whole; left as it was otherwise). error: the status
// text or the failure's message. 0 for a 2xx reply, 1009000 + status,
// 1008000 + kit error, 1010003 / 1010002 when the file cannot be created or
// written.
int HttpGetToFile(CEvent* stop, int useUtf8, std::string* replyText, int* isText,
                  const std::string* filePath, std::string* error, const std::string& url);

// --- WinInet-style requests ----------------------------------------------

// Sends verb to url with the body (may be null) and the extra header lines
// (CR LF separated; used when longer than 2 characters; a Content-Type line
// replaces the default "text/plain;charset:utf-8"). reply: the body of a 2xx
// reply as text. 0 for a 2xx reply read to its end, 1008000 + status for
// another status, 1008000 when no reply came, 1008000 + WinInet error when
// the body broke off.
int HttpRequestText(std::string& reply, const std::string& verb, const std::string& url,
                    const void* body, std::uint32_t bodyLength, const std::string* extraHeaders);

// Sends a body-less verb to url and writes a 2xx reply's body to filePath
// (parent folders created, file truncated). Codes as HttpRequestText;
// 1008000 also when the file cannot be created or written.
int HttpRequestToFile(const std::string& verb, const std::string& url, const std::string& filePath);

// --- Ranged download -------------------------------------------------------

struct DownloadInfo {
  const char* tag = nullptr;          // the caller's tag, "" when none
  const char* url = nullptr;
  const char* url2 = nullptr;         // the same URL text
  std::uintptr_t userData = 0;        // passed through untouched
  std::uint32_t threadId = 0;         // the downloading thread
  std::uint64_t totalSize = 0;        // whole resource (known at stage 5)
  std::uint64_t startOffset = 0;      // asked for; 0 when the reply has no range
  std::uint64_t contentLength = 0;    // bytes of this reply
  std::uint64_t received = 0;         // written by this call so far
  std::uint8_t rangeSeen = 0;         // the reply carried a Content-Range with "/"
  std::int32_t result = 0;            // final at stage 7
  std::int32_t stage = 0;             // 1..7
  const URL_COMPONENTS* urlComponents = nullptr;
  const char* rawHeaders = nullptr;   // only during stage 4
};

// Stages of a download as the callback sees them.
enum DownloadStage : std::int32_t {
  kDownloadBufferReady = 1,
  kDownloadInternetOpen = 2,
  kDownloadConnected = 3,
  kDownloadRequestSent = 4,
  kDownloadSizesKnown = 5,
  kDownloadChunkWritten = 6,
  kDownloadFinished = 7,
};

// Nonzero at stages 1 to 6 cancels the download (1002020).
using DownloadProgressProc = int (*)(DownloadInfo* info);

// Downloads url into filePath from startOffset on (a "Range: bytes=N-"
// request), reporting every stage to callback. The stop event ends the
// download (1002021) once the sizes are known, also while it waits for data.
int HttpDownloadRange(const std::string& filePath, const std::string& url, std::uint64_t startOffset,
                      CEvent* stop, const std::string* tag, DownloadProgressProc callback,
                      std::uintptr_t userData);
