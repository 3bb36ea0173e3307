#pragma once
// Result codes of the reader's operations: 0 is success, the text of a
// failure travels in a separate out-parameter.

namespace rc {

inline constexpr int kSuccess = 0;

// 1001xxx: an operation that fails to start.
inline constexpr int kNoRequestThread = 1001000;
inline constexpr int kNoResponseBeforeStop = 1001002;
inline constexpr int kNoDatabaseDriver = 1001003;

// 1002xxx: failures of a request or a task.
inline constexpr int kMalformedRequest = 1002000;
inline constexpr int kBadArgumentCount = 1002005;   // also a refused shelf reply
inline constexpr int kNoDriverForType = 1002008;
inline constexpr int kRefused = 1002010;            // refused, bad or damaged data, MD5 mismatch
inline constexpr int kNoBookTask = 1002011;
inline constexpr int kNoMemory = 1002013;
inline constexpr int kDownloadCancelled = 1002020;
inline constexpr int kDownloadStopped = 1002021;
inline constexpr int kReaderClosing = 1002023;
inline constexpr int kNoDiskSpace = 1002032;

// 1003xxx: databases.
inline constexpr int kDatabaseNotOpened = 1003001;
inline constexpr int kDatabaseNotConnected = 1003002;
inline constexpr int kDatabaseStatementBase = 1003200;  // + ODBC code

// 1008xxx: network.
inline constexpr int kNetworkBase = 1008000;  // + kit error, HTTP status or system error
inline constexpr int kConnectFailed = 1008001;
inline constexpr int kRequestNotSent = 1008003;

// 1009xxx: HTTP status outside 200..299 through the HTTP client kit.
inline constexpr int kHttpStatusBase = 1009000;  // + status

// 1010xxx: local files.
inline constexpr int kFileUnreadable = 1010001;
inline constexpr int kFileUnwritable = 1010002;
inline constexpr int kDownloadFileUnopenable = 1010003;
inline constexpr int kSeekFailed = 1010005;
inline constexpr int kInstallFolderNotEmptied = 1010008;

// 2002000: an AppInterface function that nobody handles.
inline constexpr int kNotHandled = 2002000;

// The installer's payload reader uses its own small range (1002 is success).
namespace sfx {
inline constexpr int kCannotOpen = 1000;
inline constexpr int kNoMagic = 1001;
inline constexpr int kOk = 1002;
inline constexpr int kDamaged = 1004;
inline constexpr int kEntryNotWritten = 1005;
inline constexpr int kCannotOpenForCopy = 1006;
}  // namespace sfx

}  // namespace rc
