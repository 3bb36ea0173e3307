#pragma once
// How script methods read their arguments. DISPPARAMS holds them in reverse
// order (the last script argument is rgvarg[0]); these helpers speak in
// script order and never read beyond the argument count.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"

// The four ways a script method turns an argument into an integer.
enum class IntegerRule {
  A,  // VT_I2 and VT_BOOL (sign-extended), VT_I4, VT_UI1, VT_I4 by reference; else 0
  B,  // as A, plus VT_BSTR and VT_BSTR by reference as decimal text; else 0
  C,  // VT_BSTR as decimal text, VT_INT, VT_I4, VT_I8 (low 32 bits); else 0
  D,  // VT_I2, VT_I4, VT_BSTR, VT_I4 and VT_BSTR by reference; else 80
};

std::int32_t ScriptArgumentInteger(const VARIANT& argument, IntegerRule rule);

// Decimal text read as atol does: leading white space, an optional sign,
// digits up to the first other character; 0 when there are none. Values
// beyond 32 bits saturate.
std::int32_t AtolText(const std::string& text);

// The argument's text as VariantToString gives it (a string as UTF-8, other
// types in their text form).
std::string ScriptArgumentText(const VARIANT& argument);

namespace browserhost {

UINT ArgumentCount(const DISPPARAMS* params);
// The argument at a script-order position (0 is the first the page wrote);
// null when there is none.
const VARIANT* ScriptArgument(const DISPPARAMS* params, UINT position);
// Its text; the empty text when there is none.
std::string ScriptArgumentTextAt(const DISPPARAMS* params, UINT position);
// The texts of the last count arguments in script order; a missing one
// (fewer arguments than count) reads as the empty text at the front.
std::vector<std::string> LastArgumentTexts(const DISPPARAMS* params, UINT count);
// The texts of all arguments in script order.
std::vector<std::string> AllArgumentTexts(const DISPPARAMS* params);

}  // namespace browserhost
