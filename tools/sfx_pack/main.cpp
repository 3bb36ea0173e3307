// sfx_pack --program PROGRAM --output OUTPUT FILE...
//
// Writes OUTPUT as PROGRAM's bytes followed by each FILE whole and unchanged,
// then one table record per file (offset, size, name, name length), the
// entry count and the magic (installer/sfx_toc_format.h). OUTPUT replaces
// any earlier file atomically and is executable. A payload is named by its
// file name, which must be a plain name; all offsets must fit 32 bits.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "installer/sfx_toc_format.h"

namespace {

namespace fs = std::filesystem;

struct Arguments {
  std::string program;
  std::string output;
  std::vector<std::string> files;
};

bool ParseArguments(int argc, char** argv, Arguments& args) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--program" || a == "--output") && i + 1 < argc) {
      (a == "--program" ? args.program : args.output) = argv[++i];
    } else if (a.rfind("--", 0) == 0) {
      return false;
    } else {
      args.files.push_back(a);
    }
  }
  return !args.program.empty() && !args.output.empty() && !args.files.empty();
}

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

void PutU32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

int Fail(const std::string& message) {
  std::cerr << "sfx_pack: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (!ParseArguments(argc, argv, args))
    return Fail("usage: sfx_pack --program PROGRAM --output OUTPUT FILE...");
  if (args.files.size() > sfx::kMaxEntries) return Fail("more than 256 payload files");

  std::string image;
  if (!ReadFile(args.program, image)) return Fail("cannot read " + args.program);
  std::string table;
  for (const std::string& file : args.files) {
    const std::string name = fs::path(file).filename().string();
    if (!sfx::IsValidPayloadName(name)) return Fail("not a plain file name: " + file);
    std::string bytes;
    if (!ReadFile(file, bytes)) return Fail("cannot read " + file);
    const std::uint64_t offset = image.size();
    if (offset + bytes.size() > UINT32_MAX) return Fail("the packed program would exceed 4 GiB");
    image += bytes;
    PutU32(table, static_cast<std::uint32_t>(offset));
    PutU32(table, static_cast<std::uint32_t>(bytes.size()));
    table += name;
    PutU32(table, static_cast<std::uint32_t>(name.size()));
  }
  PutU32(table, static_cast<std::uint32_t>(args.files.size()));
  table += sfx::kMagic;
  image += table;

  const std::string temporary = args.output + ".packing";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      return Fail("cannot write " + temporary);
    }
  }
  if (::chmod(temporary.c_str(), 0755) != 0 || std::rename(temporary.c_str(), args.output.c_str()) != 0) {
    std::remove(temporary.c_str());
    return Fail("cannot create " + args.output);
  }
  return 0;
}
