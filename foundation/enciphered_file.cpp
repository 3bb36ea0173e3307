/*
 * Reads and writes the enciphered file format. The 32-byte header holds random filler, a layer
 * flag, a stride byte and the body's three keystream constants. The body is run through a 16-bit
 * feedback keystream, optionally overlaid with the file key on every g-th byte, and then the key
 * phrase's first 28 bytes are XORed over the header. WriteEncipheredFile adds an outer layer (a
 * one-byte XOR, then a keystream over the whole image), and DecipherImage removes the layers in
 * reverse. Settings are loaded from JSON, validated, and installed into a mutex-guarded global of
 * two shared pointers, and callers work on a Snapshot copy of it.
 */
#include "foundation/enciphered_file.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "foundation/files.h"
#include "foundation/paths.h"
#include "platform/base/result_codes.h"
#include "platform/files/file_io.h"
#include "platform/sync/thread_random.h"
#include "platform/sync/tick.h"

namespace foundation {
namespace {

constexpr std::size_t kSelectorOffset = 3;

struct InstalledCipher {
  std::shared_ptr<const FileCipherSettings> settings;
  std::shared_ptr<const std::vector<std::uint8_t>> key;
};

std::mutex& CipherMutex() {
  static std::mutex m;
  return m;
}

InstalledCipher& Installed() {
  static InstalledCipher cipher;
  return cipher;
}

InstalledCipher Snapshot() {
  std::lock_guard lock(CipherMutex());
  return Installed();
}

std::uint8_t* Bytes(std::string& s) { return reinterpret_cast<std::uint8_t*>(s.data()); }

std::uint8_t ByteAt(const std::string& s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// The position k of the header fields: 5 to 9.
std::size_t FieldPosition(const std::string& image) { return 5 + ByteAt(image, kSelectorOffset) % 5; }

// The stride g of the second-key layer: 1 to 4.
std::size_t Stride(std::uint8_t strideByte) {
  // For example, a stride byte of 55 gives 55 % 5 = 0, which becomes 1, and a byte of 7 gives 2.
  const std::size_t g = strideByte % 5;
  return g == 0 ? 1 : g;
}

void StoreLe32(std::string& image, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t LoadLe32(const std::string& image, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | ByteAt(image, at + i);
  return value;
}

// XORs the key over every g-th byte from k + 2, for floor(bodyLength / g)
// steps; its own inverse.
void ToggleSecondKeyLayer(std::string& image, std::size_t k, std::size_t g, std::size_t bodyLength,
                          const std::uint8_t* key, std::size_t keyLength) {
  // Starts at k + 2, so the flag at k and the stride byte at k + 1 are never changed and can be
  // read before this layer is removed. The constants at k+8..k+19 can be overlaid, though. With a
  // body of n bytes, the last index is at most k + 2 + n - g, which is inside the image of 32 + n
  // bytes.
  const std::size_t steps = bodyLength / g;
  for (std::size_t i = 0; i < steps; ++i) image[k + 2 + i * g] ^= static_cast<char>(key[i % keyLength]);
}

// Installed phrases hold at least the 28 mask bytes; a shorter one given
// directly masks only as far as it reaches.
void ToggleHeaderMask(std::string& image, std::string_view keyPhrase) {
  const std::size_t n = std::min(ef::kHeaderMaskSize, keyPhrase.size());
  for (std::size_t i = 0; i < n; ++i) image[i] ^= keyPhrase[i];
}

bool HasKey(const std::uint8_t* key, std::size_t keyLength) { return key != nullptr && keyLength != 0; }

std::uint8_t LayerFlag(std::uint32_t tick, bool withKey) {
  // Rounds the tick's low byte down to a multiple of 3, so the flag modulo 3 is 1 with a key and 2
  // without. For low byte 200: 198 + 1 = 199. The cap at 252 keeps 255 + 2 from overflowing the
  // byte.
  unsigned base = (tick & 0xFF) / 3 * 3;
  if (base > 252) base = 252;
  return static_cast<std::uint8_t>(base + (withKey ? 1 : 2));
}

HeaderSeed RandomHeaderSeed() {
  HeaderSeed seed;
  for (auto& b : seed.filler) b = static_cast<std::uint8_t>(platform::ThreadRandom32() & 0xFF);
  seed.tick = GetTickCount();
  return seed;
}

// One settings member that must be an integer in [low, high].
bool ReadInteger(const cJSON* root, const char* name, long low, long high, long& value,
                 std::string& error) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(root, name);
  // cJSON holds numbers as doubles, so values like 3.5, or 70000 for a 16-bit member, are caught
  // by the range test below.
  if (!cJSON_IsNumber(item)) {
    error = std::string("cipher settings: \"") + name + "\" is missing or not a number";
    return false;
  }
  const double d = item->valuedouble;
  if (d != std::floor(d) || d < static_cast<double>(low) || d > static_cast<double>(high)) {
    error = std::string("cipher settings: \"") + name + "\" is out of range";
    return false;
  }
  value = static_cast<long>(d);
  return true;
}

bool ReadKeystream(const cJSON* root, const char* prefix, const char* stateName,
                   KeystreamParams& params, std::string& error) {
  long state = 0, multiplier = 0, addend = 0;
  const std::string p = prefix;
  // Member names are the prefix plus a suffix, as in "Outer" + "InitialState" =
  // "OuterInitialState" or "ScrambleSeed". The first failing member leaves its error text.
  if (!ReadInteger(root, (p + stateName).c_str(), 0, 0xFFFF, state, error) ||
      !ReadInteger(root, (p + "Multiplier").c_str(), 0, 0xFFFF, multiplier, error) ||
      !ReadInteger(root, (p + "Addend").c_str(), 0, 0xFFFF, addend, error)) {
    return false;
  }
  params = {static_cast<std::uint16_t>(state), static_cast<std::uint16_t>(multiplier),
            static_cast<std::uint16_t>(addend)};
  return true;
}

struct JsonDeleter {
  void operator()(cJSON* node) const { cJSON_Delete(node); }
};

}  // namespace

void EncipherKeystream(std::uint8_t* bytes, std::size_t count, KeystreamParams params) {
  // The output byte is the input XOR the state's high byte. The next state is addend + multiplier
  // * (state + cipher byte) mod 2^16. For state 0x1234, plain 0x41, multiplier 3 and addend 1:
  // cipher 0x53, next state 0x3796.
  std::uint16_t s = params.initialState;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t cipher = bytes[i] ^ static_cast<std::uint8_t>(s >> 8);
    bytes[i] = cipher;
    s = static_cast<std::uint16_t>(params.addend + params.multiplier * (s + cipher));
  }
}

void DecipherKeystream(std::uint8_t* bytes, std::size_t count, KeystreamParams params) {
  std::uint16_t s = params.initialState;
  for (std::size_t i = 0; i < count; ++i) {
    // The feedback uses the input, which here is the cipher byte, so this exactly undoes
    // EncipherKeystream.
    const std::uint8_t cipher = bytes[i];
    bytes[i] = cipher ^ static_cast<std::uint8_t>(s >> 8);
    s = static_cast<std::uint16_t>(params.addend + params.multiplier * (s + cipher));
  }
}

std::vector<std::uint8_t> BuildFileCipherKey(const FileCipherSettings& settings) {
  std::vector<std::uint8_t> key(ef::kFileKeySize, 0);
  const std::string& phrase = settings.keyPhrase;
  if (!phrase.empty()) {
    // The phrase repeats cyclically to fill 512 bytes, so "abc" gives a, b, c, a, b, c and so on.
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(phrase[i % phrase.size()]);
  }
  EncipherKeystream(key.data(), key.size(), settings.keyScramble);
  return key;
}

bool ValidateFileCipherSettings(const FileCipherSettings& settings, std::string& error) {
  if (settings.keyPhrase.size() < ef::kHeaderMaskSize) {
    error = "cipher settings: the key phrase must hold at least 28 bytes";
    return false;
  }
  if (settings.outerLayerByte == 0) {
    error = "cipher settings: the outer-layer byte must not be 0";
    return false;
  }
  return true;
}

bool LoadFileCipherSettings(const std::string& path, FileCipherSettings& out, std::string& error) {
  std::string text;
  if (!platform::ReadWholeFile(path, text)) {
    error = "cipher settings: cannot read " + path;
    return false;
  }
  // The unique_ptr frees the parsed tree on every return path below.
  std::unique_ptr<cJSON, JsonDeleter> root(cJSON_ParseWithLength(text.data(), text.size()));
  if (!cJSON_IsObject(root.get())) {
    error = "cipher settings: " + path + " is not a JSON object";
    return false;
  }
  const cJSON* phrase = cJSON_GetObjectItemCaseSensitive(root.get(), "KeyPhrase");
  if (!cJSON_IsString(phrase)) {
    error = "cipher settings: \"KeyPhrase\" is missing or not a text";
    return false;
  }
  FileCipherSettings settings;
  // valuestring is a C string, so the phrase ends at its first NUL.
  settings.keyPhrase = phrase->valuestring;
  long outer = 0;
  if (!ReadInteger(root.get(), "OuterLayerByte", 1, 255, outer, error) ||
      !ReadKeystream(root.get(), "Outer", "InitialState", settings.outerLayer, error) ||
      !ReadKeystream(root.get(), "Writer", "InitialState", settings.writerBody, error) ||
      !ReadKeystream(root.get(), "Scramble", "Seed", settings.keyScramble, error)) {
    return false;
  }
  settings.outerLayerByte = static_cast<std::uint8_t>(outer);
  if (!ValidateFileCipherSettings(settings, error)) return false;
  // out is assigned only after every check passes, so a failed load leaves the caller's settings
  // untouched.
  out = std::move(settings);
  return true;
}

std::string GetFileCipherSettingsPath() { return JoinPath(GetAppSystemDir(), "cipher.json"); }

bool InstallFileCipher(const FileCipherSettings& settings, std::string& error) {
  if (!ValidateFileCipherSettings(settings, error)) return false;
  auto installed = std::make_shared<const FileCipherSettings>(settings);
  // The key is built outside the lock. Both pointers are then replaced together, so a Snapshot
  // never pairs one install's settings with another's key.
  auto key = std::make_shared<const std::vector<std::uint8_t>>(BuildFileCipherKey(settings));
  std::lock_guard lock(CipherMutex());
  Installed() = {std::move(installed), std::move(key)};
  return true;
}

bool InitFileCipherFromSettingsFile(std::string& error) {
  FileCipherSettings settings;
  return LoadFileCipherSettings(GetFileCipherSettingsPath(), settings, error) &&
         InstallFileCipher(settings, error);
}

void FreeFileCipherKey() {
  std::lock_guard lock(CipherMutex());
  // Callers still holding a Snapshot keep their settings and key alive through the shared
  // pointers.
  Installed() = {};
}

std::shared_ptr<const FileCipherSettings> CurrentFileCipherSettings() { return Snapshot().settings; }

std::string EncipherImage(std::string_view plain, std::string_view keyPhrase, const std::uint8_t* key,
                          std::size_t keyLength, std::uint32_t initialState, std::uint32_t multiplier,
                          std::uint32_t addend, const HeaderSeed& seed) {
  // The filler is written first, so the selector at byte 3 comes from the seed before
  // FieldPosition reads it.
  std::string image(ef::kHeaderSize + plain.size(), '\0');
  for (std::size_t i = 0; i < ef::kHeaderSize; ++i) image[i] = static_cast<char>(seed.filler[i]);
  const std::size_t k = FieldPosition(image);
  const bool withKey = HasKey(key, keyLength);
  image[k] = static_cast<char>(LayerFlag(seed.tick, withKey));
  // This stride byte, the tick's second byte, is what Stride() reads back from the image below.
  image[k + 1] = static_cast<char>((seed.tick >> 8) & 0xFF);
  StoreLe32(image, k + 8, initialState);
  StoreLe32(image, k + 12, multiplier);
  StoreLe32(image, k + 16, addend);
  std::copy(plain.begin(), plain.end(), image.begin() + ef::kHeaderSize);
  // The header stores the constants as 32 bits, but only their low 16 bits drive the keystream.
  // DecipherImage truncates in the same way.
  EncipherKeystream(Bytes(image) + ef::kHeaderSize, plain.size(),
                    {static_cast<std::uint16_t>(initialState), static_cast<std::uint16_t>(multiplier),
                     static_cast<std::uint16_t>(addend)});
  // Applied after the body keystream and before the mask, so that decipherment can undo them in
  // reverse order.
  if (withKey) ToggleSecondKeyLayer(image, k, Stride(ByteAt(image, k + 1)), plain.size(), key, keyLength);
  // The mask goes last because it covers the selector byte, which the reader must unmask before
  // finding k.
  ToggleHeaderMask(image, keyPhrase);
  return image;
}

void ApplyOuterLayer(std::string& image, std::uint8_t outerLayerByte, KeystreamParams params) {
  // XOR first, then keystream. RemoveOuterLayer runs the two steps in the opposite order.
  for (char& c : image) c ^= static_cast<char>(outerLayerByte);
  EncipherKeystream(Bytes(image), image.size(), params);
}

void RemoveOuterLayer(std::string& image, std::uint8_t outerLayerByte, KeystreamParams params) {
  DecipherKeystream(Bytes(image), image.size(), params);
  for (char& c : image) c ^= static_cast<char>(outerLayerByte);
}

// The image is taken by value, so peeling the layers never alters the caller's buffer.
int DecipherImage(std::string& plain, std::string image, std::string_view keyPhrase,
                  const std::uint8_t* key, std::size_t keyLength, std::uint8_t outerLayerByte,
                  KeystreamParams outerParams) {
  plain.clear();
  if (image.size() < ef::kHeaderSize) return ef::kImageTooShort;
  // An outerLayerByte of 0 means the image carries no outer layer.
  if (outerLayerByte != 0) RemoveOuterLayer(image, outerLayerByte, outerParams);
  ToggleHeaderMask(image, keyPhrase);
  const std::size_t k = FieldPosition(image);
  const std::size_t bodyLength = image.size() - ef::kHeaderSize;
  // A flag of 1 modulo 3 marks the key layer. Any other flag skips it.
  if (ByteAt(image, k) % 3 == 1) {
    if (!HasKey(key, keyLength)) return ef::kKeyRequired;
    ToggleSecondKeyLayer(image, k, Stride(ByteAt(image, k + 1)), bodyLength, key, keyLength);
  }
  const KeystreamParams body{static_cast<std::uint16_t>(LoadLe32(image, k + 8)),
                             static_cast<std::uint16_t>(LoadLe32(image, k + 12)),
                             static_cast<std::uint16_t>(LoadLe32(image, k + 16))};
  // The body is the image minus the 32 header bytes, and may be empty.
  plain.assign(image, ef::kHeaderSize, bodyLength);
  DecipherKeystream(Bytes(plain), plain.size(), body);
  return ef::kOk;
}

bool WriteEncipheredImageFile(const std::string& path, std::string_view image) {
  CreateParentDirectories(path);
  return platform::ReplaceFileContents(NormalizeSeparators(path), image, 0600);
}

}  // namespace foundation

std::shared_ptr<const std::vector<std::uint8_t>> FileCipherKey() { return foundation::Snapshot().key; }

std::uint8_t OuterLayerByte() {
  auto settings = foundation::Snapshot().settings;
  return settings ? settings->outerLayerByte : 0;
}

int EncipherBuffer(const std::uint8_t* plain, std::size_t count, std::string& image, const std::uint8_t* key,
                   std::size_t keyLength, std::uint32_t initialState, std::uint32_t multiplier,
                   std::uint32_t addend) {
  image.clear();
  auto settings = foundation::Snapshot().settings;
  if (!settings) return ef::kKeyRequired;
  // A null plain counts as empty, whatever count says.
  std::string_view text(reinterpret_cast<const char*>(plain), plain ? count : 0);
  image = foundation::EncipherImage(text, settings->keyPhrase, key, keyLength, initialState, multiplier,
                                    addend, foundation::RandomHeaderSeed());
  return ef::kOk;
}

int DecipherBuffer(std::string& plain, const std::string& image, const std::uint8_t* key,
                   std::size_t keyLength, std::uint8_t outerLayerByte) {
  plain.clear();
  // Size is checked before the settings, so a short image reports kImageTooShort even when no
  // cipher is installed.
  if (image.size() < ef::kHeaderSize) return ef::kImageTooShort;
  auto settings = foundation::Snapshot().settings;
  if (!settings) return ef::kKeyRequired;
  // The outer byte comes from the caller, while the outer keystream constants come from the
  // installed settings.
  return foundation::DecipherImage(plain, image, settings->keyPhrase, key, keyLength, outerLayerByte,
                                   settings->outerLayer);
}

int DecipherToString(std::string& text, const std::string& image, const std::uint8_t* key,
                     std::size_t keyLength, std::uint8_t outerLayerByte) {
  const int code = DecipherBuffer(text, image, key, keyLength, outerLayerByte);
  // Cuts at the first NUL, so "ab\0cd" becomes "ab".
  if (code == ef::kOk) text.resize(std::strlen(text.c_str()));
  return code;
}

int ReadEncipheredFile(std::string& text, const std::string& path, std::uint8_t outerLayerByte) {
  text.clear();
  std::string image;
  // An empty file counts as unreadable, not as an empty text.
  if (!platform::ReadWholeFile(foundation::NormalizeSeparators(path), image) || image.empty()) {
    return ef::kFileUnreadable;
  }
  if (image.size() >= 2 && image[0] == ' ' && image[1] == ' ') {
    text = std::move(image);
    return ef::kOk;
  }
  auto key = FileCipherKey();
  // With no key installed, null is passed, so images carrying the key layer return kKeyRequired.
  return DecipherToString(text, image, key ? key->data() : nullptr, key ? key->size() : 0, outerLayerByte);
}

int WriteEncipheredFile(const std::string& path, const char* text, std::size_t length) {
  const foundation::InstalledCipher cipher = foundation::Snapshot();
  // Without an installed cipher this returns rc::kFileUnwritable, not kKeyRequired, and leaves the
  // file alone.
  if (!cipher.settings || !cipher.key) return rc::kFileUnwritable;
  const foundation::KeystreamParams& body = cipher.settings->writerBody;
  // A null text is written as an empty body.
  std::string image = foundation::EncipherImage(
      std::string_view(text ? text : "", text ? length : 0), cipher.settings->keyPhrase, cipher.key->data(),
      cipher.key->size(), body.initialState, body.multiplier, body.addend, foundation::RandomHeaderSeed());
  foundation::ApplyOuterLayer(image, cipher.settings->outerLayerByte, cipher.settings->outerLayer);
  return foundation::WriteEncipheredImageFile(path, image) ? ef::kOk : rc::kFileUnwritable;
}
