#pragma once
// Splitting a text into a list. Both routines append to the list they are
// given and never empty it.
#include <string>
#include <vector>

// Every byte of text that is one of delimiters ends a piece; empty pieces
// are dropped. False (nothing appended) when text or delimiters is null.
bool SplitByChars(const char* text, std::vector<std::string>& out, const char* delimiters);

// Splits at every occurrence of the whole separator text; empty pieces are
// appended unless skipEmpty. False (nothing appended) when the separator is
// empty.
bool SplitString(std::vector<std::string>& out, const std::string& separator, const std::string& text,
                 bool skipEmpty);
