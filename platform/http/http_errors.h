#pragma once
// The error numbers that HTTP callers report: WinInet's ERROR_INTERNET_*
// numbers for the direct requests and the ranged download, and the HTTP
// client kit's own numbers. Both come from one mapping of the libcurl
// outcome, so a given failure always carries the same meaning.
#include <curl/curl.h>

#include <cstdint>

namespace platform {

// WinInet error numbers (what GetLastError gives after a failed WinInet call).
namespace wininet {
inline constexpr std::uint32_t kOutOfHandles = 12001;
inline constexpr std::uint32_t kTimeout = 12002;
inline constexpr std::uint32_t kInternalError = 12004;
inline constexpr std::uint32_t kInvalidUrl = 12005;
inline constexpr std::uint32_t kUnrecognizedScheme = 12006;
inline constexpr std::uint32_t kNameNotResolved = 12007;
inline constexpr std::uint32_t kOperationCancelled = 12017;
inline constexpr std::uint32_t kCannotConnect = 12029;
inline constexpr std::uint32_t kConnectionAborted = 12030;
inline constexpr std::uint32_t kConnectionReset = 12031;
inline constexpr std::uint32_t kSecCertDateInvalid = 12037;
inline constexpr std::uint32_t kSecCertCnInvalid = 12038;
inline constexpr std::uint32_t kSecInvalidCert = 12169;
inline constexpr std::uint32_t kInvalidCa = 12045;
inline constexpr std::uint32_t kSecurityChannelError = 12157;
inline constexpr std::uint32_t kHttpHeaderNotFound = 12150;
inline constexpr std::uint32_t kHttpInvalidServerResponse = 12152;
inline constexpr std::uint32_t kHttpRedirectFailed = 12156;
}  // namespace wininet

// Error numbers of the HTTP client kit (reported as 1008000 plus the number).
namespace kit {
inline constexpr int kMissingArgument = 0;
inline constexpr int kUnexpected = 100;
inline constexpr int kOutOfMemory = 102;
inline constexpr int kInvalidUrl = 103;
inline constexpr int kFileShortRead = 105;
inline constexpr int kInvalidPort = 107;
inline constexpr int kQueryInfo = 400;          // HttpQueryInfo
inline constexpr int kReadFile = 401;           // InternetReadFile
inline constexpr int kInternetOpen = 402;       // InternetOpen
inline constexpr int kInternetConnect = 403;    // InternetConnect
inline constexpr int kOpenRequest = 404;        // HttpOpenRequest
inline constexpr int kAddRequestHeaders = 405;  // HttpAddRequestHeaders
inline constexpr int kSendRequest = 406;        // HttpSendRequest
inline constexpr int kSendRequestEx = 407;      // HttpSendRequestEx
inline constexpr int kWriteFile = 408;          // InternetWriteFile
inline constexpr int kEndRequest = 409;         // HttpEndRequest
inline constexpr int kSystemReadFile = 602;     // ReadFile
inline constexpr int kSystemCreateFile = 603;   // CreateFile
inline constexpr int kSystemGetFileSize = 605;  // GetFileSize
}  // namespace kit

// Where a transfer ended early.
enum class HttpFailureStep {
  kNone,       // ran to its end
  kUrl,        // the URL could not be used
  kSetup,      // no handle, no memory
  kConnect,    // no connection to the server
  kSend,       // connected, but no reply headers arrived
  kReceive,    // the reply headers arrived, the body failed
  kCancelled,  // the caller's observer ended it
  kStopped,    // the caller's stop signal ended it
};

// The WinInet error number for a libcurl outcome.
std::uint32_t WinInetErrorFromCurl(CURLcode code);

// The kit error number for a transfer that ended at the given step; upload
// tells a multipart post (HttpSendRequestEx) from a GET (HttpSendRequest).
int KitErrorFromStep(HttpFailureStep step, bool upload);

}  // namespace platform
