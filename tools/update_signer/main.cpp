// update_signer keygen <private-key.pem> <public-key.pem>
//   Makes a new Ed25519 key pair; the private key file is readable by its
//   owner only. The public key goes beside the reader as
//   system/update_public_key.pem.
// update_signer sign <private-key.pem> <program> [<signature-file>]
//   Writes the program's detached signature (default: <program>.sig),
//   published beside the program on the update server.
#include <cstdio>
#include <string>

#include "foundation/update_signature.h"
#include "platform/files/file_io.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: update_signer keygen <private-key.pem> <public-key.pem>\n"
               "       update_signer sign <private-key.pem> <program> [<signature-file>]\n");
  return 2;
}

int KeyGen(const std::string& privatePath, const std::string& publicPath) {
  if (platform::PathExists(privatePath)) {
    std::fprintf(stderr, "update_signer: %s exists; not overwritten\n", privatePath.c_str());
    return 1;
  }
  std::string privatePem, publicPem;
  if (!foundation::GenerateUpdateKeyPair(privatePem, publicPem)) {
    std::fprintf(stderr, "update_signer: key generation failed\n");
    return 1;
  }
  if (!platform::ReplaceFileContents(privatePath, privatePem, 0600) ||
      !platform::ReplaceFileContents(publicPath, publicPem, 0644)) {
    std::fprintf(stderr, "update_signer: cannot write the key files\n");
    return 1;
  }
  return 0;
}

int Sign(const std::string& privatePath, const std::string& program, const std::string& signaturePath) {
  std::string privatePem;
  if (!platform::ReadWholeFile(privatePath, privatePem)) {
    std::fprintf(stderr, "update_signer: cannot read %s\n", privatePath.c_str());
    return 1;
  }
  std::string signature, error;
  if (!foundation::SignUpdateFile(privatePem, program, signature, error)) {
    std::fprintf(stderr, "update_signer: %s\n", error.c_str());
    return 1;
  }
  if (!platform::ReplaceFileContents(signaturePath, signature, 0644)) {
    std::fprintf(stderr, "update_signer: cannot write %s\n", signaturePath.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  if (command == "keygen" && argc == 4) return KeyGen(argv[2], argv[3]);
  if (command == "sign" && (argc == 4 || argc == 5)) {
    std::string program = argv[3];
    return Sign(argv[2], program, argc == 5 ? argv[4] : program + foundation::kSignatureSuffix);
  }
  return Usage();
}
