#pragma once
// A multipart/form-data request body (RFC 7578) streamed from memory and
// from files, as the HTTP client kit sends it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/unique_fd.h"
#include "platform/http/http_transfer.h"

namespace platform {

// "----KESTI-" followed by 32 random hexadecimal digits and "-".
std::string NewMultipartBoundary();

// The content type of a file judged from its first bytes, else
// "application/octet-stream".
std::string SniffContentType(const std::string& first_bytes);

class MultipartBody : public HttpBodySource {
 public:
  explicit MultipartBody(std::string boundary);

  const std::string& boundary() const { return boundary_; }
  std::string ContentType() const { return "multipart/form-data; boundary=" + boundary_; }

  void AddText(const std::string& name, const std::string& value);
  // Opens the file now and keeps it open; false (with the last error set)
  // when it cannot be opened or examined. The part's file name is the path
  // as given.
  bool AddFile(const std::string& name, const std::string& path);
  // Ends the body; call once, after the last part.
  void Finish();

  std::uint64_t Size() const override { return size_; }
  std::int64_t Read(char* buffer, std::size_t size) override;

 private:
  struct Segment {
    std::string bytes;     // used when fd is not valid
    UniqueFd fd;           // a file's content
    std::uint64_t length = 0;
  };
  void AddBytes(std::string bytes);

  std::string boundary_;
  std::vector<Segment> segments_;
  std::uint64_t size_ = 0;
  std::size_t current_ = 0;
  std::uint64_t offset_ = 0;  // within the current segment
};

}  // namespace platform
