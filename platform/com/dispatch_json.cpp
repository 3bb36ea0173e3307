/*
 * Converts between tagged JSON values and VARIANTs so that a script call can reach an IDispatch
 * target and its result can come back as JSON. DispatchArgumentsFromJson parses the text and hands
 * the array to DispatchArgumentsFromJsonNode. That function passes each element to
 * VariantFromJsonNode, which reads the "vt" tag and lets FillValue check the "value" member and
 * store it in the field that the tag selects. The first bad element aborts the whole list.
 * DispatchArguments keeps the parsed values reversed so that Params can hand out DISPPARAMS with
 * the last script argument first. InvokeWithJsonArguments parses, invokes and serialises the
 * result through VariantToJson.
 */
#include "platform/com/dispatch_json.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <limits>
#include <memory>

#include "platform/text/encoding.h"

namespace platform {
namespace {

// Lets a unique_ptr own a cJSON tree so that every early return frees it with cJSON_Delete.
struct JsonDeleter {
  void operator()(cJSON* node) const { cJSON_Delete(node); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

// An integral JSON number within [low, high].
bool ReadIntegral(const cJSON* value, double low, double high, double& out, std::string& error) {
  if (!cJSON_IsNumber(value)) {
    error = "value is not a number";
    return false;
  }
  const double d = value->valuedouble;
  // Rejects NaN and infinities before the fraction test; trunc(1.5) is 1, so 1.5 fails while 3.0
  // passes.
  if (!std::isfinite(d) || std::trunc(d) != d) {
    error = "value is not an integer";
    return false;
  }
  // Both bounds are inclusive; callers pass the limits of the target type as doubles.
  if (d < low || d > high) {
    error = "value is out of range";
    return false;
  }
  out = d;
  return true;
}

// Checks the value against T's limits converted to double; for the 16-bit VARTYPE the range is 0
// to 65535, so a tag of 70000 or -1 is out of range. These limits are exact as doubles for types
// up to 32 bits.
template <typename T>
bool ReadInteger(const cJSON* value, T& out, std::string& error) {
  double d = 0;
  if (!ReadIntegral(value, static_cast<double>(std::numeric_limits<T>::min()),
                    static_cast<double>(std::numeric_limits<T>::max()), d, error)) {
    return false;
  }
  out = static_cast<T>(d);
  return true;
}

// 2^63 as a double: the first value past the range of a 64-bit integer.
constexpr double kTwoTo63 = 9223372036854775808.0;

// ReadIntegral accepts the upper bound 2^63 and this function then rejects it, because INT64_MAX
// has no exact double: the JSON 9223372036854775807 parses to 2^63 and would overflow the cast.
// -2^63 is exact and allowed.
bool ReadInt64(const cJSON* value, std::int64_t& out, std::string& error) {
  double d = 0;
  if (!ReadIntegral(value, -kTwoTo63, kTwoTo63, d, error)) return false;
  if (d >= kTwoTo63) {
    error = "value is out of range";
    return false;
  }
  out = static_cast<std::int64_t>(d);
  return true;
}

// Stores the value in the member of v that vt names, and the caller has already set v.vt.
// VT_EMPTY, VT_NULL and VT_DISPATCH ignore the value, so a dispatch argument arrives with a null
// pdispVal.
bool FillValue(VARTYPE vt, const cJSON* value, VARIANT& v, std::string& error) {
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_DISPATCH:
      return true;
    case VT_I2:
      return ReadInteger(value, v.iVal, error);
    case VT_I4:
    case VT_INT:
      return ReadInteger(value, v.lVal, error);
    case VT_UI1:
      return ReadInteger(value, v.bVal, error);
    case VT_I8:
      return ReadInt64(value, v.llVal, error);
    case VT_R4:
    case VT_R8:
      if (!cJSON_IsNumber(value)) {
        error = "value is not a number";
        return false;
      }
      // A number beyond the range of the real type cannot be passed.
      if (!std::isfinite(value->valuedouble) ||
          (vt == VT_R4 && std::fabs(value->valuedouble) > std::numeric_limits<float>::max())) {
        error = "value does not fit a real of this type";
        return false;
      }
      if (vt == VT_R4) {
        v.fltVal = static_cast<float>(value->valuedouble);
      } else {
        v.dblVal = value->valuedouble;
      }
      return true;
    case VT_BOOL:
      if (!cJSON_IsBool(value)) {
        error = "value is not true or false";
        return false;
      }
      v.boolVal = cJSON_IsTrue(value) ? VARIANT_TRUE : VARIANT_FALSE;
      return true;
    case VT_BSTR:
      // A string node without text is rejected like a non-string.
      if (!cJSON_IsString(value) || value->valuestring == nullptr) {
        error = "value is not a string";
        return false;
      }
      v.bstrVal = Utf8ToUtf16(value->valuestring);
      return true;
    // Every other tag is refused with its number in the message, including VT_CY, VT_DATE and any
    // VT_BYREF or VT_ARRAY combination.
    default:
      error = "type " + std::to_string(vt) + " cannot be passed";
      return false;
  }
}

}  // namespace

// Stores the arguments last-first: script order (a, b, c) becomes reversed_ = (c, b, a).
DispatchArguments::DispatchArguments(std::vector<VARIANT> scriptOrder) {
  reversed_.assign(std::make_move_iterator(scriptOrder.rbegin()),
                   std::make_move_iterator(scriptOrder.rend()));
}

// Inserts at the front, so appending a and then b gives (b, a); each call shifts the existing
// elements.
void DispatchArguments::Append(VARIANT argument) {
  reversed_.insert(reversed_.begin(), std::move(argument));
}

// Points params_ at reversed_ again on each call, so the pointer follows any reallocation caused
// by Append. No named arguments are passed.
DISPPARAMS* DispatchArguments::Params() {
  params_.rgvarg = reversed_.empty() ? nullptr : reversed_.data();
  params_.cArgs = Count();
  params_.rgdispidNamedArgs = nullptr;
  params_.cNamedArgs = 0;
  return &params_;
}

// out is reset first, so it is VT_EMPTY after any failure. A missing "vt" member fails in
// ReadInteger as not a number, and the message gets a "vt" prefix.
bool VariantFromJsonNode(const cJSON* node, VARIANT& out, std::string& error) {
  out = VARIANT{};
  if (!cJSON_IsObject(node)) {
    error = "not a tagged value";
    return false;
  }
  const cJSON* tag = cJSON_GetObjectItemCaseSensitive(node, "vt");
  VARTYPE vt = VT_EMPTY;
  if (!ReadInteger(tag, vt, error)) {
    error = "\"vt\": " + error;
    return false;
  }
  // The value is built in a local and moved into out only after FillValue succeeds.
  VARIANT v;
  v.vt = vt;
  // A missing "value" member reaches FillValue as null, which is accepted only for the types that
  // ignore the value.
  if (!FillValue(vt, cJSON_GetObjectItemCaseSensitive(node, "value"), v, error)) return false;
  out = std::move(v);
  return true;
}

// Indices in the message count from one, so a bad third element is reported as argument 3. An
// empty array yields zero arguments.
bool DispatchArgumentsFromJsonNode(const cJSON* array, DispatchArguments& out, std::string& error) {
  out = DispatchArguments{};
  if (!cJSON_IsArray(array)) {
    error = "the arguments are not a JSON array";
    return false;
  }
  std::vector<VARIANT> scriptOrder;
  int index = 0;
  for (const cJSON* item = array->child; item != nullptr; item = item->next, ++index) {
    VARIANT v;
    std::string why;
    if (!VariantFromJsonNode(item, v, why)) {
      error = "argument " + std::to_string(index + 1) + ": " + why;
      return false;
    }
    scriptOrder.push_back(std::move(v));
  }
  out = DispatchArguments(std::move(scriptOrder));
  return true;
}

bool DispatchArgumentsFromJson(std::string_view jsonArray, DispatchArguments& out,
                               std::string& error) {
  out = DispatchArguments{};
  // Parses with an explicit length, so the view needs no terminator; root frees the tree on every
  // path.
  JsonPtr root(cJSON_ParseWithLength(jsonArray.data(), jsonArray.size()));
  if (!root) {
    error = "the arguments are not JSON";
    return false;
  }
  return DispatchArgumentsFromJsonNode(root.get(), out, error);
}

// Returns a tree that the caller owns, or nullptr when a node cannot be created; in that case
// JsonPtr frees the partly built object. VT_EMPTY yields {"vt":0} with no value member.
cJSON* VariantToJsonNode(const VARIANT& value) {
  JsonPtr node(cJSON_CreateObject());
  if (!node) return nullptr;
  cJSON_AddNumberToObject(node.get(), "vt", value.vt);
  cJSON* item = nullptr;
  switch (value.vt) {
    case VT_EMPTY:
      return node.release();
    case VT_I2: item = cJSON_CreateNumber(value.iVal); break;
    case VT_I4:
    case VT_INT:
    case VT_ERROR: item = cJSON_CreateNumber(value.lVal); break;
    case VT_UI1: item = cJSON_CreateNumber(value.bVal); break;
    case VT_UI2:
    case VT_UI4:
    case VT_UINT: item = cJSON_CreateNumber(value.ulVal); break;
    case VT_I8: item = cJSON_CreateNumber(static_cast<double>(value.llVal)); break;
    case VT_R4:
      // Infinity and NaN have no JSON number form, so they become null.
      item = std::isfinite(value.fltVal) ? cJSON_CreateNumber(value.fltVal) : cJSON_CreateNull();
      break;
    case VT_R8:
    case VT_DATE:
      item = std::isfinite(value.dblVal) ? cJSON_CreateNumber(value.dblVal) : cJSON_CreateNull();
      break;
    // Any nonzero boolVal becomes true, not only VARIANT_TRUE.
    case VT_BOOL: item = cJSON_CreateBool(value.boolVal != 0); break;
    case VT_BSTR: item = cJSON_CreateString(Utf16ToUtf8(value.bstrVal).c_str()); break;
    // Types without a JSON form, such as VT_DISPATCH or VT_CY, keep their tag and get a null
    // value.
    default: item = cJSON_CreateNull(); break;
  }
  if (item == nullptr) return nullptr;
  cJSON_AddItemToObject(node.get(), "value", item);
  return node.release();
}

std::string VariantToJson(const VARIANT& value) {
  JsonPtr node(VariantToJsonNode(value));
  // The fallback is a VT_NULL tagged value, so the caller always receives tagged JSON.
  if (!node) return "{\"vt\":1,\"value\":null}";
  std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_PrintUnformatted(node.get()), cJSON_free);
  return text ? std::string(text.get()) : std::string("{\"vt\":1,\"value\":null}");
}

HRESULT ResolveDispatchName(IDispatch& target, const std::string& name, DISPID& dispid) {
  std::u16string wide = Utf8ToUtf16(name);
  LPOLESTR names[] = {wide.data()};
  // dispid starts as DISPID_UNKNOWN so it has that value unless GetIDsOfNames writes another.
  dispid = DISPID_UNKNOWN;
  return target.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
}

HRESULT InvokeWithJsonArguments(IDispatch& target, DISPID dispid, WORD flags,
                                std::string_view argumentsJson, std::string& resultJson,
                                std::string& error) {
  resultJson.clear();
  error.clear();
  DispatchArguments arguments;
  // Malformed arguments return before Invoke, with resultJson empty and the reason in error.
  if (!DispatchArgumentsFromJson(argumentsJson, arguments, error)) return DISP_E_TYPEMISMATCH;
  // result starts as VT_EMPTY through VARIANT's member defaults, so it serialises as {"vt":0} if
  // Invoke leaves it unchanged.
  VARIANT result;
  EXCEPINFO excepInfo;
  UINT argErr = 0;
  const HRESULT hr = target.Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, arguments.Params(),
                                   &result, &excepInfo, &argErr);
  // The result is serialised whatever hr is; the caller decides from hr whether to use it.
  resultJson = VariantToJson(result);
  return hr;
}

}  // namespace platform
