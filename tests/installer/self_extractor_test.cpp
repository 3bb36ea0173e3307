/*
 * Tests the installer's self-extractor, which reads a table at the end of its own file and copies
 * the payload files it describes into a folder. The helpers build installer files byte by byte.
 * Packed lays out a program image, the payloads, one record per file and a count-and-magic
 * trailer, while Record and Tail let a case write any value, including broken ones. ReadToc is
 * checked against a table of accepted and damaged files. Extraction is checked for byte-exact
 * copies, last-to-first order, refusal by a callback and unwritable targets. Tests that call
 * ExtractAll or ExtractItem first point the program path at their file through
 * ProgramPathOverride.
 */
#include "installer/self_extractor.h"

#include <fcntl.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/program_folder.h"
#include "platform/base/result_codes.h"
#include "platform/files/unique_fd.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Sandbox;

// Writes v as four bytes, least significant first. For example, 0x0102 becomes 02 01 00 00.
void PutU32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// One payload file: the name stored in its record and the bytes that are copied out.
struct Payload {
  std::string name;
  std::string data;
};

// The image, the payload files, then per file: offset, size, name, length;
// the count and the magic.
std::string Packed(const std::vector<Payload>& files, const std::string& image = "\x7f" "ELF program image") {
  std::string out = image;
  std::string table;
  for (const Payload& f : files) {
    // The offset is taken before the data is appended, so it points at the file's first byte. With
    // image "img", a 5-byte first payload gets offset 3 and the next one offset 8.
    PutU32(table, static_cast<std::uint32_t>(out.size()));
    PutU32(table, static_cast<std::uint32_t>(f.data.size()));
    // The name comes before its length. A reader working back from the end therefore takes the
    // length first, then steps back that many bytes to reach the name.
    table += f.name;
    PutU32(table, static_cast<std::uint32_t>(f.name.size()));
    out += f.data;
  }
  PutU32(table, static_cast<std::uint32_t>(files.size()));
  // The count comes last but one, followed by the 10-byte magic. That makes 14 trailing bytes.
  return out + table + "!QOVA_SFX!";
}

// A table record written by hand: any offset, size and name length.
std::string Record(std::uint32_t offset, std::uint32_t size, const std::string& name, std::uint32_t length) {
  std::string r;
  PutU32(r, offset);
  PutU32(r, size);
  r += name;
  PutU32(r, length);
  return r;
}

// The count and the magic alone, so a case can claim any count without writing matching records.
std::string Tail(std::uint32_t count) {
  std::string t;
  PutU32(t, count);
  return t + "!QOVA_SFX!";
}

// Byte i is seed + 7*i, wrapped to a char. Copies of different sizes therefore differ, and a
// misplaced chunk shows up as a mismatch.
std::string Bytes(std::size_t size, char seed) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + i * 7);
  return s;
}

// Sets the program file path for the life of the object. The destructor calls the setter again
// with an empty path.
class ProgramPathOverride {
 public:
  explicit ProgramPathOverride(const std::string& path) { platform::SetProgramFilePathForTest(path); }
  ~ProgramPathOverride() { platform::SetProgramFilePathForTest(""); }
};

// One case: the file's bytes, the result ReadToc must return and the count it must leave.
struct TocCase {
  const char* label;
  std::string file;
  int result;
  int count;
};

std::vector<TocCase> TocCases() {
  const std::string image = "program image bytes";
  std::vector<Payload> many;
  // 256 entries with empty data reach the largest accepted count; 257, below, is refused.
  for (int i = 0; i < 256; ++i) many.push_back({"f" + std::to_string(i), ""});
  // image, "abc", one 13-byte record, 14 bytes of count and magic.
  const auto fileSize = static_cast<std::uint32_t>(image.size() + 3 + 13 + 14);
  const auto start = static_cast<std::uint32_t>(image.size());
  // The image is 19 bytes, so fileSize is 19+3+13+14 = 49 and start is 19. In past, the size is 31
  // and offset plus size is 50, one byte beyond the end, so it is refused. In atEnd, the sum is
  // exactly 49 and is accepted, even though the range runs into the table.
  const std::string past = image + "abc" + Record(start, fileSize - start + 1, "a", 1) + Tail(1);
  const std::string atEnd = image + "abc" + Record(start, fileSize - start, "a", 1) + Tail(1);
  // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits. Refusal means the sum is not checked in wrapping
  // arithmetic.
  std::string wrap = image + Record(0xFFFFFFF0u, 0x20, "a", 1) + Tail(1);
  // A name length of 1001 is refused while 1000 is accepted, so 1000 bytes is the limit.
  std::string longName = image + Record(0, 1, std::string(1001, 'n'), 1001) + Tail(1);
  std::string fullName = image + Record(0, 1, std::string(1000, 'n'), 1000) + Tail(1);
  // There is no image and the count says 2 while only one record exists, so the second record
  // would begin before the file's first byte.
  std::string beforeStart = Record(0, 1, "a", 1) + Tail(2);
  std::string hugeName = image + Record(0, 1, "a", 0xFFFFFFF0u) + Tail(1);
  std::string wrongLast = Packed({{"a", "x"}});
  wrongLast.back() = '?';
  // "thirteen bytes" has the magic but only 3 bytes before it, too few for the 4-byte count, so it
  // is reported as missing magic. Each bad name refuses the whole table, even when it appears only
  // in a later record.
  return {
      {"correct table", Packed({{"_QX_Data.zip", "PK zip"}, {"XConfig.ini", "[Setup]"}}), rc::sfx::kOk, 2},
      {"wrong magic", wrongLast, rc::sfx::kNoMagic, 0},
      {"no magic at all", image, rc::sfx::kNoMagic, 0},
      {"too short for the count", "!QOVA_SFX!", rc::sfx::kNoMagic, 0},
      {"thirteen bytes", "abc!QOVA_SFX!", rc::sfx::kNoMagic, 0},
      {"empty file", "", rc::sfx::kNoMagic, 0},
      {"count 0", image + Tail(0), rc::sfx::kDamaged, 0},
      {"count 256", Packed(many), rc::sfx::kOk, 256},
      {"count 257", image + Tail(257), rc::sfx::kDamaged, 0},
      {"name length 1001", longName, rc::sfx::kDamaged, 0},
      {"name length 1000", fullName, rc::sfx::kOk, 1},
      {"name length past the start", hugeName, rc::sfx::kDamaged, 0},
      {"records before the start", beforeStart, rc::sfx::kDamaged, 0},
      {"offset plus size one past the end", past, rc::sfx::kDamaged, 0},
      {"offset plus size at the end", atEnd, rc::sfx::kOk, 1},
      {"offset plus size wraps 32 bits", wrap, rc::sfx::kDamaged, 0},
      {"name with slash", Packed({{"a/b", "x"}}), rc::sfx::kDamaged, 0},
      {"name with backslash", Packed({{"a\\b", "x"}}), rc::sfx::kDamaged, 0},
      {"name with NUL", Packed({{std::string("a\0b", 3), "x"}}), rc::sfx::kDamaged, 0},
      {"name dot", Packed({{".", "x"}}), rc::sfx::kDamaged, 0},
      {"name dot dot", Packed({{"..", "x"}}), rc::sfx::kDamaged, 0},
      {"empty name", Packed({{"", "x"}}), rc::sfx::kDamaged, 0},
      {"bad name in a later record", Packed({{"good", "x"}, {"../bad", "y"}}), rc::sfx::kDamaged, 0},
  };
}

TEST(SelfExtractorTest, ReadTocChecksEveryValue) {
  Sandbox box;
  for (const TocCase& c : TocCases()) {
    SCOPED_TRACE(c.label);
    const std::string path = box.WriteFile("installer", c.file);
    CSelfExtractor extractor;
    ASSERT_EQ(extractor.ReadToc(box.At("installer")), c.result);
    EXPECT_EQ(extractor.GetCount(), c.count);
    // Reading a good file and then the failing one on the same object shows that a failure drops
    // the entries from the earlier read.
    if (c.result != rc::sfx::kOk) {
      // A failed read after a good one empties the table.
      box.WriteFile("good", Packed({{"a", "1"}}));
      ASSERT_EQ(extractor.ReadToc(box.At("good")), rc::sfx::kOk);
      EXPECT_EQ(extractor.ReadToc(path), c.result);
      EXPECT_EQ(extractor.GetCount(), 0);
      // An index outside the table yields an entry with an empty name rather than an error.
      EXPECT_EQ(extractor.GetItem(0).name, "");
    }
  }
}

TEST(SelfExtractorTest, SlotsFollowFileOrderAndNamesAreExact) {
  Sandbox box;
  const std::string image = "image";
  // The name bytes stand right before their length; the 11 bytes of
  // "XConfig.ini" are taken whatever precedes them.
  std::string file = image + "PKzipbytes" + "[Setup]\n";
  // Offsets follow the bytes above. "image" fills 0..5, the zip bytes fill 5..15 (size 10) and the
  // ini bytes fill 15..23 (size 8). Items take the order of the records.
  file += Record(5, 10, "_QX_Data.zip", 12) + Record(15, 8, "XConfig.ini", 11) + Tail(2);
  box.WriteFile("installer", file);
  CSelfExtractor extractor;
  ASSERT_EQ(extractor.ReadToc(box.At("installer")), rc::sfx::kOk);
  ASSERT_EQ(extractor.GetCount(), 2);
  const SfxTocEntry zip = extractor.GetItem(0);
  const SfxTocEntry ini = extractor.GetItem(1);
  EXPECT_EQ(zip.name, "_QX_Data.zip");
  EXPECT_EQ(zip.offset, 5u);
  EXPECT_EQ(zip.size, 10u);
  EXPECT_EQ(ini.name, "XConfig.ini");
  EXPECT_EQ(ini.offset, 15u);
  EXPECT_EQ(ini.size, 8u);
  // Indices 2 and -1 fall outside both slots.
  EXPECT_EQ(extractor.GetItem(2).name, "");
  EXPECT_EQ(extractor.GetItem(-1).name, "");
}

TEST(SelfExtractorTest, MissingFileCannotBeOpened) {
  Sandbox box;
  CSelfExtractor extractor;
  // ExtractAll and ExtractItem fail to open the missing program file with no ReadToc called first.
  EXPECT_EQ(extractor.ReadToc(box.At("missing")), rc::sfx::kCannotOpen);
  ProgramPathOverride program(box.At("missing"));
  EXPECT_EQ(extractor.ExtractAll(box.path(), nullptr, nullptr), rc::sfx::kCannotOpen);
  EXPECT_EQ(extractor.ExtractItem(0, box.path()), rc::sfx::kCannotOpen);
}

TEST(SelfExtractorTest, CopiesAreByteIdentical) {
  // An empty payload plus sizes on either side of 1000 and well beyond it. Each payload gets its
  // own byte pattern through its seed.
  static constexpr std::array<std::size_t, 5> kSizes = {0, 999, 1000, 1001, 2500};
  Sandbox box;
  std::vector<Payload> files;
  for (std::size_t size : kSizes) files.push_back({"f" + std::to_string(size), Bytes(size, static_cast<char>(size))});
  box.WriteFile("installer", Packed(files));
  ProgramPathOverride program(box.At("installer"));
  CSelfExtractor extractor;
  // The first run targets a folder that does not exist. It still returns kOk, yet writes nothing,
  // because the folder is not created.
  ASSERT_EQ(extractor.ExtractAll(box.At("all"), nullptr, nullptr), rc::sfx::kOk);
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].name);
    EXPECT_FALSE(fs::exists(box.At("all/" + files[i].name)));  // the folder is not created
    fs::create_directories(box.At("one"));
    ASSERT_EQ(extractor.ExtractItem(static_cast<int>(i), box.At("one")), rc::sfx::kOk);
    EXPECT_EQ(box.ReadFile("one/" + files[i].name), files[i].data);
    EXPECT_EQ(fs::file_size(box.At("one/" + files[i].name)), files[i].data.size());
  }
  fs::create_directories(box.At("all"));
  // The trailing separator is given here; the run treats it the same as a folder without one.
  ASSERT_EQ(extractor.ExtractAll(box.At("all") + "/", nullptr, nullptr), rc::sfx::kOk);
  for (const Payload& f : files) EXPECT_EQ(box.ReadFile("all/" + f.name), f.data) << f.name;
}

// Names in callback order. refuseAt counts before-file calls from 0; -1 matches no call.
struct Recorder {
  std::vector<std::string> before;
  std::vector<std::string> after;
  int refuseAt = -1;  // the call number of the before-file callback that refuses
};

bool RecordBefore(const SfxTocEntry* entry, void* user) {
  auto* r = static_cast<Recorder*>(user);
  r->before.push_back(entry->name);
  // Returns false only on the call whose 0-based number equals refuseAt.
  return static_cast<int>(r->before.size()) - 1 != r->refuseAt;
}

void RecordAfter(const SfxTocEntry* entry, void* user) { static_cast<Recorder*>(user)->after.push_back(entry->name); }

TEST(SelfExtractorTest, RunsGoLastEntryFirst) {
  Sandbox box;
  box.WriteFile("installer", Packed({{"_QX_Data.zip", "zip"}, {"XConfig.ini", "ini"}}));
  ProgramPathOverride program(box.At("installer"));
  fs::create_directories(box.At("out"));
  CSelfExtractor extractor;

  Recorder plain;
  ASSERT_EQ(extractor.ExtractAll(box.At("out"), RecordAfter, &plain), rc::sfx::kOk);
  EXPECT_EQ(plain.after, (std::vector<std::string>{"XConfig.ini", "_QX_Data.zip"}));

  Recorder hooked;
  // The hooked run calls the before-file callback and then the after-file callback for each entry,
  // again from the last entry to the first.
  ASSERT_EQ(extractor.ExtractAllWithHooks(box.At("out"), RecordBefore, RecordAfter, &hooked), rc::sfx::kOk);
  EXPECT_EQ(hooked.before, (std::vector<std::string>{"XConfig.ini", "_QX_Data.zip"}));
  EXPECT_EQ(hooked.after, hooked.before);
  EXPECT_EQ(box.ReadFile("out/XConfig.ini"), "ini");
  EXPECT_EQ(box.ReadFile("out/_QX_Data.zip"), "zip");
}

TEST(SelfExtractorTest, RefusalStopsTheHookedRun) {
  struct Case {
    int refuseAt;
    std::vector<std::string> written;
  };
  // Refusing call 0 writes nothing. Refusing call 1 leaves only the entry handled first, which is
  // the last record, XConfig.ini. Both runs end with kEntryNotWritten.
  const std::vector<Case> cases = {{0, {}}, {1, {"XConfig.ini"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refuseAt);
    Sandbox box;
    box.WriteFile("installer", Packed({{"_QX_Data.zip", "zip"}, {"XConfig.ini", "ini"}}));
    ProgramPathOverride program(box.At("installer"));
    fs::create_directories(box.At("out"));
    CSelfExtractor extractor;
    Recorder r;
    r.refuseAt = c.refuseAt;
    EXPECT_EQ(extractor.ExtractAllWithHooks(box.At("out"), RecordBefore, RecordAfter, &r), rc::sfx::kEntryNotWritten);
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(box.At("out"))) written.push_back(e.path().filename().string());
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(r.after, c.written);
    EXPECT_EQ(extractor.GetCount(), 2);  // the table stays as read
  }
}

// An out-of-range index fails with the same code as a missing folder.
TEST(SelfExtractorTest, UnwritableOutputFailsOneItemButNotTheRun) {
  Sandbox box;
  box.WriteFile("installer", Packed({{"a", "1"}, {"b", "2"}}));
  ProgramPathOverride program(box.At("installer"));
  CSelfExtractor extractor;
  EXPECT_EQ(extractor.ExtractItem(0, box.At("missing")), rc::sfx::kEntryNotWritten);
  EXPECT_EQ(extractor.ExtractItem(2, box.path()), rc::sfx::kEntryNotWritten);
  Recorder r;
  // Failures on single items do not fail the run. The after-file callback still reports each
  // entry, last first, although nothing was written.
  EXPECT_EQ(extractor.ExtractAll(box.At("missing"), RecordAfter, &r), rc::sfx::kOk);
  EXPECT_EQ(r.after, (std::vector<std::string>{"b", "a"}));
  EXPECT_FALSE(fs::exists(box.At("missing")));
}

// The table says 2500 bytes, but the copy reads from a separate file holding only the 3-byte image
// and 1500 data bytes. Both files start with "img", so offset 3 lines up.
TEST(SelfExtractorTest, ShortSourceEndsTheCopyWithWhatWasRead) {
  Sandbox box;
  const std::string data = Bytes(2500, 'a');
  box.WriteFile("installer", Packed({{"big", data}}, "img"));
  box.WriteFile("short", "img" + data.substr(0, 1500));
  CSelfExtractor extractor;
  ASSERT_EQ(extractor.ReadToc(box.At("installer")), rc::sfx::kOk);
  platform::UniqueFd source(::open(box.At("short").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(source);
  // The copy reads through the descriptor it is given, not through the path ReadToc used. It
  // reports failure but keeps the 1500 bytes it did read.
  EXPECT_EQ(extractor.CopyItemTo(source.get(), 0, box.path() + "/"), rc::sfx::kEntryNotWritten);
  EXPECT_EQ(box.ReadFile("big"), data.substr(0, 1500));
}

TEST(SelfExtractorTest, TrailingSeparatorIsAddedOnce) {
  struct Case {
    const char* in;
    bool ok;
    const char* out;
  };
  // A separator is added only when none ends the folder, and a backslash counts as one. An empty
  // folder is refused and left empty.
  static constexpr std::array<Case, 4> kCases = {{
      {"/opt/app", true, "/opt/app/"},
      {"/opt/app/", true, "/opt/app/"},
      {"C:\\app\\", true, "C:\\app\\"},
      {"", false, ""},
  }};
  for (const Case& c : kCases) {
    std::string folder = c.in;
    EXPECT_EQ(AddTrailingBackslash(folder), c.ok) << c.in;
    EXPECT_EQ(folder, c.out) << c.in;
  }
}

}  // namespace
