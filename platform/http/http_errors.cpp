/*
 * Maps a libcurl result code to a WinInet error number through a fixed table, and maps the step at
 * which a transfer stopped to a kit error number.
 */
#include "platform/http/http_errors.h"

#include <array>
#include <utility>

namespace platform {
namespace {

constexpr std::array<std::pair<CURLcode, std::uint32_t>, 22> kCurlToWinInet{{
    {CURLE_UNSUPPORTED_PROTOCOL, wininet::kUnrecognizedScheme},
    {CURLE_URL_MALFORMAT, wininet::kInvalidUrl},
    {CURLE_COULDNT_RESOLVE_PROXY, wininet::kNameNotResolved},
    {CURLE_COULDNT_RESOLVE_HOST, wininet::kNameNotResolved},
    {CURLE_COULDNT_CONNECT, wininet::kCannotConnect},
    {CURLE_WEIRD_SERVER_REPLY, wininet::kHttpInvalidServerResponse},
    {CURLE_PARTIAL_FILE, wininet::kConnectionAborted},
    {CURLE_OUT_OF_MEMORY, wininet::kOutOfHandles},
    {CURLE_OPERATION_TIMEDOUT, wininet::kTimeout},
    {CURLE_RANGE_ERROR, wininet::kHttpInvalidServerResponse},
    {CURLE_HTTP_POST_ERROR, wininet::kInternalError},
    {CURLE_SSL_CONNECT_ERROR, wininet::kSecurityChannelError},
    {CURLE_ABORTED_BY_CALLBACK, wininet::kOperationCancelled},
    {CURLE_TOO_MANY_REDIRECTS, wininet::kHttpRedirectFailed},
    {CURLE_GOT_NOTHING, wininet::kHttpInvalidServerResponse},
    {CURLE_SEND_ERROR, wininet::kConnectionReset},
    {CURLE_RECV_ERROR, wininet::kConnectionReset},
    {CURLE_PEER_FAILED_VERIFICATION, wininet::kInvalidCa},
    {CURLE_SSL_CERTPROBLEM, wininet::kSecInvalidCert},
    {CURLE_SSL_CACERT_BADFILE, wininet::kInvalidCa},
    {CURLE_BAD_CONTENT_ENCODING, wininet::kHttpInvalidServerResponse},
    {CURLE_WRITE_ERROR, wininet::kOperationCancelled},
}};

}  // namespace

// Searches the table linearly; several curl codes share one number, for example both resolve
// failures give kNameNotResolved. CURLE_OK gives 0 and any unlisted code gives kInternalError.
std::uint32_t WinInetErrorFromCurl(CURLcode code) {
  for (const auto& [curl, wininet_error] : kCurlToWinInet) {
    if (curl == code) return wininet_error;
  }
  return code == CURLE_OK ? 0 : wininet::kInternalError;
}

// Connect, send, stop and cancel all report the send call, chosen by upload: a cancelled upload
// gives kSendRequestEx (407) and a cancelled GET gives kSendRequest (406). kNone maps to
// kMissingArgument, which is 0.
int KitErrorFromStep(HttpFailureStep step, bool upload) {
  switch (step) {
    case HttpFailureStep::kNone: return kit::kMissingArgument;
    case HttpFailureStep::kUrl: return kit::kInvalidUrl;
    case HttpFailureStep::kSetup: return kit::kInternetOpen;
    case HttpFailureStep::kConnect:
    case HttpFailureStep::kSend:
    case HttpFailureStep::kStopped:
    case HttpFailureStep::kCancelled: return upload ? kit::kSendRequestEx : kit::kSendRequest;
    case HttpFailureStep::kReceive: return kit::kReadFile;
  }
  // Reached only for a step value outside the enumerators.
  return kit::kUnexpected;
}

}  // namespace platform
