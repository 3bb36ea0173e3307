#pragma once
// The code signature of update programs: a detached Ed25519 signature over
// a short manifest of the program's size and SHA-256. The release step signs
// with the publisher's private key (tools/update_signer); the reader checks
// with the public key installed beside it in the folder "system".
#include <cstdint>
#include <optional>
#include <string>

namespace foundation {

// Name of the publisher's public key (PEM) in the program's "system" folder.
inline constexpr char kUpdatePublicKeyFileName[] = "update_public_key.pem";
// The signature file of a program is its name plus this suffix.
inline constexpr char kSignatureSuffix[] = ".sig";

// "bookshelf update\nsize <bytes>\nsha256 <64 lower-case hex digits>\n" for
// the file's current content; nullopt when it cannot be read.
std::optional<std::string> UpdateManifestOfFile(const std::string& path);

// A new key pair as PEM texts (PKCS#8 private key, SubjectPublicKeyInfo).
bool GenerateUpdateKeyPair(std::string& privatePem, std::string& publicPem);

// The 64-byte signature of the file's manifest; false with error set when
// the key or the file cannot be used.
bool SignUpdateFile(const std::string& privatePem, const std::string& path, std::string& signature,
                    std::string& error);

// True only when the public key loads, the signature has the right size and
// it is valid for the manifest of the file as it is now.
bool VerifyUpdateFile(const std::string& publicPem, const std::string& path, const std::string& signature);

}  // namespace foundation
