#pragma once
// File-cipher settings for tests that need enciphered files to work but do
// not pin their bytes; never a deployment's values.
#include "foundation/enciphered_file.h"

namespace testsupport {

inline foundation::FileCipherSettings TestCipherSettings() {
  foundation::FileCipherSettings s;
  s.keyPhrase = "Test phrase for enciphered files, not a deployment one";
  s.outerLayerByte = 0x5A;
  s.outerLayer = {1111, 2222, 3333};
  s.writerBody = {4444, 5555, 6666};
  s.keyScramble = {7777, 8888, 9999};
  return s;
}

}  // namespace testsupport
