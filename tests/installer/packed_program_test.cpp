// Runs the packed stand-in program, which reads its own table and copies its
// payload out, and checks what it wrote.
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/file_io.h"
#include "platform/zip/zip_archive.h"
#include "tests/support/sandbox.h"

namespace {

// The exit status of the run and everything the program printed to standard output; standard error
// is not collected. The status is -1 when the program could not be started or did not exit
// normally.
struct ProgramRun {
  int status = -1;
  std::string output;
};

ProgramRun RunProgram(const std::string& program, const std::string& folder) {
  ProgramRun run;
  // Each argument is wrapped in single quotes so that the shell hands a path containing spaces
  // over as one word.
  const std::string command = "'" + program + "' '" + folder + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  const int status = ::pclose(pipe);
  // pclose returns a wait status. Only a normal exit yields its exit code; a death by signal
  // leaves -1, which every status check below rejects.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Contents(const std::string& path) {
  std::string s;
  // EXPECT rather than ASSERT, because a function that returns a value cannot hold an ASSERT. A
  // missing file records a failure and yields an empty string, so the caller's comparison still
  // runs.
  EXPECT_TRUE(platform::ReadWholeFile(path, s)) << path;
  return s;
}

TEST(PackedProgramTest, ReadsItsOwnTableAndExtractsBothPayloadFiles) {
  testsupport::Sandbox box;
  const ProgramRun run = RunProgram(PACKED_PROGRAM, box.path());
  ASSERT_EQ(run.status, 0) << run.output;
  // The program exits with 0 only when its read equals kOk, so 1002 is how kOk prints. The count
  // of 2 matches the two entries checked next.
  EXPECT_NE(run.output.find("table 1002 count 2\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("entry 0 _QX_Data.zip "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("entry 1 XConfig.ini "), std::string::npos) << run.output;
  // Extraction walks the table from the last entry to the first, so entry 1 is reported before
  // entry 0.
  EXPECT_LT(run.output.find("extracted XConfig.ini"), run.output.find("extracted _QX_Data.zip")) << run.output;

  EXPECT_EQ(Contents(box.At("XConfig.ini")), Contents(PAYLOAD_INI));
  EXPECT_EQ(Contents(box.At("_QX_Data.zip")), Contents(PAYLOAD_ZIP));

  CZipArchive zip;
  std::string error;
  // Equal bytes alone do not show the copy is usable, so the copied archive is also opened and
  // fully unpacked.
  ASSERT_TRUE(zip.Open(box.At("_QX_Data.zip"), error)) << error;
  std::vector<char> buffer(65535);
  for (std::size_t i = 0; i < zip.GetCount(); ++i)
    ASSERT_TRUE(zip.ExtractToFolder(i, box.At("install"), buffer, error)) << error;
  EXPECT_EQ(box.ReadFile("install/bookshelf.txt"), "the reader program stands here\n");
  EXPECT_EQ(box.ReadFile("install/system/version.dat"), "1.0.0\n");
}

TEST(PackedProgramTest, ProgramWithoutPayloadReportsMissingMagic) {
  testsupport::Sandbox box;
  const ProgramRun run = RunProgram(UNPACKED_PROGRAM, box.path());
  // With no appended table the read fails, so the exit status is 1. The extract step prints the
  // same code as the read.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("table 1001 count 0"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("extract 1001"), std::string::npos) << run.output;
}

}  // namespace
