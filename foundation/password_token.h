#pragma once
// The password token: a text's bytes as hexadecimal digits mixed digit by
// digit into a hexadecimal mask, with the digit count and a check digit
// embedded. The token has the mask's length. A token is a secret: it is
// returned to its caller only, never logged or stored.
#include <cstddef>
#include <string>

// 0: the token is complete. 5: the mask is shorter than 5 characters or
// holds a character that is not a hexadecimal digit (the token is empty),
// or the text was too long and only its first bytes were used (at most
// (mask length - 4) / 2, and at most 127 so that the count fits in two
// digits; the token is complete for those bytes).
int MakePasswordToken(std::string& token, const std::string& text, const std::string& mask);

// Two lower-case hexadecimal digits per byte, high nibble first; returns
// twice the count.
std::size_t BytesToHex(const unsigned char* bytes, std::size_t count, std::string& digits);

// 0 success; 2 the mask is shorter than the digits plus 4; 3 the count
// cannot be embedded (see EmbedTokenLength). The token is empty on failure.
int MixHexIntoMask(std::string& token, const std::string& hex, const std::string& mask);

// The mask with the count n mixed into positions 1 and 2. 0 success; 1 n
// does not give exactly two digits (above 255); 2 the mask is shorter than
// 3 characters. out is empty on failure.
int EmbedTokenLength(const std::string& mask, std::string& out, std::size_t n);
