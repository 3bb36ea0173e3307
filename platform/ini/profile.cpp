/*
 * Reads and writes Windows-style INI values. Each call loads the whole file, removes a UTF-8 BOM,
 * passes the rest through DecodeLegacyText and splits it into lines, then searches or edits those
 * lines. A write joins the lines again with the file's own line ending and restores the BOM. It
 * then replaces the file, keeping its permission bits, under a process-wide mutex. Section and key
 * names match case-insensitively, and only the first matching section is searched.
 */
#include "platform/ini/profile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/files/file_io.h"
#include "platform/text/encoding.h"

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr mode_t kNewFileMode = 0600;

// One INI file as lines without their terminators.
struct ProfileText {
  std::vector<std::string> lines;
  std::string newline = "\n";
  bool bom = false;
};

enum class LineKind { Other, Section, Key };

struct ParsedLine {
  LineKind kind = LineKind::Other;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed, quotes not yet removed
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

ParsedLine ParseLine(std::string_view line) {
  ParsedLine parsed;
  std::string_view t = Trim(line);
  // Only a ';' at the start of the trimmed line makes a comment; a ';' later in a value stays part
  // of the value.
  if (t.empty() || t.front() == ';') return parsed;
  if (t.front() == '[') {
    std::string_view inner = t.substr(1);
    // Without a closing bracket, the rest of the line becomes the section name.
    std::size_t close = inner.find(']');
    parsed.kind = LineKind::Section;
    parsed.name = Trim(inner.substr(0, close));
    return parsed;
  }
  std::size_t eq = t.find('=');
  // A line without '=' is neither a section nor a key, and lookups pass over it.
  if (eq == std::string_view::npos) return parsed;
  parsed.kind = LineKind::Key;
  parsed.name = Trim(t.substr(0, eq));
  parsed.value = Trim(t.substr(eq + 1));
  return parsed;
}

std::string Unquote(std::string_view v) {
  // Only matching outer quotes are removed: 'abc' gives abc, while "abc' stays as it is.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  return std::string(v);
}

// Cuts to at most limit bytes without splitting a UTF-8 sequence.
std::string CutToLimit(std::string s, std::size_t limit) {
  if (s.size() <= limit) return s;
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  s.resize(cut);
  return s;
}

ProfileText SplitProfile(std::string_view raw) {
  ProfileText text;
  if (raw.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    text.bom = true;
    raw.remove_prefix(kUtf8Bom.size());
  }
  const std::string decoded = platform::DecodeLegacyText(raw);
  // One CRLF anywhere makes every line end with CRLF when the file is written back.
  if (decoded.find("\r\n") != std::string::npos) text.newline = "\r\n";
  std::size_t start = 0;
  while (start < decoded.size()) {
    // A final line ending adds no empty line, so "a\nb\n" gives two lines and joins back the same;
    // a last line without an ending gains one on write.
    std::size_t end = decoded.find('\n', start);
    if (end == std::string::npos) end = decoded.size();
    std::string line = decoded.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text.lines.push_back(std::move(line));
    start = end + 1;
  }
  return text;
}

std::string JoinProfile(const ProfileText& text) {
  std::string out;
  if (text.bom) out.append(kUtf8Bom);
  for (const std::string& line : text.lines) {
    out += line;
    out += text.newline;
  }
  return out;
}

// Reads the file; nullopt (last error set) when it exists but cannot be
// read, an empty profile when it is missing.
std::optional<ProfileText> LoadProfile(const std::string& path, bool& exists) {
  std::string raw;
  exists = platform::PathExists(path);
  // A missing file reads as empty, so lookups fall back to the default and a write creates the
  // file.
  if (!exists) return ProfileText{};
  if (!platform::ReadWholeFile(path, raw)) return std::nullopt;
  return SplitProfile(raw);
}

std::optional<std::string> FindValue(const ProfileText& text, std::string_view section,
                                     std::string_view key) {
  bool inSection = false;
  for (const std::string& line : text.lines) {
    ParsedLine parsed = ParseLine(line);
    if (parsed.kind == LineKind::Section) {
      if (inSection) break;  // only the first matching section counts
      inSection = EqualsIgnoringCase(parsed.name, section);
    } else if (inSection && parsed.kind == LineKind::Key && EqualsIgnoringCase(parsed.name, key)) {
      // Within the section, the first matching key wins.
      return Unquote(parsed.value);
    }
  }
  return std::nullopt;
}

std::optional<std::string> ReadValue(const std::string& section, const std::string& key,
                                     const std::string& path) {
  bool exists = false;
  std::optional<ProfileText> text = LoadProfile(path, exists);
  if (!text) return std::nullopt;
  return FindValue(*text, Trim(section), Trim(key));
}

void SetValue(ProfileText& text, std::string_view section, std::string_view key,
              const std::string& newLine) {
  std::optional<std::size_t> sectionLine;
  // The last non-blank line of the section, so that a new key goes before any blank lines
  // separating it from the next section.
  std::size_t lastContent = 0;
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    ParsedLine parsed = ParseLine(text.lines[i]);
    if (parsed.kind == LineKind::Section) {
      if (sectionLine) break;  // the end of the first matching section
      if (EqualsIgnoringCase(parsed.name, section)) {
        sectionLine = i;
        lastContent = i;
      }
      continue;
    }
    if (!sectionLine) continue;
    if (parsed.kind == LineKind::Key && EqualsIgnoringCase(parsed.name, key)) {
      text.lines[i] = newLine;
      return;
    }
    if (!Trim(text.lines[i]).empty()) lastContent = i;
  }
  if (sectionLine) {
    // Example: with lines [a], x=1, a blank line and [b], setting y in a inserts y=2 at index 2,
    // ahead of the blank line.
    text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(lastContent + 1), newLine);
    return;
  }
  // A missing section is appended at the end, followed by the key.
  text.lines.push_back("[" + std::string(section) + "]");
  text.lines.push_back(newLine);
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Rejects input that would change the file's structure once written, such as a value with a line
// break or a key that would parse as a section, a comment or a split at '='.
bool NamesAreSafe(std::string_view section, std::string_view key, std::string_view value) {
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  if (section.find(']') != std::string_view::npos) return false;
  if (key.empty() || key.front() == '[' || key.front() == ';') return false;
  return key.find('=') == std::string_view::npos;
}

mode_t ExistingMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return kNewFileMode;
  // Keeps only the permission bits; when stat fails, the new-file mode 0600 is used.
  return st.st_mode & 07777;
}

// Serialises read-modify-write cycles of this process, so that two threads
// setting different keys never lose one of them.
std::mutex& WriteMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, std::size_t bufferSize,
                                    const std::string& path) {
  // bufferSize counts a terminating NUL, so at most bufferSize - 1 bytes come back, the default
  // included.
  if (bufferSize == 0) return std::string();
  std::optional<std::string> value = ReadValue(section, key, path);
  return CutToLimit(value ? std::move(*value) : defaultValue, bufferSize - 1);
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& path) {
  std::optional<std::string> value = ReadValue(section, key, path);
  if (!value) return defaultValue;
  errno = 0;
  // strtoll parses a leading number and ignores the rest: "12abc" gives 12, and "abc" gives 0.
  long long n = std::strtoll(value->c_str(), nullptr, 10);
  // A value outside the 32-bit range gives 0, not the default.
  if (errno == ERANGE || n > INT32_MAX || n < INT32_MIN) return 0;
  return static_cast<int>(n);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path) {
  std::string_view sectionName = Trim(section);
  std::string_view keyName = Trim(key);
  if (!NamesAreSafe(sectionName, keyName, value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The lock covers load, edit and write, so each writer in this process starts from the previous
  // writer's result; other processes are not excluded.
  std::lock_guard lock(WriteMutex());
  bool exists = false;
  std::optional<ProfileText> text = LoadProfile(path, exists);
  if (!text) return false;
  // The stored line is the trimmed key, '=', and the value exactly as given, neither trimmed nor
  // quoted.
  SetValue(*text, sectionName, keyName, std::string(keyName) + "=" + value);
  const mode_t mode = exists ? ExistingMode(path) : kNewFileMode;
  return platform::ReplaceFileContents(path, JoinProfile(*text), mode);
}
