/*
 * Two splitters that append pieces to a caller's vector. One breaks at any byte from a delimiter
 * set and drops empty pieces. The other breaks at a whole separator string and keeps empty pieces
 * unless told to skip them.
 */
#include "foundation/string_lists.h"

#include <cstring>

bool SplitByChars(const char* text, std::vector<std::string>& out, const char* delimiters) {
  if (text == nullptr || delimiters == nullptr) return false;
  std::string piece;
  for (const char* p = text; *p != '\0'; ++p) {
    if (std::strchr(delimiters, *p) == nullptr) {
      piece.push_back(*p);
      continue;
    }
    if (!piece.empty()) out.push_back(piece);
    piece.clear();
  }
  if (!piece.empty()) out.push_back(piece);
  return true;
}

bool SplitString(std::vector<std::string>& out, const std::string& separator, const std::string& text,
                 bool skipEmpty) {
  if (separator.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    const std::size_t end = at == std::string::npos ? text.size() : at;
    // "a,,b" split at "," without skipEmpty gives "a", "" and "b". An empty text gives one empty
    // piece, or none with skipEmpty.
    if (end > start || !skipEmpty) out.push_back(text.substr(start, end - start));
    if (at == std::string::npos) break;
    start = at + separator.size();
  }
  return true;
}
