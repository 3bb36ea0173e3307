#pragma once
// The automation value of the script bridge: a tagged value with the VARTYPE
// numbers of Windows; VT_BSTR holds UTF-16 text as script strings do.
#include <cstdint>
#include <string>
#include <utility>

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
};

struct IDispatch;

// Unlike the Windows union, every member has its own storage; only the one
// that vt names is meaningful.
struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  std::int16_t iVal = 0;        // VT_I2
  std::int32_t lVal = 0;        // VT_I4, VT_INT, VT_ERROR
  std::int64_t llVal = 0;       // VT_I8
  std::uint8_t bVal = 0;        // VT_UI1
  std::uint32_t ulVal = 0;      // VT_UI4, VT_UINT, VT_UI2
  float fltVal = 0;             // VT_R4
  double dblVal = 0;            // VT_R8, VT_DATE
  VARIANT_BOOL boolVal = 0;     // VT_BOOL
  std::u16string bstrVal;       // VT_BSTR
  IDispatch* pdispVal = nullptr;   // VT_DISPATCH (not owned)
  std::int32_t* plVal = nullptr;   // VT_I4 | VT_BYREF
  std::u16string* pbstrVal = nullptr;  // VT_BSTR | VT_BYREF
  VARIANT* pvarVal = nullptr;      // VT_VARIANT | VT_BYREF
};

// An argument of a call is a VARIANT too.
using VARIANTARG = VARIANT;

inline void VariantInit(VARIANT* v) { *v = VARIANT{}; }
inline void VariantClear(VARIANT* v) { *v = VARIANT{}; }

inline VARIANT MakeVariantNull() {
  VARIANT v;
  v.vt = VT_NULL;
  return v;
}

inline VARIANT MakeVariantI4(std::int32_t value) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

inline VARIANT MakeVariantBool(bool value) {
  VARIANT v;
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

inline VARIANT MakeVariantBstr(std::u16string text) {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = std::move(text);
  return v;
}
