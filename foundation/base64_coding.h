#pragma once
// Base64 (RFC 4648 alphabet) for the pages: encoding with or without line
// breaks, and a decoder that skips white space.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CBase64Coding {
 public:
  CBase64Coding();
  virtual ~CBase64Coding() = default;

  // Builds the decoding table (done by the first decoding when needed).
  virtual void InitDecoderTable();

  // Decodes groups of four significant characters; tab, line feed, carriage
  // return and space are skipped wherever they stand. 1 when a "=" ended
  // the text (the bytes before it kept); 0 when the text ended after a
  // complete group without "=" (the bytes kept), ended inside a group, or
  // held a character outside the alphabet (both: the output emptied).
  virtual int Decode(const std::string& text, std::vector<std::uint8_t>& out);
  virtual int Decode(const std::vector<std::uint8_t>& text, std::vector<std::uint8_t>& out);

  // Encodes with "=" padding; the text forms get CR LF after every 72
  // characters (also after the last ones), the byte form none. Always true.
  virtual bool Encode(const std::uint8_t* data, std::size_t count, std::string& out);
  virtual bool Encode(const std::vector<std::uint8_t>& data, std::string& out);
  virtual bool Encode(const std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& out);

 private:
  int DecodeBytes(const std::uint8_t* text, std::size_t length, std::vector<std::uint8_t>& out);

  std::uint8_t decoderTable_[256];
};
