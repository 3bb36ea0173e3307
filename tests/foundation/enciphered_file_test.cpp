/*
 * Checks the enciphered file format: the key built from cipher settings, byte-exact images for
 * each header variant, and decoding with and without the key and the outer layer. It also covers
 * the result codes, reading and writing files, and loading the settings JSON. CipherTest installs
 * the test settings in SetUp, so FileCipherKey, OuterLayerByte and the encode and write calls have
 * a cipher to use. TearDown frees that cipher and resets the random source and program path that
 * single tests replace. Images are compared as lowercase hex, and ErrorCodes and the file test
 * check that an image is 32 bytes longer than its text.
 */
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/enciphered_file.h"
#include "platform/base/program_folder.h"
#include "platform/base/result_codes.h"
#include "platform/sync/thread_random.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/sandbox.h"

namespace {

using foundation::FileCipherSettings;

// Test-only cipher settings; the golden images below were computed from
// the format's description by an independent implementation.
FileCipherSettings TestSettings() {
  FileCipherSettings s;
  // 43 bytes, above the 28-byte least implied by the refused 27-byte phrase in
  // BadSettingsAreRefusedWithTheirFault.
  s.keyPhrase = "Golden phrase, test only: 0123456789 abcdef";
  // 0x3C is 60, the OuterLayerByte written in StartUpLoadsTheFileBesideTheProgram.
  s.outerLayerByte = 0x3C;
  s.outerLayer = {4660, 40503, 4097};
  s.writerBody = {1000, 2001, 3003};
  s.keyScramble = {21845, 257, 13};
  return s;
}

// Reads two hex digits per byte. A trailing odd digit is dropped, and a non-hex pair makes
// std::stoi throw.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Lowercase, two digits per byte, high nibble first, so images compare as text with the golden
// strings; 0xAB gives ab.
std::string ToHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xF]);
  }
  return out;
}

std::string ToHex(const std::vector<std::uint8_t>& bytes) {
  return ToHex(std::string(bytes.begin(), bytes.end()));
}

// Fixed header randomness: filler byte i is i*7+3, except byte 3, which takes the selector. tick
// holds strideByte in its second byte over tickLow, so Seed(4, 4, 0x10) gives tick 0x0410.
foundation::HeaderSeed Seed(int selector, int strideByte, int tickLow) {
  foundation::HeaderSeed seed;
  for (int i = 0; i < 32; ++i) seed.filler[i] = static_cast<std::uint8_t>(i * 7 + 3);
  seed.filler[3] = static_cast<std::uint8_t>(selector);
  seed.tick = static_cast<std::uint32_t>((strideByte << 8) | tickLow);
  return seed;
}

// The two CJK characters take three UTF-8 bytes each, so the text is 54 bytes long.
const std::string kPlain = "Hello, 书架! The quick brown fox jumps over the dog.";
// Passed as the last three numeric arguments of EncipherImage so the golden images can be
// reproduced.
constexpr std::uint32_t kInit = 0x1234ABCD, kMult = 0x00050083, kAdd = 0xFFFF0101;

class CipherTest : public ::testing::Test {
 protected:
  // ASSERT here stops the test before its body runs if the settings are refused.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(foundation::InstallFileCipher(TestSettings(), error)) << error;
  }
  void TearDown() override {
    foundation::FreeFileCipherKey();
    platform::SetThreadRandomSourceForTest({});
    platform::SetProgramFilePathForTest("");
  }
};

TEST(FileCipherKey, IsThePhraseRepeatedAndScrambled) {
  const auto key = foundation::BuildFileCipherKey(TestSettings());
  // 512 bytes long; only its first and last 16 bytes are pinned.
  ASSERT_EQ(key.size(), 512u);
  EXPECT_EQ(ToHex(std::vector<std::uint8_t>(key.begin(), key.begin() + 16)),
            "12d368a44b9d435229e7bf80f118d8d6");
  EXPECT_EQ(ToHex(std::vector<std::uint8_t>(key.end() - 16, key.end())),
            "6774deaadc1bbf88b531fca12ce91522");
}

TEST_F(CipherTest, GoldenImagesForEverySelectorStrideAndLayer) {
  struct Golden {
    int selector;     // header byte 3: k = 5 + selector mod 5
    int strideByte;   // g = strideByte mod 5, 1 when 0
    int tickLow;      // low byte of the tick: the layer flag
    bool withKey;
    bool outer;
    const char* hex;
  };
  static const Golden cases[] = {
      {0, 2, 0x7F, true, false, "44657d647a11225653e3284b32458b0b776d74666f3d6dafc575894ec74ed52de322a861016bc68de0c32235bddb7b6d008a6a738049a2373095c1982745b4ec1a5b40ca0a3b16d60fe4b1fc797578a90239343d53d3"},
      {1, 2, 0x7F, true, false, "44657d657a485f724130fb235a7249df1a616a20296e3f78ecdf6ef178ce55dc123ab0b9d9bd10c7aaa24325ad2989422f0ded38cb8c67292e035744fb45b4ec1a5b40ca0a3b16d60fe4b1fc797578a90239343d53d3"},
      {2, 2, 0x7F, true, false, "44657d667a480d0f6a2228f0321a451dce0c663e6f286c2a3bf6cf16c771d55ce3cba8a10165c611e0e82244bd397bb000226abf80c7a2ec301dc1d22799b4ec1a5b40ca0a3b16d60fe4b1fc797578a90239343d53d3"},
      {3, 2, 0x7F, true, false, "44657d677a480d4417703a23e1722d180cd80b32716e2a796921e6ce20ce6adc633a59b919bd1ec736a26825dc296b42f20d4538078ce929f503df44b14568ec1a5b40ca0a3b16d60fe4b1fc797578a90239343d53d3"},
      {4, 2, 0x7F, true, false, "44657d607a480d44530d633132a14570161adf5f7d706c3f3a7331e7ff29d563e3baa84801a5c61fe074226fbd487b5200ff6a17800ba26230c6c15a27d3b4301a5b40ca0a3b16d60fe4b1fc797578a90239343d53d3"},
      {2, 5, 0x7F, true, false, "44657d667a480d0f6d22fb4b9639d8fa9c6e811cef9a74a0ed95aee135e1529726243e653bffd10f7f9089f0a4712f74d693e62cdccd4093a0c5cee56dfeecec1a5b40ca0a3b16d60fe4b1fc797578a90239343d53d3"},
      {2, 1, 0x7F, true, false, "44657d667a480d0f6922fb4b9639d8fa9c6e811cef9a74a0ed95aee135e1529726243e653bffd10f7f9089f0a4712f74d693e62cdccd4093a0c5cee56dfeecec1a5b40ca0a3b16d60fe4b1fc797578a90239343d53d3"},
      {2, 3, 0x7F, true, false, "44657d667a480d0f6b222823e17245d1ce47c2a36f206c78a6dfcfb2c7ce87dce313a8b9e6bdc678e0a2a225bdd87b42180d6ae0808c74293049c1444645b4ec1a5b40ca0a3b16d60fe4b1fc797578a90239343d53d3"},
      {2, 4, 0x7F, true, false, "44657d667a480d0f6c22282332a145b9ce2f66a36fcf6c783b94cff1c753d5dce379a8b901efc6c7e08b2225bdce7b4200b26a38800ca22930f2c1442745b4ec1a5b40ca0a3b16d60fe4b1fc797578a90239343d53d3"},
      {1, 3, 0xFF, true, false, "44657d657a48dd73413028f0327285df51c5f720216e6de5c5dfcaf1c79cd5dcca3aa85e01bd79c7e02222254c297b5a000db238805aa2297a03c1252745b4ec1a5b40ca0a3b16d60fe4b1fc797578a90239343d53d3"},
      {1, 3, 0x40, false, false, "44657d657a486173533028233272eddf5161f7206a6e6d78c5df89f1c7ced5dce33aa8b901bdc6c7e0a22225bd297b42000d6a38808ca2293003c1442745b4ec1a5b40ca0a3b16d60fe4b1fc797578a90239343d53d3"},
      {3, 0, 0xFF, false, false, "44657d677a480d449672282332724518a8d84032ec6e69793b21cfcec7ced5dce33aa8b901bdc6c7e0a22225bd297b42000d6a38808ca2293003c1442745b4ec1a5b40ca0a3b16d60fe4b1fc797578a90239343d53d3"},
      {4, 4, 0x10, true, true, "6acaeb60c31870706396ed98f3a982447994356235e7abd880b5639e7f8a8b203afe65846bf4caecf6130ef6228fdaae2a81bf10e5aab3eb7186f417594fc21964b9790a2084aacd24a5fa46cc614880c94ecb34bde2"},
      {0, 1, 0x20, false, true, "6acaeb64bb4b4aade52103a8b955f5fe7993958bd5146cfeade102823c3152de7e9f627501e65153e86acc0a3e58803e617430cd3fee0c93341cec5c2cef16b07bffa1872090eae8bc49148bb5d26c74fc2aa3872ab4"},
  };
  const FileCipherSettings settings = TestSettings();
  const auto key = FileCipherKey();
  ASSERT_TRUE(key);
  for (const auto& c : cases) {
    const std::string label = "selector " + std::to_string(c.selector) + " stride byte " +
                              std::to_string(c.strideByte) + " key " + std::to_string(c.withKey) +
                              " outer " + std::to_string(c.outer);
    // The key phrase is passed even in unkeyed cases, where the key pointer is null and its size
    // is 0.
    std::string image = foundation::EncipherImage(
        kPlain, settings.keyPhrase, c.withKey ? key->data() : nullptr, c.withKey ? key->size() : 0,
        kInit, kMult, kAdd, Seed(c.selector, c.strideByte, c.tickLow));
    // The outer layer is applied in place on the finished image, so the first header bytes change
    // too, as the outer goldens show.
    if (c.outer) foundation::ApplyOuterLayer(image, settings.outerLayerByte, settings.outerLayer);
    EXPECT_EQ(ToHex(image), c.hex) << label;

    std::string plain;
    // Decoding starts from the golden hex rather than the fresh image. The outer layer byte is
    // passed only for outer cases, with 0 meaning no layer to remove.
    EXPECT_EQ(DecipherBuffer(plain, FromHex(c.hex), key->data(), key->size(),
                             c.outer ? settings.outerLayerByte : 0), ef::kOk) << label;
    EXPECT_EQ(plain, kPlain) << label;
    // An unkeyed image must decode both with the key and without it.
    if (!c.withKey) {
      EXPECT_EQ(DecipherBuffer(plain, FromHex(c.hex), nullptr, 0, c.outer ? settings.outerLayerByte : 0),
                ef::kOk) << label;
      EXPECT_EQ(plain, kPlain) << label;
    }
  }
}

TEST_F(CipherTest, EmptyTextIsAHeaderOnly) {
  const FileCipherSettings settings = TestSettings();
  const auto key = FileCipherKey();
  // With no text, the image is the 32-byte header alone, and decoding replaces stale with an empty
  // string.
  const std::string image = foundation::EncipherImage("", settings.keyPhrase, key->data(), key->size(),
                                                      kInit, kMult, kAdd, Seed(0, 2, 1));
  EXPECT_EQ(ToHex(image), "44657d647a6f22445330282332e18b4077f074256f6f6d86c59289f1c7ced5dc");
  std::string plain = "stale";
  EXPECT_EQ(DecipherToString(plain, image, key->data(), key->size(), 0), ef::kOk);
  EXPECT_EQ(plain, "");
}

TEST_F(CipherTest, ErrorCodes) {
  const auto key = FileCipherKey();
  std::string keyed;
  // Keyed, with 1, 2 and 3 as the last three arguments; the image is the 54 text bytes plus 32.
  ASSERT_EQ(EncipherBuffer(reinterpret_cast<const std::uint8_t*>(kPlain.data()), kPlain.size(), keyed,
                           key->data(), key->size(), 1, 2, 3), ef::kOk);
  ASSERT_EQ(keyed.size(), kPlain.size() + 32);
  std::string plain;
  struct ErrorCase {
    const char* what;
    std::string image;
    bool giveKey;
    int expected;
  };
  // Anything under 32 bytes, the empty image included, is too short, and a keyed image needs the
  // key.
  const ErrorCase cases[] = {
      {"31 bytes", std::string(31, 'x'), true, ef::kImageTooShort},
      {"empty image", std::string(), true, ef::kImageTooShort},
      {"keyed image without the key", keyed, false, ef::kKeyRequired},
      {"keyed image with the key", keyed, true, ef::kOk},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecipherBuffer(plain, c.image, c.giveKey ? key->data() : nullptr,
                             c.giveKey ? key->size() : 0, 0), c.expected) << c.what;
  }
  // Once the installed cipher is freed, decoding a keyed image fails with kKeyRequired even though
  // key bytes are still passed.
  foundation::FreeFileCipherKey();
  EXPECT_EQ(DecipherBuffer(plain, keyed, key->data(), key->size(), 0), ef::kKeyRequired)
      << "no cipher installed";
  std::string image;
  // With no cipher installed, encoding fails even without a key. The same unkeyed call succeeds
  // while one is installed, as LayerFlagFollowsWhetherAKeyIsGiven shows.
  EXPECT_EQ(EncipherBuffer(reinterpret_cast<const std::uint8_t*>("a"), 1, image, nullptr, 0, 1, 2, 3),
            ef::kKeyRequired);
}

TEST_F(CipherTest, LayerFlagFollowsWhetherAKeyIsGiven) {
  const auto key = FileCipherKey();
  std::uint64_t draws = 0;
  // Each draw returns the next multiple of a fixed constant, so the rounds see different random
  // values. Whatever those values are, unkeyed images must decode without the key and keyed ones
  // must ask for it.
  platform::SetThreadRandomSourceForTest([&] { return draws++ * 0x9E3779B97F4A7C15ull; });
  for (int round = 0; round < 20; ++round) {
    std::string unkeyed;
    ASSERT_EQ(EncipherBuffer(reinterpret_cast<const std::uint8_t*>(kPlain.data()), kPlain.size(), unkeyed,
                             nullptr, 0, 7, 9, 11), ef::kOk);
    std::string plain;
    EXPECT_EQ(DecipherBuffer(plain, unkeyed, nullptr, 0, 0), ef::kOk) << "round " << round;
    EXPECT_EQ(plain, kPlain) << "round " << round;
    std::string keyed;
    ASSERT_EQ(EncipherBuffer(reinterpret_cast<const std::uint8_t*>(kPlain.data()), kPlain.size(), keyed,
                             key->data(), key->size(), 7, 9, 11), ef::kOk);
    EXPECT_EQ(DecipherBuffer(plain, keyed, nullptr, 0, 0), ef::kKeyRequired) << "round " << round;
  }
}

TEST_F(CipherTest, TextIsCutAtItsFirstNul) {
  const auto key = FileCipherKey();
  // A 5-byte buffer with a NUL at index 2.
  const std::string withNul("ab\0cd", 5);
  std::string image;
  ASSERT_EQ(EncipherBuffer(reinterpret_cast<const std::uint8_t*>(withNul.data()), withNul.size(), image,
                           key->data(), key->size(), 5, 6, 7), ef::kOk);
  std::string plain, text;
  // DecipherBuffer returns all five bytes, NUL included, while DecipherToString stops at the NUL
  // and gives ab.
  EXPECT_EQ(DecipherBuffer(plain, image, key->data(), key->size(), 0), ef::kOk);
  EXPECT_EQ(plain, withNul);
  EXPECT_EQ(DecipherToString(text, image, key->data(), key->size(), 0), ef::kOk);
  EXPECT_EQ(text, "ab");
}

TEST_F(CipherTest, WrittenFileReadsBackOnlyWithTheOuterLayer) {
  testsupport::Sandbox box;
  // Empty, short, multibyte and 5000-byte texts. The same path is written each time, replacing the
  // file from the round before.
  static const std::string texts[] = {"", "[{\"Type\":\"SystemPara\"}]", kPlain, std::string(5000, 'z')};
  for (const auto& text : texts) {
    const std::string path = box.At("data/sub/book.inf");
    // data/sub does not exist in the sandbox at first, so the write must create the folders.
    ASSERT_EQ(WriteEncipheredFile(path, text.data(), text.size()), ef::kOk) << text.size();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file is readable by its owner only";
    EXPECT_EQ(st.st_size, static_cast<off_t>(text.size() + 32));
    std::string back;
    EXPECT_EQ(ReadEncipheredFile(back, path, OuterLayerByte()), ef::kOk);
    EXPECT_EQ(back, text);
    if (!text.empty()) {
      std::string garbled;
      EXPECT_EQ(ReadEncipheredFile(garbled, path, 0), ef::kOk) << "a wrong layer is not detected";
      EXPECT_NE(garbled, text);
    }
  }
}

TEST_F(CipherTest, ReadingFilesGivesTheFormatsCodes) {
  testsupport::Sandbox box;
  // Three files are made on disk; missing.ef is not.
  box.WriteFile("empty.ef", "");
  box.WriteFile("short.ef", std::string(31, '\x01'));
  box.WriteFile("plain.ef", "  [{\"Type\":\"Reg\"}]\n");
  struct ReadCase {
    const char* name;
    int expected;
    const char* text;
  };
  // plain.ef holds 19 bytes of unenciphered JSON, fewer than the 31 that make short.ef too short.
  // Even so, it comes back unchanged with kOk. Failing reads leave the text empty.
  static const ReadCase cases[] = {
      {"missing.ef", ef::kFileUnreadable, ""},
      {"empty.ef", ef::kFileUnreadable, ""},
      {"short.ef", ef::kImageTooShort, ""},
      {"plain.ef", ef::kOk, "  [{\"Type\":\"Reg\"}]\n"},
  };
  for (const auto& c : cases) {
    std::string text = "stale";
    EXPECT_EQ(ReadEncipheredFile(text, box.At(c.name), 0), c.expected) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
}

TEST_F(CipherTest, FailedWriteKeepsTheOldFile) {
  testsupport::Sandbox box;
  const std::string path = box.At("cfg/Config.EF");
  // On disk the 3-byte text takes 35 bytes, within the 40-byte limit used below.
  ASSERT_EQ(WriteEncipheredFile(path, "old", 3), ef::kOk);
  box.WriteFile("blocker", "a file where a folder should be");
  // A parent path that is a plain file makes the write fail with kFileUnwritable.
  EXPECT_EQ(WriteEncipheredFile(box.At("blocker/x.inf"), "new", 3), rc::kFileUnwritable);
  {
    // The limit holds only inside this block. A 100-byte text needs 132 bytes on disk, so the
    // write fails, and the 35-byte file at path must be left intact.
    testsupport::FileSizeLimit limit(40);
    const std::string big(100, 'n');
    EXPECT_EQ(WriteEncipheredFile(path, big.data(), big.size()), rc::kFileUnwritable);
  }
  std::string back;
  EXPECT_EQ(ReadEncipheredFile(back, path, OuterLayerByte()), ef::kOk);
  EXPECT_EQ(back, "old");
  foundation::FreeFileCipherKey();
  EXPECT_EQ(WriteEncipheredFile(path, "new", 3), rc::kFileUnwritable) << "no cipher installed";
}

TEST(CipherSettings, ShippedFileHoldsTheDeploymentPhrase) {
  const std::string source = __FILE__;
  // The folder above tests/ is found from this source file's path, and the shipped settings are
  // read from its resources/system folder.
  const std::string root = source.substr(0, source.rfind("/tests/"));
  FileCipherSettings settings;
  std::string error;
  ASSERT_TRUE(foundation::LoadFileCipherSettings(root + "/resources/system/cipher.json", settings, error))
      << error;
  // Only the phrase and a non-zero outer layer byte are pinned for the shipped file.
  EXPECT_EQ(settings.keyPhrase, "qrx: Blue kites drift past calm lakes at dawn, now. ");
  EXPECT_NE(settings.outerLayerByte, 0);
}

TEST(CipherSettings, StartUpLoadsTheFileBesideTheProgram) {
  testsupport::Sandbox box;
  // Written to system/cipher.json beside the bookshelf program path set below. 60 is 0x3C, and the
  // outer and scramble values match TestSettings, while the writer values 1, 2 and 3 do not.
  box.WriteFile("system/cipher.json",
                R"({"KeyPhrase":"Golden phrase, test only: 0123456789 abcdef","OuterLayerByte":60,)"
                R"("OuterInitialState":4660,"OuterMultiplier":40503,"OuterAddend":4097,)"
                R"("WriterInitialState":1,"WriterMultiplier":2,"WriterAddend":3,)"
                R"("ScrambleSeed":21845,"ScrambleMultiplier":257,"ScrambleAddend":13})");
  platform::SetProgramFilePathForTest(box.At("bookshelf"));
  std::string error;
  EXPECT_TRUE(foundation::InitFileCipherFromSettingsFile(error)) << error;
  const auto key = FileCipherKey();
  ASSERT_TRUE(key);
  // The key still equals the one built from TestSettings, so the writer values do not enter the
  // key.
  EXPECT_EQ(*key, foundation::BuildFileCipherKey(TestSettings()));
  EXPECT_EQ(OuterLayerByte(), 60);
  foundation::FreeFileCipherKey();
  // Freeing leaves no key and an outer layer byte of 0.
  EXPECT_FALSE(FileCipherKey());
  EXPECT_EQ(OuterLayerByte(), 0);
  platform::SetProgramFilePathForTest("");
}

TEST(CipherSettings, BadSettingsAreRefusedWithTheirFault) {
  const std::string good =
      R"("KeyPhrase":"Golden phrase, test only: 0123456789 abcdef","OuterLayerByte":60,)"
      R"("OuterInitialState":1,"OuterMultiplier":2,"OuterAddend":3,)"
      R"("WriterInitialState":1,"WriterMultiplier":2,"WriterAddend":3,)"
      R"("ScrambleSeed":1,"ScrambleMultiplier":2)";
  struct BadCase {
    std::string json;
    const char* fault;
  };
  // good lacks ScrambleAddend. The error names the field that is missing, set to 65536, fractional
  // or a string. A short phrase passes loading, which then reports the missing OuterInitialState
  // instead.
  const BadCase cases[] = {
      {"not json", "not a JSON object"},
      {"[1,2]", "not a JSON object"},
      {"{" + good + "}", "ScrambleAddend"},
      {"{" + good + ",\"ScrambleAddend\":65536}", "ScrambleAddend"},
      {"{" + good + ",\"ScrambleAddend\":1.5}", "ScrambleAddend"},
      {"{" + good + ",\"ScrambleAddend\":\"3\"}", "ScrambleAddend"},
      {R"({"KeyPhrase":"too short","OuterLayerByte":60})", "OuterInitialState"},
      {R"({"OuterLayerByte":60})", "KeyPhrase"},
  };
  testsupport::Sandbox box;
  for (const auto& c : cases) {
    // WriteFile gives the file's path, and each case overwrites the same cipher.json.
    const std::string path = box.WriteFile("cipher.json", c.json);
    FileCipherSettings settings;
    std::string error;
    EXPECT_FALSE(foundation::LoadFileCipherSettings(path, settings, error)) << c.json;
    EXPECT_NE(error.find(c.fault), std::string::npos) << c.json << " gave: " << error;
  }
  FileCipherSettings shortPhrase = TestSettings();
  // Loading does not check the phrase length, but installing refuses a 27-byte phrase and an outer
  // layer byte of 0. Neither refused install leaves a key behind.
  shortPhrase.keyPhrase = "27 bytes is one byte short.";
  std::string error;
  EXPECT_FALSE(foundation::InstallFileCipher(shortPhrase, error));
  FileCipherSettings zeroOuter = TestSettings();
  zeroOuter.outerLayerByte = 0;
  EXPECT_FALSE(foundation::InstallFileCipher(zeroOuter, error));
  EXPECT_FALSE(FileCipherKey());
}

}  // namespace
