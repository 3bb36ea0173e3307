/*
 * Tests CZipArchive on archives from ZipBuilder and from the zip command-line tool, opened both
 * from memory and from disk. Table-driven cases check reported names, folder flags, sizes and
 * contents, and fault cases check that each error gives a message and leaves no output file. Other
 * cases check that a name leaving the target folder refuses the whole archive and that extraction
 * does not follow links already in the target. They also check how file modes are chosen and the
 * OpenFile, ReadFile, CloseFile sequence. Each case gets a fresh Sandbox folder.
 */
#include "platform/zip/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/sandbox.h"
#include "tests/support/zip_builder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Sandbox;
using testsupport::ZipBuilder;
using testsupport::ZipBuilderEntry;

// Bit 11 of the general-purpose flags. Only the utf-8 flag case sets it.
constexpr std::uint16_t kUtf8Flag = 0x0800;
// High byte 3, low byte 30. The mode cases show that mode bits in the top 16 bits of the external
// attributes are honoured with this value and ignored with 20.
constexpr std::uint16_t kMadeOnUnix = 3 << 8 | 30;

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string s;
  for (std::size_t i = 0; i < times; ++i) s += piece;
  return s;
}

// Bytes that do not compress: a fixed pseudo-random sequence.
std::string Noise(std::size_t size) {
  std::string s(size, '\0');
  std::uint32_t x = 2463534242u;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

struct Expected {
  std::string name;  // as the archive reports it
  std::string data;
  bool directory = false;
};

// archive is a function so that each test builds fresh bytes. entries lists what the archive must
// report, by index.
struct ReadableCase {
  const char* label;
  std::function<std::string()> archive;
  std::vector<Expected> entries;
};

std::vector<ReadableCase> ReadableCases() {
  // This repeated text compresses well while Noise does not, so the deflated cases cover both.
  const std::string text = Repeat("textbook page ", 400);
  return {
      {"stored", [] { return ZipBuilder().File("a.txt", "hello", 0).Build(); }, {{"a.txt", "hello"}}},
      {"deflated", [=] { return ZipBuilder().File("p/q.txt", text).Build(); }, {{"p/q.txt", text}}},
      {"deflated noise", [] { return ZipBuilder().File("n.bin", Noise(200000)).Build(); },
       {{"n.bin", Noise(200000)}}},
      {"empty entry", [] { return ZipBuilder().File("e", "").File("s", "", 0).Build(); }, {{"e", ""}, {"s", ""}}},
      {"empty archive", [] { return ZipBuilder().Build(); }, {}},
      {"comment", [] { return ZipBuilder().File("c.txt", "x", 0).Comment("made for \x50\x4b\x05\x06 tests").Build(); },
       {{"c.txt", "x"}}},
      {"folder entries", [] { return ZipBuilder().File("img/", "", 0).File("img/a.png", "png").Build(); },
       {{"img/", "", true}, {"img/a.png", "png"}}},
      {"zip64", [=] { return ZipBuilder().File("big/a.txt", text).File("b.bin", "raw", 0).Zip64().Build(); },
       {{"big/a.txt", text}, {"b.bin", "raw"}}},
      {"utf-8 flag",
       [] {
         // Add takes its fields in the order the mode test shows: name, data, method, flags,
         // made-by, then external attributes.
         return ZipBuilder().Add({"课本/第一章.txt", "一", 8, kUtf8Flag}).Build();
       },
       {{"课本/第一章.txt", "一"}}},
      {"cp936 without flag",
       [] { return ZipBuilder().File("\xbf\xce\xb1\xbe/\xb5\xda\xd2\xbb\xd5\xc2.txt", "gbk").Build(); },
       {{"课本/第一章.txt", "gbk"}}},
      {"backslash separators", [] { return ZipBuilder().File("JVQ\\css\\a.css", "body{}").Build(); },
       {{"JVQ/css/a.css", "body{}"}}},
  };
}

TEST(ZipArchiveTest, ReadsArchivesFromMemoryAndFromFiles) {
  Sandbox box;
  for (const ReadableCase& c : ReadableCases()) {
    SCOPED_TRACE(c.label);
    const std::string bytes = c.archive();
    const std::string path = box.WriteFile(std::string(c.label) + ".zip", bytes);
    // Pass 0 uses OpenBuffer and pass 1 uses Open, so both paths must report the same entries.
    for (int fromFile = 0; fromFile < 2; ++fromFile) {
      CZipArchive zip;
      std::string error;
      ASSERT_TRUE(fromFile ? zip.Open(path, error) : zip.OpenBuffer(bytes, error)) << error;
      ASSERT_EQ(zip.GetCount(), c.entries.size());
      for (std::size_t i = 0; i < c.entries.size(); ++i) {
        CZipFileHeader h;
        ASSERT_TRUE(zip.GetFileInfo(h, i));
        EXPECT_EQ(h.name, c.entries[i].name);
        EXPECT_EQ(h.IsDirectory(), c.entries[i].directory);
        EXPECT_EQ(zip.IsDirectory(i), c.entries[i].directory);
        if (c.entries[i].directory) continue;
        EXPECT_EQ(h.uncompressedSize, c.entries[i].data.size());
        std::string data;
        EXPECT_TRUE(zip.ExtractToBuffer(i, data, error)) << error;
        EXPECT_EQ(data, c.entries[i].data);
      }
      CZipFileHeader none;
      // One past the last index must fail, including index 0 of the empty archive.
      EXPECT_FALSE(zip.GetFileInfo(none, c.entries.size()));
    }
  }
}

TEST(ZipArchiveTest, ExtractsEveryEntryBelowAFolder) {
  for (const ReadableCase& c : ReadableCases()) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    const std::string bytes = c.archive();
    CZipArchive zip;
    std::string error;
    ASSERT_TRUE(zip.OpenBuffer(bytes, error)) << error;
    // One 65535-byte scratch buffer serves all entries, including the 200000-byte noise entry, so
    // extraction must cope with entries larger than the buffer.
    std::vector<char> buffer(65535);
    for (std::size_t i = 0; i < zip.GetCount(); ++i)
      ASSERT_TRUE(zip.ExtractToFolder(i, box.At("out"), buffer, error)) << error;
    for (const Expected& e : c.entries) {
      if (e.directory)
        EXPECT_TRUE(fs::is_directory(box.At("out/" + e.name))) << e.name;
      else
        EXPECT_EQ(box.ReadFile("out/" + e.name), e.data) << e.name;
    }
  }
}

TEST(ZipArchiveTest, CommentIsKept) {
  CZipArchive zip;
  std::string error;
  ASSERT_TRUE(zip.OpenBuffer(ZipBuilder().File("a", "b").Comment("the comment").Build(), error)) << error;
  EXPECT_EQ(zip.GetComment(), "the comment");
}

TEST(ZipArchiveTest, EntryTimeComesFromTheArchive) {
  CZipArchive zip;
  std::string error;
  ASSERT_TRUE(zip.OpenBuffer(ZipBuilder().File("a", "b").Build(), error)) << error;
  CZipFileHeader h;
  ASSERT_TRUE(zip.GetFileInfo(h, 0));
  std::tm tm{};
  localtime_r(&h.modificationTime, &tm);
  EXPECT_EQ(tm.tm_year + 1900, 2025);
  EXPECT_EQ(tm.tm_mon, 0);
  EXPECT_EQ(tm.tm_mday, 1);
  EXPECT_EQ(tm.tm_hour, 12);

  Sandbox box;
  std::vector<char> buffer(100);
  ASSERT_TRUE(zip.ExtractToFolder(0, box.path(), buffer, error)) << error;
  struct stat st {};
  ASSERT_EQ(::stat(box.At("a").c_str(), &st), 0);
  // Extraction must stamp the written file with the entry's time rather than the time of writing.
  EXPECT_EQ(st.st_mtime, h.modificationTime);
}

struct FaultCase {
  const char* label;
  std::function<std::string()> archive;
  bool opens;           // the central directory reads, the entry fails
  const char* message;  // part of the error text
};

TEST(ZipArchiveTest, EveryFaultHasAMessageAndWritesNothing) {
  const std::string text = Repeat("page ", 2000);
  // Per their labels, Add's seventh field gives a wrong CRC and the eighth cuts the stored data
  // short.
  const std::vector<FaultCase> cases = {
      {"crc mismatch", [=] { return ZipBuilder().Add({"a.txt", text, 8, 0, 20, 0, true}).Build(); }, true, "CRC"},
      {"crc mismatch stored", [=] { return ZipBuilder().Add({"a.txt", text, 0, 0, 20, 0, true}).Build(); }, true,
       "CRC"},
      {"truncated data", [=] { return ZipBuilder().Add({"a.txt", text, 8, 0, 20, 0, false, true}).Build(); }, true,
       "ends early"},
      {"unsupported method", [] { return ZipBuilder().File("a.bz2", "xyz", 12).Build(); }, true,
       "unsupported compression method 12"},
      {"encrypted", [] { return ZipBuilder().Add({"a.txt", "secret", 0, 0x0001}).Build(); }, true, "encrypted"},
      {"truncated archive", [=] { return ZipBuilder().File("a.txt", text).Build().substr(0, 60); }, false,
       "no end of central directory"},
      {"too short", [] { return std::string("PK\x05\x06", 4); }, false, "too short"},
      {"not a zip", [] { return Repeat("plain text, not an archive ", 10); }, false, "no end of central directory"},
      {"directory outside the file",
       [] {
         std::string z = ZipBuilder().File("a", "b", 0).Build();
         // In an archive without a comment, size minus 6 falls on the low byte of that field. The
         // expected message shows the changed offset lands outside the file.
         z[z.size() - 6] = '\x7f';  // central directory offset
         return z;
       },
       false, "outside the file"},
      {"bad local header",
       [] {
         std::string z = ZipBuilder().File("a", "b", 0).Build();
         // Only the local header signature is spoiled, so the central directory still reads and
         // the fault appears at extraction.
         z[0] = 'X';
         return z;
       },
       true, "local header"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    const std::string path = box.WriteFile("in.zip", c.archive());
    CZipArchive zip;
    std::string error;
    const bool opened = zip.Open(path, error);
    ASSERT_EQ(opened, c.opens) << error;
    if (opened) {
      std::vector<char> buffer(4096);
      EXPECT_FALSE(zip.ExtractToFolder(0, box.At("out"), buffer, error));
      std::string data;
      std::string bufferError;
      EXPECT_FALSE(zip.ExtractToBuffer(0, data, bufferError));
      // Both extraction paths must fail with the same text, so the message check below holds for
      // either path.
      EXPECT_EQ(bufferError, error);
    }
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // No partial file may remain after a failed extraction.
    EXPECT_FALSE(fs::exists(box.At("out/a.txt")));
  }
}

TEST(ZipArchiveTest, EscapingNamesRefuseTheWholeArchive) {
  static constexpr std::array<const char*, 9> kNames = {
      "../x", "/etc/x", "a/../../x", "..\\x", "a\\..\\..\\x", "\\etc\\x", "C:\\x\\y.txt", "..", "ok/\0/x",
  };
  for (const char* raw : kNames) {
    // As a C string the last name stops at the NUL and reads ok/. The name is rebuilt with length
    // 6 to keep the embedded NUL.
    const std::string name = std::string(raw) == "ok/" ? std::string("ok/\0/x", 6) : std::string(raw);
    SCOPED_TRACE(name);
    Sandbox box;
    const std::string bytes = ZipBuilder().File("first.txt", "1").File(name, "escaped").Build();
    CZipArchive zip;
    std::string error;
    // One bad name refuses the archive at open time, even with a valid first.txt before it.
    // Afterwards the archive has no entries and nothing is written.
    EXPECT_FALSE(zip.OpenBuffer(bytes, error));
    EXPECT_NE(error.find("would leave the target folder"), std::string::npos) << error;
    EXPECT_EQ(zip.GetCount(), 0u);
    std::vector<char> buffer(64);
    EXPECT_FALSE(zip.ExtractToFolder(0, box.At("t/in"), buffer, error));
    EXPECT_FALSE(fs::exists(box.At("t/x")));
    EXPECT_FALSE(fs::exists(box.At("x")));
    EXPECT_FALSE(fs::exists(box.At("t/in/first.txt")));
  }
}

TEST(ZipArchiveTest, TargetPathsStayBelowTheFolder) {
  struct Case {
    const char* folder;
    const char* name;
    bool safe;
    const char* target;
  };
  // Folder and name are joined and normalised: a trailing slash, doubled slashes and dot parts
  // vanish, and ..a is an ordinary name. a/.. is refused even though it ends at the folder itself,
  // and so are absolute, drive-letter and empty names.
  static constexpr std::array<Case, 9> kCases = {{
      {"/srv/book", "a/b.txt", true, "/srv/book/a/b.txt"},
      {"/srv/book/", "a//./b.txt", true, "/srv/book/a/b.txt"},
      {"/srv/book", "img/", true, "/srv/book/img"},
      {"/srv/book", "..a/b", true, "/srv/book/..a/b"},
      {"/srv/book", "a/..", false, ""},
      {"/srv/book", "../book2/x", false, ""},
      {"/srv/book", "/x", false, ""},
      {"/srv/book", "c:/x", false, ""},
      {"/srv/book", "", false, ""},
  }};
  for (const Case& c : kCases) {
    std::string target;
    EXPECT_EQ(platform::ZipEntryTargetPath(c.folder, c.name, target), c.safe) << c.folder << " + " << c.name;
    if (c.safe) {
      EXPECT_EQ(target, c.target) << c.name;
    }
  }
}

TEST(ZipArchiveTest, SymbolicLinkInTheTargetIsNotFollowed) {
  Sandbox box;
  fs::create_directories(box.At("target"));
  fs::create_directories(box.At("outside"));
  fs::create_directory_symlink(box.At("outside"), box.At("target/a"));
  // target/a links to a folder outside, and target/f is a dangling link into it. Entry a/x must
  // fail naming the link, and entry f must fail rather than create outside/f.
  ASSERT_EQ(::symlink(box.At("outside/f").c_str(), box.At("target/f").c_str()), 0);
  CZipArchive zip;
  std::string error;
  ASSERT_TRUE(zip.OpenBuffer(ZipBuilder().File("a/x", "1").File("f", "2").Build(), error)) << error;
  std::vector<char> buffer(64);
  EXPECT_FALSE(zip.ExtractToFolder(0, box.At("target"), buffer, error));
  EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
  EXPECT_FALSE(zip.ExtractToFolder(1, box.At("target"), buffer, error));
  EXPECT_TRUE(fs::is_empty(box.At("outside")));
}

TEST(ZipArchiveTest, ModesComeOnlyFromUnixEntriesAndNeverSetuid) {
  struct Case {
    const char* label;
    std::uint16_t madeBy;
    std::uint32_t external;
    mode_t mode;
  };
  // Non-Unix entries get 0644, or 0444 when the low attribute bit is set. The setuid case turns
  // 07777 into 0755, so special bits and group and other write are dropped.
  static constexpr std::array<Case, 6> kCases = {{
      {"windows file", 20, 0x20, 0644},
      {"windows read-only", 20, 0x21, 0444},
      {"windows entry with unix bits", 20, 0100755u << 16, 0644},
      {"unix executable", kMadeOnUnix, 0100755u << 16, 0755},
      {"unix setuid sticky", kMadeOnUnix, 0107777u << 16, 0755},
      {"unix read-only", kMadeOnUnix, 0100444u << 16, 0444},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    CZipArchive zip;
    std::string error;
    ASSERT_TRUE(zip.OpenBuffer(ZipBuilder().Add({"f", "x", 0, 0, c.madeBy, c.external}).Build(), error));
    std::vector<char> buffer(64);
    ASSERT_TRUE(zip.ExtractToFolder(0, box.path(), buffer, error)) << error;
    struct stat st {};
    // lstat so that a link would show as a link, not as its target.
    ASSERT_EQ(::lstat(box.At("f").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
}

TEST(ZipArchiveTest, ArchiveOfTheZipToolKeepsExecBitAndCreatesNoLink) {
  Sandbox box;
  box.WriteFile("src/run.sh", "#!/bin/sh\n");
  box.WriteFile("src/data.txt", "data");
  ASSERT_EQ(::chmod(box.At("src/run.sh").c_str(), 0755), 0);
  // With -y the tool stores the link itself. Extraction must instead write a regular file whose
  // content is the link target.
  ASSERT_EQ(::symlink("/etc/passwd", box.At("src/link").c_str()), 0);
  const std::string command = "cd '" + box.At("src") + "' && zip -q -y -r ../made.zip .";
  ASSERT_EQ(std::system(command.c_str()), 0);

  CZipArchive zip;
  std::string error;
  ASSERT_TRUE(zip.Open(box.At("made.zip"), error)) << error;
  std::vector<char> buffer(1000);
  for (std::size_t i = 0; i < zip.GetCount(); ++i)
    ASSERT_TRUE(zip.ExtractToFolder(i, box.At("out"), buffer, error)) << error;
  struct stat st {};
  ASSERT_EQ(::lstat(box.At("out/run.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(::lstat(box.At("out/data.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(::lstat(box.At("out/link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(box.ReadFile("out/link"), "/etc/passwd");
}

TEST(ZipArchiveTest, ReadsStopAtTheEntryEndAndCloseReportsLeftovers) {
  const std::string data = Noise(65535);
  for (std::uint16_t method : {0, 8}) {
    SCOPED_TRACE(method);
    CZipArchive zip;
    std::string error;
    ASSERT_TRUE(zip.OpenBuffer(ZipBuilder().File("a", data, method).Build(), error)) << error;
    std::vector<char> buffer(65535);
    ASSERT_TRUE(zip.OpenFile(0, error)) << error;
    // A full read returns 65535, the next read returns 0 at the entry's end, and closing then
    // succeeds. Closing after only 100 bytes reports data left, for stored and deflated entries
    // alike.
    EXPECT_EQ(zip.ReadFile(buffer.data(), buffer.size(), error), 65535);
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), data);
    EXPECT_EQ(zip.ReadFile(buffer.data(), buffer.size(), error), 0);
    EXPECT_EQ(zip.CloseFile(error), kZipCloseOk) << error;

    ASSERT_TRUE(zip.OpenFile(0, error)) << error;
    EXPECT_EQ(zip.ReadFile(buffer.data(), 100, error), 100);
    EXPECT_EQ(zip.CloseFile(error), kZipCloseDataLeft);
  }
}

TEST(ZipArchiveTest, CrcMismatchIsFoundWhenTheWrittenFileIsClosed) {
  Sandbox box;
  CZipArchive zip;
  std::string error;
  ASSERT_TRUE(zip.OpenBuffer(ZipBuilder().Add({"a", "abc", 8, 0, 20, 0, true}).Build(), error)) << error;
  ASSERT_TRUE(zip.OpenFile(0, error)) << error;
  char buffer[16];
  ASSERT_EQ(zip.ReadFile(buffer, sizeof buffer, error), 3);
  platform::UniqueFd out(::open(box.At("a").c_str(), O_WRONLY | O_CREAT, 0600));
  ASSERT_TRUE(out);
  ASSERT_EQ(::write(out.get(), buffer, 3), 3);
  // The mismatch shows only at close, after the bytes were written. This overload takes the
  // descriptor and leaves out empty.
  EXPECT_EQ(zip.CloseFile(out, error), kZipCloseFault);
  EXPECT_NE(error.find("CRC mismatch"), std::string::npos) << error;
  EXPECT_FALSE(out);
}

TEST(ZipArchiveTest, FolderEntryReadsAsEmptyAndIndexIsChecked) {
  CZipArchive zip;
  std::string error;
  ASSERT_TRUE(zip.OpenBuffer(ZipBuilder().File("d/", "", 0).Build(), error)) << error;
  std::string data;
  EXPECT_TRUE(zip.ExtractToBuffer(0, data, error)) << error;
  EXPECT_EQ(data, "");
  EXPECT_FALSE(zip.OpenFile(1, error));
  // Index 1 does not exist for a single-entry archive, and the error names it.
  EXPECT_NE(error.find("no entry 1"), std::string::npos);
}

}  // namespace

namespace {

TEST(ZipArchiveTest, ReadsWhatTheZipToolWritesInItsOtherForms) {
  struct Case {
    const char* label;
    const char* command;  // run in the sandbox; writes out.zip
    const char* name;
    const char* data;
  };
  // -fz forces zip64 fields, a piped entry is named - with its sizes after the data, and -0 stores
  // without compression.
  static constexpr std::array<Case, 3> kCases = {{
      {"forced zip64", "printf 'sixty-four\\n' > a.txt && zip -q -fz out.zip a.txt", "a.txt", "sixty-four\n"},
      {"piped with data descriptor", "printf 'piped data\\n' | zip -q out.zip -", "-", "piped data\n"},
      {"stored", "printf 'kept as is' > s.txt && zip -q -0 out.zip s.txt", "s.txt", "kept as is"},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    const std::string command = "cd '" + box.path() + "' && " + c.command;
    ASSERT_EQ(std::system(command.c_str()), 0);
    CZipArchive zip;
    std::string error;
    ASSERT_TRUE(zip.Open(box.At("out.zip"), error)) << error;
    ASSERT_EQ(zip.GetCount(), 1u);
    CZipFileHeader h;
    ASSERT_TRUE(zip.GetFileInfo(h, 0));
    EXPECT_EQ(h.name, c.name);
    std::string data;
    EXPECT_TRUE(zip.ExtractToBuffer(0, data, error)) << error;
    EXPECT_EQ(data, c.data);
  }
}

}  // namespace
