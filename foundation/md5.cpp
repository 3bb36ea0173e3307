/*
 * Computes MD5 digests of files through OpenSSL's EVP interface. The base object fetches the MD5
 * algorithm once and frees it when destroyed. The file helper streams a file through a fresh
 * digest context in chunks of its buffer's size and spells the 16-byte result as 32 hex digits.
 * Each hashing call first checks Available, so a failed fetch makes every call fail with an empty
 * digest.
 */
#include "foundation/md5.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <memory>

#include "platform/base/last_error.h"
#include "platform/files/file_io.h"

namespace {

struct ContextDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

CMd5Helper::CMd5Helper() : md_(EVP_MD_fetch(nullptr, "MD5", nullptr)) {}

CMd5Helper::~CMd5Helper() {
  EVP_MD_free(md_);
  md_ = nullptr;
}

// A zero chunk size becomes 1, so each read in the hashing loop asks for at least one byte and the
// loop always advances.
CMd5FileHelper::CMd5FileHelper(std::uint32_t chunkSize) : buffer_(chunkSize == 0 ? 1 : chunkSize) {}

bool CMd5FileHelper::HashFile(std::string& digest, const std::string& path) {
  digest.clear();
  if (!Available()) return false;
  platform::UniqueFd fd = platform::OpenFile(path, O_RDONLY);
  if (!fd) return false;
  struct stat st {};
  // Only regular files are hashed, because the size from fstat bounds the read loop; a folder or a
  // pipe fails with access denied.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return HashDescriptor(digest, fd.get(), static_cast<std::uint64_t>(st.st_size));
}

bool CMd5FileHelper::HashDescriptor(std::string& digest, int fd, std::uint64_t size) {
  digest.clear();
  if (!Available()) return false;
  std::unique_ptr<EVP_MD_CTX, ContextDeleter> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md_, nullptr) != 1) return false;
  std::uint64_t done = 0;
  // Reads exactly size bytes. With 250000 and the default buffer, the reads are 100000, 100000 and
  // 50000. Bytes added after the size was taken are not hashed.
  while (done < size) {
    const std::uint64_t left = size - done;
    const std::size_t want = left < buffer_.size() ? static_cast<std::size_t>(left) : buffer_.size();
    const std::int64_t got = platform::ReadFull(fd, buffer_.data(), want);
    if (got < 0) return false;
    if (got == 0) {  // the file shrank while it was hashed
      SetLastError(ERROR_HANDLE_EOF);
      return false;
    }
    if (EVP_DigestUpdate(ctx.get(), buffer_.data(), static_cast<std::size_t>(got)) != 1) return false;
    done += static_cast<std::uint64_t>(got);
  }
  std::uint8_t md[EVP_MAX_MD_SIZE];
  unsigned int mdLength = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &mdLength) != 1 || mdLength != 16) return false;
  digest = DigestToHex(md);
  return true;
}

std::string DigestToHex(const std::uint8_t digest[16]) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (int i = 0; i < 16; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}
