/*
 * Converts the VARIANT arguments of IDispatch::Invoke into integers and UTF-8 text.
 * ScriptArgumentInteger picks one of four conversion tables, and decimal strings go through
 * AtolText. The browserhost helpers turn a script-order position into an rgvarg index, so callers
 * never deal with the reversed layout.
 */
#include "browserhost/script_arguments.h"

#include <limits>

#include "foundation/text_conversions.h"
#include "platform/text/encoding.h"

namespace {

bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A null BSTR pointer reads as 0; otherwise the UTF-16 text is converted to UTF-8 and parsed.
std::int32_t AtolBstr(const std::u16string* text) {
  return text == nullptr ? 0 : AtolText(platform::Utf16ToUtf8(*text));
}

std::int32_t AtolByRef(const std::int32_t* value, std::int32_t otherwise) {
  return value == nullptr ? otherwise : *value;
}

// Shared by rules A and B. taken tells B whether A recognised the type, because 0 is also a valid
// converted value. A null VT_I4 reference counts as not taken, and B then ends at 0 as well.
std::int32_t RuleA(const VARIANT& v, bool& taken) {
  taken = true;
  switch (v.vt) {
    case VT_I2: return v.iVal;
    // VARIANT_TRUE is -1, so a true argument gives -1.
    case VT_BOOL: return v.boolVal;
    case VT_I4: return v.lVal;
    case VT_UI1: return v.bVal;
    case VT_I4 | VT_BYREF:
      taken = v.plVal != nullptr;
      return AtolByRef(v.plVal, 0);
    default: taken = false; return 0;
  }
}

}  // namespace

std::int32_t AtolText(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && IsAsciiSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  // One past INT32_MAX. Clamping here stops value from overflowing and still lets a negative
  // number reach INT32_MIN: "-2147483648" gives -2147483648, while "99999999999" gives 2147483647.
  constexpr std::int64_t kLimit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kLimit) value = kLimit;
  }
  if (negative) return static_cast<std::int32_t>(-value);
  return value >= kLimit ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(value);
}

std::string ScriptArgumentText(const VARIANT& argument) { return VariantToString(argument); }

std::int32_t ScriptArgumentInteger(const VARIANT& v, IntegerRule rule) {
  bool taken = false;
  switch (rule) {
    case IntegerRule::A:
      return RuleA(v, taken);
    case IntegerRule::B: {
      const std::int32_t value = RuleA(v, taken);
      if (taken) return value;
      if (v.vt == VT_BSTR) return AtolText(platform::Utf16ToUtf8(v.bstrVal));
      if (v.vt == (VT_BSTR | VT_BYREF)) return AtolBstr(v.pbstrVal);
      return 0;
    }
    case IntegerRule::C:
      switch (v.vt) {
        case VT_BSTR: return AtolText(platform::Utf16ToUtf8(v.bstrVal));
        case VT_INT:
        case VT_I4: return v.lVal;
        // Only the low 32 bits survive: 0x100000005 gives 5, and 0xFFFFFFFF gives -1.
        case VT_I8: return static_cast<std::int32_t>(static_cast<std::uint32_t>(v.llVal & 0xFFFFFFFF));
        default: return 0;
      }
    case IntegerRule::D:
      switch (v.vt) {
        case VT_I2: return v.iVal;
        case VT_I4: return v.lVal;
        case VT_BSTR: return AtolText(platform::Utf16ToUtf8(v.bstrVal));
        case VT_I4 | VT_BYREF: return AtolByRef(v.plVal, 80);
        case VT_BSTR | VT_BYREF: return v.pbstrVal == nullptr ? 80 : AtolBstr(v.pbstrVal);
        // Only rule D falls back to 80 rather than 0, and it does so for null references too.
        default: return 80;
      }
  }
  return 0;
}

namespace browserhost {

UINT ArgumentCount(const DISPPARAMS* params) {
  // A null rgvarg counts as no arguments, whatever cArgs says.
  if (params == nullptr || params->rgvarg == nullptr) return 0;
  return params->cArgs;
}

const VARIANT* ScriptArgument(const DISPPARAMS* params, UINT position) {
  const UINT count = ArgumentCount(params);
  if (position >= count) return nullptr;
  // rgvarg holds the last argument first. With script arguments a, b, c, position 0 is rgvarg[2],
  // which is a.
  return &params->rgvarg[count - 1 - position];
}

std::string ScriptArgumentTextAt(const DISPPARAMS* params, UINT position) {
  const VARIANT* argument = ScriptArgument(params, position);
  return argument == nullptr ? std::string() : ScriptArgumentText(*argument);
}

std::vector<std::string> LastArgumentTexts(const DISPPARAMS* params, UINT count) {
  const UINT total = ArgumentCount(params);
  std::vector<std::string> texts;
  texts.reserve(count);
  for (UINT i = 0; i < count; ++i) {
    // The i-th of the last count arguments; before the first one when the
    // page passed fewer.
    if (total + i < count) {
      texts.emplace_back();
    } else {
      // With total 1 and count 3, the result is "", "" and the text of argument 0. With total 5
      // and count 2, it is positions 3 and 4.
      texts.push_back(ScriptArgumentTextAt(params, total + i - count));
    }
  }
  return texts;
}

std::vector<std::string> AllArgumentTexts(const DISPPARAMS* params) {
  std::vector<std::string> texts;
  const UINT total = ArgumentCount(params);
  texts.reserve(total);
  for (UINT i = 0; i < total; ++i) texts.push_back(ScriptArgumentTextAt(params, i));
  return texts;
}

}  // namespace browserhost
