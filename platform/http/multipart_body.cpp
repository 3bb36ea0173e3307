/*
 * Builds a multipart/form-data body as a list of segments, each either in-memory bytes or an open
 * file with its length, and streams them through Read as an HttpBodySource. AddText and AddFile
 * append a part's boundary line, headers and content, and Finish appends the closing boundary.
 * Size is the running total of segment lengths, so every part must be added before the transfer
 * asks for it. Read walks the segments in order, keeping the current segment and the offset within
 * it between calls.
 */
#include "platform/http/multipart_body.h"

#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "platform/base/last_error.h"
#include "platform/files/file_io.h"
#include "platform/sync/thread_random.h"

namespace platform {
namespace {

// A field name or file name inside a quoted Content-Disposition parameter:
// quote, CR and LF are percent-encoded as browsers do, so a name cannot end
// the parameter or the part's headers.
std::string QuoteParameter(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Example: the name a"b becomes a%22b; every other byte is copied unchanged.
    if (c == '"') out += "%22";
    else if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else out += c;
  }
  return out;
}

struct Magic {
  std::string_view prefix;
  const char* type;
};

// SniffContentType checks these in order, and the first entry whose whole prefix matches wins.
constexpr std::array<Magic, 9> kMagics{{
    {"\x89PNG\r\n\x1a\n", "image/png"},
    {"\xFF\xD8\xFF", "image/jpeg"},
    {"GIF87a", "image/gif"},
    {"GIF89a", "image/gif"},
    {"BM", "image/bmp"},
    {"%PDF-", "application/pdf"},
    {"PK\x03\x04", "application/zip"},
    {"<?xml", "text/xml"},
    {"\x1F\x8B", "application/x-gzip"},
}};

}  // namespace

std::string NewMultipartBoundary() {
  std::array<unsigned char, 16> random{};
  // When OpenSSL cannot supply random bytes, the thread's generator fills them, keeping one low
  // byte per call.
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
    for (auto& b : random) b = static_cast<unsigned char>(ThreadRandom32());
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string boundary = "----KESTI-";
  // Each byte becomes two upper-case hex digits, high nibble first, e.g. 0xA7 gives "A7".
  for (unsigned char b : random) {
    boundary += kHex[b >> 4];
    boundary += kHex[b & 15];
  }
  boundary += "-";
  return boundary;
}

std::string SniffContentType(const std::string& first_bytes) {
  for (const Magic& m : kMagics) {
    // A first_bytes shorter than a prefix compares unequal, so an empty or truncated head falls
    // through to the default.
    if (first_bytes.compare(0, m.prefix.size(), m.prefix) == 0) return m.type;
  }
  return "application/octet-stream";
}

MultipartBody::MultipartBody(std::string boundary) : boundary_(std::move(boundary)) {}

void MultipartBody::AddBytes(std::string bytes) {
  Segment s;
  s.length = bytes.size();
  s.bytes = std::move(bytes);
  size_ += s.length;
  segments_.push_back(std::move(s));
}

void MultipartBody::AddText(const std::string& name, const std::string& value) {
  AddBytes("--" + boundary_ + "\r\nContent-Disposition: form-data; name=\"" + QuoteParameter(name) +
           "\"\r\n\r\n" + value + "\r\n");
}

bool MultipartBody::AddFile(const std::string& name, const std::string& path) {
  UniqueFd fd = OpenFile(path, O_RDONLY);
  if (!fd) return false;
  struct stat st {};
  // Anything but a regular file, such as a directory, is refused with access denied.
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  std::string head(512, '\0');
  // pread at offset 0 leaves the file position alone; a failed or empty read sniffs as the default
  // type.
  ssize_t got = pread(fd.get(), head.data(), head.size(), 0);
  head.resize(got > 0 ? static_cast<size_t>(got) : 0);
  AddBytes("--" + boundary_ + "\r\nContent-Disposition: form-data; name=\"" + QuoteParameter(name) +
           "\"; filename=\"" + QuoteParameter(path) + "\"\r\nContent-Type: " + SniffContentType(head) +
           "\r\n\r\n");
  Segment content;
  content.fd = std::move(fd);
  // The length taken here is what Size reports and what Read must deliver, whatever the file holds
  // later.
  content.length = static_cast<std::uint64_t>(st.st_size);
  size_ += content.length;
  segments_.push_back(std::move(content));
  AddBytes("\r\n");
  return true;
}

void MultipartBody::Finish() { AddBytes("--" + boundary_ + "--\r\n"); }

std::int64_t MultipartBody::Read(char* buffer, std::size_t size) {
  std::size_t written = 0;
  while (written < size && current_ < segments_.size()) {
    Segment& s = segments_[current_];
    std::uint64_t left = s.length - offset_;
    // An exhausted segment moves on to the next one, and so does an empty one.
    if (left == 0) {
      ++current_;
      offset_ = 0;
      continue;
    }
    // Never more than the segment's remainder or the room left in the caller's buffer.
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, size - written));
    if (s.fd) {
      ssize_t got = pread(s.fd.get(), buffer + written, want, static_cast<off_t>(offset_));
      // An interrupted read is retried at the same offset.
      if (got < 0 && errno == EINTR) continue;
      // A file that shrank since it was measured cannot fill its part.
      if (got <= 0) return -1;
      want = static_cast<std::size_t>(got);
    } else {
      std::memcpy(buffer + written, s.bytes.data() + offset_, want);
    }
    written += want;
    offset_ += want;
  }
  // Returns 0 only once every segment is consumed, which the transfer takes as the end of the
  // body.
  return static_cast<std::int64_t>(written);
}

}  // namespace platform
