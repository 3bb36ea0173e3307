#pragma once
// The reader's enciphered file format: a 32-byte header followed by the
// enciphered body, optionally wrapped in an outer layer. A file that begins
// with two spaces is plain text. The key phrase and the cipher's constants
// are a deployment setting (the settings file "cipher.json" in the folder
// system); the file key is built from them once at start-up.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ef {
// Result codes of this format (besides rc::kFileUnwritable for writes).
inline constexpr int kOk = 0;
inline constexpr int kFileUnreadable = 2;   // missing, unopenable or empty
inline constexpr int kImageTooShort = 3;    // shorter than the header
inline constexpr int kKeyRequired = 5;      // needs the file key, none available
inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::size_t kHeaderMaskSize = 28;
inline constexpr std::size_t kFileKeySize = 512;
}  // namespace ef

namespace foundation {

// The three 16-bit constants of one keystream generator.
struct KeystreamParams {
  std::uint16_t initialState = 0;
  std::uint16_t multiplier = 0;
  std::uint16_t addend = 0;
};

// The deployment's cipher settings.
struct FileCipherSettings {
  std::string keyPhrase;           // at least 28 bytes; masks the header
  std::uint8_t outerLayerByte = 0; // not 0
  KeystreamParams outerLayer;      // the outer layer's keystream
  KeystreamParams writerBody;      // WriteEncipheredFile's body parameters
  KeystreamParams keyScramble;     // scrambles the file key at start-up
};

// Runs bytes through the keystream generator in place. Both directions feed
// the cipher byte back into the state.
void EncipherKeystream(std::uint8_t* bytes, std::size_t count, KeystreamParams params);
void DecipherKeystream(std::uint8_t* bytes, std::size_t count, KeystreamParams params);

// The 512-byte file key: the phrase repeated to fill the buffer, then
// scrambled with the key-scramble keystream.
std::vector<std::uint8_t> BuildFileCipherKey(const FileCipherSettings& settings);

// Checks the settings; false with a text naming the fault.
bool ValidateFileCipherSettings(const FileCipherSettings& settings, std::string& error);

// Reads and checks a settings file (JSON object with the members
// "KeyPhrase", "OuterLayerByte", "OuterInitialState", "OuterMultiplier",
// "OuterAddend", "WriterInitialState", "WriterMultiplier", "WriterAddend",
// "ScrambleSeed", "ScrambleMultiplier", "ScrambleAddend").
bool LoadFileCipherSettings(const std::string& path, FileCipherSettings& out, std::string& error);

// GetAppSystemDir()/cipher.json
std::string GetFileCipherSettingsPath();

// Makes the settings the process's cipher and builds FileCipherKey from
// them. Called once at start-up, before any enciphered file is read.
bool InstallFileCipher(const FileCipherSettings& settings, std::string& error);

// Loads GetFileCipherSettingsPath() and installs it: the start-up step.
bool InitFileCipherFromSettingsFile(std::string& error);

// Drops the installed settings and key (at exit).
void FreeFileCipherKey();

// The installed settings, or null before InstallFileCipher.
std::shared_ptr<const FileCipherSettings> CurrentFileCipherSettings();

// What EncipherBuffer draws at random: the 32 filler bytes (byte 3 is the
// position selector) and the tick whose low byte gives the layer flag and
// whose second byte is the stride byte.
struct HeaderSeed {
  std::array<std::uint8_t, ef::kHeaderSize> filler{};
  std::uint32_t tick = 0;
};

// EncipherBuffer with its random inputs and key phrase given: the image
// without the outer layer.
std::string EncipherImage(std::string_view plain, std::string_view keyPhrase,
                          const std::uint8_t* key, std::size_t keyLength,
                          std::uint32_t initialState, std::uint32_t multiplier,
                          std::uint32_t addend, const HeaderSeed& seed);

// Adds or removes the outer layer in place.
void ApplyOuterLayer(std::string& image, std::uint8_t outerLayerByte, KeystreamParams params);
void RemoveOuterLayer(std::string& image, std::uint8_t outerLayerByte, KeystreamParams params);

// DecipherBuffer with the key phrase and outer constants given.
int DecipherImage(std::string& plain, std::string image, std::string_view keyPhrase,
                  const std::uint8_t* key, std::size_t keyLength,
                  std::uint8_t outerLayerByte, KeystreamParams outerParams);

// Writes an image file atomically (temporary file, fsync, rename), readable
// by its owner only, creating its parent folders.
bool WriteEncipheredImageFile(const std::string& path, std::string_view image);

}  // namespace foundation

// The process's file key (512 bytes), or null before start-up built it.
std::shared_ptr<const std::vector<std::uint8_t>> FileCipherKey();

// The installed outer-layer byte, for readers of files that carry the outer
// layer; 0 before start-up installed the cipher.
std::uint8_t OuterLayerByte();

// Enciphers plain into image (plain size + 32 bytes), without the outer
// layer, with the installed key phrase. 0, or ef::kKeyRequired when no
// cipher is installed.
int EncipherBuffer(const std::uint8_t* plain, std::size_t count, std::string& image,
                   const std::uint8_t* key, std::size_t keyLength, std::uint32_t initialState,
                   std::uint32_t multiplier, std::uint32_t addend);

// Deciphers an image (outerLayerByte 0 = no outer layer). 0, ef::kImageTooShort,
// or ef::kKeyRequired (the image needs the key, or no cipher is installed).
int DecipherBuffer(std::string& plain, const std::string& image, const std::uint8_t* key,
                   std::size_t keyLength, std::uint8_t outerLayerByte);

// As DecipherBuffer; the text is the plain bytes up to their first NUL.
int DecipherToString(std::string& text, const std::string& image, const std::uint8_t* key,
                     std::size_t keyLength, std::uint8_t outerLayerByte);

// Reads an enciphered file with FileCipherKey. 0; ef::kFileUnreadable; or
// DecipherBuffer's code. A file that begins with two spaces comes back as
// it stands.
int ReadEncipheredFile(std::string& text, const std::string& path, std::uint8_t outerLayerByte);

// Enciphers with FileCipherKey and the writer's body parameters, adds the
// outer layer, and replaces the file atomically (owner-only). 0 or
// rc::kFileUnwritable.
int WriteEncipheredFile(const std::string& path, const char* text, std::size_t length);
