#include "foundation/upgrader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "foundation/daily_log.h"
#include "foundation/files.h"
#include "foundation/http_requests.h"
#include "foundation/paths.h"
#include "foundation/string_lists.h"
#include "foundation/update_signature.h"
#include "platform/files/file_io.h"
#include "platform/sync/tick.h"

namespace {

constexpr char kProgramName[] = "Upgrade.exe";
constexpr char kProgramNameLower[] = "upgrade.exe";
constexpr char kVersionName[] = "version.dat";
constexpr char kPrivateFolderPrefix[] = "upgrade-";

std::string InProgramFolder(const std::string& name) { return JoinPath(GetExeDir(), name); }

std::string TrimBlanks(const std::string& text) {
  const char* blanks = " \t\r\n";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string ReadVersion(const std::string& path) {
  std::string text;
  ReadTextFile(text, path);
  return TrimBlanks(text);
}

// Removes the file; true when it is gone afterwards.
bool RemoveFile(const std::string& path) {
  ::unlink(path.c_str());
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0;
}

std::string TimeMark() { return std::to_string(static_cast<std::int32_t>(std::time(nullptr))); }

// Private copies of earlier runs, in the program's temporary folder.
void RemovePrivateCopies() {
  DIR* dir = ::opendir(GetTempDir().c_str());
  if (!dir) return;
  std::vector<std::string> folders;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name.rfind(kPrivateFolderPrefix, 0) == 0) folders.push_back(JoinPath(GetTempDir(), name));
  }
  ::closedir(dir);
  for (const std::string& folder : folders) DeleteDirectoryTree(folder);
}

// Copies source into a new file readable and runnable by its owner only;
// the program may be large (it carries the reader's payload), so it is
// copied in pieces.
bool CopyFileContents(const std::string& source, const std::string& target) {
  platform::UniqueFd in = platform::OpenFile(source, O_RDONLY);
  platform::UniqueFd out = platform::OpenFile(target, O_WRONLY | O_CREAT | O_EXCL, 0700);
  if (!in || !out) return false;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    std::int64_t got = platform::ReadFull(in.get(), buffer.data(), buffer.size());
    if (got < 0) return false;
    if (got == 0) break;
    if (!platform::WriteAll(out.get(), buffer.data(), static_cast<std::size_t>(got))) return false;
  }
  return ::fsync(out.get()) == 0;
}

// Copies the program into a new folder that only this user can enter and
// returns the copy's path, or "" on failure. What is checked and started
// is this copy, so the file cannot change between the check and the start.
std::string MakePrivateCopy(const std::string& source) {
  CreateDirectoryTree(GetTempDir());
  std::string folder = JoinPath(GetTempDir(), std::string(kPrivateFolderPrefix) + "XXXXXX");
  if (::mkdtemp(folder.data()) == nullptr) return std::string();
  std::string copy = JoinPath(folder, kProgramName);
  if (!CopyFileContents(source, copy)) {
    DeleteDirectoryTree(folder);
    return std::string();
  }
  return copy;
}

}  // namespace

CUpgrader::CUpgrader() : CUpgrader(Timing{}) {}

CUpgrader::CUpgrader(const Timing& timing) : m_timing(timing) {
  DeleteLeftovers();
  RemovePrivateCopies();
}

CUpgrader::~CUpgrader() {
  Stop();
  DeleteLeftovers();
}

bool CUpgrader::DeleteLeftovers() {
  bool gone = true;
  // Both spellings: file names are case-sensitive here.
  for (const char* name : {kProgramName, kProgramNameLower}) {
    gone = RemoveFile(InProgramFolder(name)) && gone;
    gone = RemoveFile(InProgramFolder(std::string(name) + foundation::kSignatureSuffix)) && gone;
  }
  gone = RemoveFile(InProgramFolder(kVersionName)) && gone;
  return gone;
}

int CUpgrader::Start(const std::string& baseUrls) {
  Stop();
  std::vector<std::string> pieces;
  SplitString(pieces, ";", baseUrls, true);
  m_baseUrls.clear();
  for (std::string& piece : pieces) {
    while (!piece.empty() && piece.back() == '/') piece.pop_back();
    m_baseUrls.push_back(piece);
  }
  m_exitEvent.ResetEvent();
  m_abortEvent.ResetEvent();
  m_thread.Start([this] { UpgradeThreadProc(this); });
  return 0;
}

void CUpgrader::Stop() {
  if (!m_thread.Running()) return;
  m_abortEvent.SetEvent();
  Sleep(m_timing.stopPauseMs);
  m_exitEvent.SetEvent();
  m_thread.Join();
  // With no thread left the events mean nothing; cleared, they let a
  // direct Check run in full.
  m_abortEvent.ResetEvent();
  m_exitEvent.ResetEvent();
}

std::uint32_t UpgradeThreadProc(CUpgrader* upgrader) {
  upgrader->m_abortEvent.Wait(upgrader->m_timing.startDelayMs);
  std::uint32_t interval = upgrader->m_timing.shortIntervalMs;
  while (!upgrader->m_exitEvent.Wait(interval)) {
    int result = upgrader->Check();
    // A refused program is not fetched again at the short interval.
    if (result != 0 || upgrader->m_verificationFailed) interval = upgrader->m_timing.longIntervalMs;
  }
  return 0;
}

int CUpgrader::CheckBaseUrl(const std::string& base, const std::string& installed, bool& downloaded) {
  if (m_abortEvent.Wait(m_timing.perBaseUrlWaitMs)) return -1;
  std::string versionPath = InProgramFolder(kVersionName);
  std::string text;
  int isText = 0;
  int result = HttpGetToFile(&m_abortEvent, 1, &text, &isText, &versionPath, nullptr,
                             base + "/" + kVersionName + "?" + TimeMark());
  if (result != 0) {
    RemoveFile(versionPath);
    return 0;
  }
  std::string published = ReadVersion(versionPath);
  RemoveFile(versionPath);
  if (published == installed) return 1;

  std::string programPath = InProgramFolder(kProgramName);
  result = HttpGetToFile(&m_abortEvent, 1, nullptr, &isText, &programPath, nullptr,
                         base + "/" + kProgramNameLower + "?" + TimeMark());
  if (result != 0) return 0;
  downloaded = true;
  // The signature comes from the same base URL; without it the program
  // will not verify.
  std::string signaturePath = programPath + foundation::kSignatureSuffix;
  HttpGetToFile(&m_abortEvent, 1, nullptr, &isText, &signaturePath, nullptr,
                base + "/" + kProgramNameLower + foundation::kSignatureSuffix + "?" + TimeMark());
  return 0;
}

bool CUpgrader::StartVerifiedProgram() {
  std::string publicKey, signature;
  std::string programPath = InProgramFolder(kProgramName);
  if (!platform::ReadWholeFile(JoinPath(GetAppSystemDir(), foundation::kUpdatePublicKeyFileName), publicKey) ||
      !platform::ReadWholeFile(programPath + foundation::kSignatureSuffix, signature))
    return false;
  std::string copy = MakePrivateCopy(programPath);
  if (copy.empty()) return false;
  if (!foundation::VerifyUpdateFile(publicKey, copy, signature)) {
    DeleteDirectoryTree(GetParentDir(copy));
    return false;
  }
  platform::Process process = platform::SpawnProcess(copy, {copy, "/upgrade"}, GetExeDir());
  if (!process.valid()) {
    DeleteDirectoryTree(GetParentDir(copy));
    return false;
  }
  m_started = std::move(process);
  return true;
}

int CUpgrader::Check() {
  m_verificationFailed = false;
  // An update program started earlier that still runs holds its files.
  if (m_started.valid() && !m_started.Wait(0)) return 0;
  if (!DeleteLeftovers()) return 0;
  std::string installed = ReadVersion(JoinPath(GetAppSystemDir(), kVersionName));

  bool downloaded = false;
  for (const std::string& base : m_baseUrls) {
    downloaded = false;
    int outcome = CheckBaseUrl(base, installed, downloaded);
    if (outcome < 0) return 0;
    if (outcome > 0) return 1;
    if (downloaded) break;
  }
  RemoveFile(InProgramFolder(kVersionName));
  if (!downloaded || !platform::PathExists(InProgramFolder(kProgramName))) return 0;
  if (!StartVerifiedProgram()) {
    m_verificationFailed = true;
    WriteLog("upgrade launch error");
    return 0;
  }
  return 1;
}
