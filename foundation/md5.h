#pragma once
// MD5 digests of files, over OpenSSL's MD5. When the digest cannot be had
// from OpenSSL (a build or provider without MD5), hashing fails.
#include <cstdint>
#include <string>
#include <vector>

struct evp_md_st;

class CMd5Helper {
 public:
  CMd5Helper();
  CMd5Helper(const CMd5Helper&) = delete;
  CMd5Helper& operator=(const CMd5Helper&) = delete;
  virtual ~CMd5Helper();

  // True when the MD5 routines were found.
  bool Available() const { return md_ != nullptr; }

 protected:
  evp_md_st* md_ = nullptr;
};

class CMd5FileHelper : public CMd5Helper {
 public:
  // The book tasks read in chunks of 100000 bytes.
  explicit CMd5FileHelper(std::uint32_t chunkSize = 100000);

  // 32 lower-case hexadecimal digits of the file's digest. False (digest
  // empty) when MD5 is missing, the file cannot be opened or read, or it
  // ends before the size it had when hashing began.
  bool HashFile(std::string& digest, const std::string& path);

  // As HashFile over an open descriptor whose size was taken as size.
  bool HashDescriptor(std::string& digest, int fd, std::uint64_t size);

 private:
  std::vector<std::uint8_t> buffer_;
};

// The 32 digits of a 16-byte digest, from "0123456789abcdef", high nibble
// first.
std::string DigestToHex(const std::uint8_t digest[16]);
