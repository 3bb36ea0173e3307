/*
 * Signs and verifies update files with Ed25519 keys held as PEM text. The signed bytes are not the
 * file itself but a short manifest from UpdateManifestOfFile: a fixed first line, the byte count
 * and the lower-case SHA-256 hex of the contents, so signer and verifier must build it
 * identically. SignUpdateFile and VerifyUpdateFile each load a key through LoadEd25519, build the
 * manifest of the path and run a one-shot EVP sign or verify over it. OpenSSL objects sit in
 * unique_ptrs with deleters, so every early return frees them.
 */
#include "foundation/update_signature.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/files/file_io.h"

namespace foundation {
namespace {

// An Ed25519 signature is exactly 64 bytes.
constexpr std::size_t kSignatureSize = 64;

struct PkeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxDeleter {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioDeleter {
  void operator()(BIO* b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using Bio = std::unique_ptr<BIO, BioDeleter>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

Bio MemoryBio(const std::string& text) {
  // BIO_new_mem_buf reads the string's bytes in place rather than copying them, so the string must
  // outlive the BIO, as it does inside LoadEd25519.
  return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

std::string BioText(BIO* bio) {
  char* data = nullptr;
  // The pointer refers to the BIO's own buffer; the bytes are copied out before the BIO is freed.
  long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

Pkey LoadEd25519(const std::string& pem, bool isPrivate) {
  Bio bio = MemoryBio(pem);
  if (!bio) return nullptr;
  Pkey key(isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                     : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  // Keys of any other type are refused even when the PEM parses, e.g. an RSA key.
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
  return key;
}

}  // namespace

std::optional<std::string> UpdateManifestOfFile(const std::string& path) {
  platform::UniqueFd fd = platform::OpenFile(path, O_RDONLY);
  if (!fd) return std::nullopt;
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  // The file is hashed in 64 KiB chunks as it is read, never held whole; size counts only the
  // bytes hashed.
  std::vector<char> buffer(1 << 16);
  std::uint64_t size = 0;
  for (;;) {
    std::int64_t got = platform::ReadFull(fd.get(), buffer.data(), buffer.size());
    // A read error abandons the manifest instead of hashing part of the file.
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(got)) != 1) return std::nullopt;
    size += static_cast<std::uint64_t>(got);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return std::nullopt;
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  // A 3-byte file gives the fixed line, then "size 3", then "sha256 " with 64 hex digits; the
  // final newline is part of the signed bytes.
  return "bookshelf update\nsize " + std::to_string(size) + "\nsha256 " + hex + "\n";
}

bool GenerateUpdateKeyPair(std::string& privatePem, std::string& publicPem) {
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
  EVP_PKEY* raw = nullptr;
  // raw comes under ownership only after keygen succeeds, so no key exists to free on the early
  // return.
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1) return false;
  Pkey key(raw);
  Bio priv(BIO_new(BIO_s_mem()));
  Bio pub(BIO_new(BIO_s_mem()));
  if (!priv || !pub) return false;
  // The null cipher writes the private key unencrypted.
  if (PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) return false;
  if (PEM_write_bio_PUBKEY(pub.get(), key.get()) != 1) return false;
  privatePem = BioText(priv.get());
  publicPem = BioText(pub.get());
  return true;
}

bool SignUpdateFile(const std::string& privatePem, const std::string& path, std::string& signature,
                    std::string& error) {
  Pkey key = LoadEd25519(privatePem, true);
  if (!key) {
    error = "the private key is not an Ed25519 key in PEM form";
    return false;
  }
  std::optional<std::string> manifest = UpdateManifestOfFile(path);
  if (!manifest) {
    error = "cannot read " + path;
    return false;
  }
  MdCtx ctx(EVP_MD_CTX_new());
  std::size_t size = kSignatureSize;
  signature.assign(kSignatureSize, '\0');
  // Ed25519 hashes internally, so no digest type is given and EVP_DigestSign signs the whole
  // manifest in one call.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(manifest->data()), manifest->size()) != 1 ||
      size != kSignatureSize) {
    // This also covers a signature whose returned size is not 64.
    error = "signing failed";
    return false;
  }
  return true;
}

bool VerifyUpdateFile(const std::string& publicPem, const std::string& path, const std::string& signature) {
  // A signature of the wrong length is refused before any key or file work.
  if (signature.size() != kSignatureSize) return false;
  Pkey key = LoadEd25519(publicPem, false);
  if (!key) return false;
  std::optional<std::string> manifest = UpdateManifestOfFile(path);
  if (!manifest) return false;
  MdCtx ctx(EVP_MD_CTX_new());
  // True only when every step succeeds and the signature matches the manifest of the file as it
  // reads now.
  return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(manifest->data()), manifest->size()) == 1;
}

}  // namespace foundation
