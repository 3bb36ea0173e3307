/*
 * Assembles a ZIP archive in memory from entries added in order. Build writes each entry's local
 * header and data, collects the matching central-directory records in a second buffer, then
 * appends that directory and the end records. Zip64() switches every entry and the end record
 * together to ZIP64 form, with all-ones placeholders in the 32-bit fields. Per-entry switches
 * corrupt single fields so readers can be tested against them.
 */
#pragma once
// Builds small ZIP archives byte by byte for tests, including forms that
// ordinary tools do not write: ZIP64 records, wrong CRCs, unknown methods,
// the encryption flag, names with any bytes.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct ZipBuilderEntry {
  std::string name;  // raw bytes as stored
  std::string data;  // uncompressed
  std::uint16_t method = 8;  // 0 stored, 8 deflated, anything else stored raw under that number
  std::uint16_t flags = 0;
  std::uint16_t madeBy = 20;  // high byte 0: made on DOS/Windows; 3 << 8: Unix
  std::uint32_t externalAttributes = 0;
  // Flips the lowest CRC bit in both records, e.g. 0x12345678 is written as 0x12345679.
  bool wrongCrc = false;
  bool cutData = false;  // store only the first half of the compressed bytes
};

class ZipBuilder {
 public:
  // Entries keep call order and duplicates are kept, so repeated names appear twice in the
  // archive.
  ZipBuilder& Add(ZipBuilderEntry entry) {
    entries_.push_back(std::move(entry));
    return *this;
  }
  ZipBuilder& File(const std::string& name, const std::string& data, std::uint16_t method = 8) {
    // Fields not given here keep their defaults.
    return Add({name, data, method});
  }
  ZipBuilder& Comment(const std::string& comment) {
    comment_ = comment;
    return *this;
  }
  // Writes ZIP64 fields and end records for every entry.
  ZipBuilder& Zip64() {
    zip64_ = true;
    return *this;
  }

  std::string Build() const {
    std::string out;
    std::string directory;
    for (const ZipBuilderEntry& e : entries_) {
      // Taken before the header is appended, because this is the position the directory record and
      // the ZIP64 extra point back to.
      const std::uint64_t offset = out.size();
      // Only method 8 is compressed. Every other method number carries the plain bytes.
      std::string stored = e.method == 8 ? Deflate(e.data) : e.data;
      // The compressed size written is the cut length, while the uncompressed size and CRC still
      // describe the full data, e.g. 100 deflated bytes become 50.
      if (e.cutData) stored.resize(stored.size() / 2);
      // The CRC always covers the uncompressed data, whatever the method.
      std::uint32_t crc = static_cast<std::uint32_t>(
          crc32(0L, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
      if (e.wrongCrc) crc ^= 0x1u;
      const std::uint32_t size32 = zip64_ ? 0xFFFFFFFF : static_cast<std::uint32_t>(e.data.size());
      const std::uint32_t csize32 = zip64_ ? 0xFFFFFFFF : static_cast<std::uint32_t>(stored.size());
      std::string extra;
      // One extra block (id 1, 24 bytes) holds the uncompressed size, compressed size and header
      // offset. The same block follows the name in both records.
      if (zip64_) {
        Put16(extra, 0x0001);
        Put16(extra, 24);
        Put64(extra, e.data.size());
        Put64(extra, stored.size());
        Put64(extra, offset);
      }
      Put32(out, 0x04034b50);
      Put16(out, zip64_ ? 45 : 20);
      Put16(out, e.flags);
      Put16(out, e.method);
      Put16(out, 0x6000);  // 12:00:00
      Put16(out, 0x5A21);  // 2025-01-01
      Put32(out, crc);
      Put32(out, csize32);
      Put32(out, size32);
      Put16(out, static_cast<std::uint16_t>(e.name.size()));
      Put16(out, static_cast<std::uint16_t>(extra.size()));
      out += e.name;
      out += extra;
      out += stored;

      // The directory is kept apart because it must follow all entry data.
      Put32(directory, 0x02014b50);
      Put16(directory, e.madeBy);
      Put16(directory, zip64_ ? 45 : 20);
      Put16(directory, e.flags);
      Put16(directory, e.method);
      Put16(directory, 0x6000);
      Put16(directory, 0x5A21);
      Put32(directory, crc);
      Put32(directory, csize32);
      Put32(directory, size32);
      Put16(directory, static_cast<std::uint16_t>(e.name.size()));
      Put16(directory, static_cast<std::uint16_t>(extra.size()));
      Put16(directory, 0);  // comment
      Put16(directory, 0);  // disk
      Put16(directory, 0);  // internal attributes
      Put32(directory, e.externalAttributes);
      Put32(directory, zip64_ ? 0xFFFFFFFF : static_cast<std::uint32_t>(offset));
      directory += e.name;
      directory += extra;
    }
    // For one stored entry "a" holding "xy", this is 30 header bytes + 1 + 2 = 33.
    const std::uint64_t directoryOffset = out.size();
    out += directory;
    if (zip64_) {
      // The locator after the ZIP64 end record points back to this offset. The size 44 counts that
      // record's bytes after its own size field.
      const std::uint64_t recordOffset = out.size();
      Put32(out, 0x06064b50);
      Put64(out, 44);
      Put16(out, 45);
      Put16(out, 45);
      Put32(out, 0);
      Put32(out, 0);
      Put64(out, entries_.size());
      Put64(out, entries_.size());
      Put64(out, directory.size());
      Put64(out, directoryOffset);
      Put32(out, 0x07064b50);
      Put32(out, 0);
      Put64(out, recordOffset);
      Put32(out, 1);
    }
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    // In ZIP64 mode the counts, size and offset are all-ones so that readers use the ZIP64 record.
    // Otherwise they are truncated to 16 and 32 bits.
    Put16(out, zip64_ ? 0xFFFF : static_cast<std::uint16_t>(entries_.size()));
    Put16(out, zip64_ ? 0xFFFF : static_cast<std::uint16_t>(entries_.size()));
    Put32(out, zip64_ ? 0xFFFFFFFF : static_cast<std::uint32_t>(directory.size()));
    Put32(out, zip64_ ? 0xFFFFFFFF : static_cast<std::uint32_t>(directoryOffset));
    Put16(out, static_cast<std::uint16_t>(comment_.size()));
    out += comment_;
    return out;
  }

  static std::string Deflate(const std::string& data) {
    z_stream z{};
    // Negative window bits give raw deflate with no zlib header or trailer, the form ZIP entries
    // hold.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The buffer is sized from deflateBound so one Z_FINISH call can write everything, then it is
    // trimmed to total_out.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  }

  // Little-endian: 0x1234 is written as 0x34 then 0x12. Put32 and Put64 write their low half
  // first.
  static void Put16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
  }
  static void Put32(std::string& s, std::uint32_t v) {
    Put16(s, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(s, static_cast<std::uint16_t>(v >> 16));
  }
  static void Put64(std::string& s, std::uint64_t v) {
    Put32(s, static_cast<std::uint32_t>(v & 0xFFFFFFFF));
    Put32(s, static_cast<std::uint32_t>(v >> 32));
  }

 private:
  std::vector<ZipBuilderEntry> entries_;
  std::string comment_;
  // A single switch for the whole archive, read throughout Build.
  bool zip64_ = false;
};

}  // namespace testsupport
