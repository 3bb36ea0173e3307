#pragma once
// The one translation between the calls a page sends over the bridge and
// the automation interfaces: a script-order JSON list of tagged values to
// DISPPARAMS, and a result VARIANT back to a tagged JSON value.
//
// A tagged value is {"vt": <VARTYPE number>, "value": <JSON value>}:
//   VT_EMPTY (0), VT_NULL (1)   no value; "value" is ignored
//   VT_I2, VT_I4, VT_UI1,       an integral JSON number within the type's
//   VT_I8, VT_INT               range
//   VT_R4, VT_R8                a JSON number
//   VT_BOOL                     true or false (VARIANT_TRUE / VARIANT_FALSE)
//   VT_BSTR                     a JSON string (UTF-8 here, UTF-16 in the VARIANT)
//   VT_DISPATCH (9)             a script object; it arrives as a null object
// Results come back in the same form; VT_BOOL as true for any nonzero value,
// VT_EMPTY as {"vt":0}, types without a JSON form as their tag and null.
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/dispatch.h"

struct cJSON;

namespace platform {

// The arguments of one call, owned here, handed out as DISPPARAMS with the
// last script argument first.
class DispatchArguments {
 public:
  DispatchArguments() = default;
  explicit DispatchArguments(std::vector<VARIANT> scriptOrder);

  // Adds the next argument in script order (it becomes rgvarg[0]).
  void Append(VARIANT argument);
  UINT Count() const { return static_cast<UINT>(reversed_.size()); }
  // Valid until the arguments change or this object goes away.
  DISPPARAMS* Params();

 private:
  std::vector<VARIANT> reversed_;
  DISPPARAMS params_{};
};

// Parses a JSON array of tagged values in script order. On failure returns
// false, leaves out empty and says in error which entry is wrong and why.
bool DispatchArgumentsFromJson(std::string_view jsonArray, DispatchArguments& out,
                               std::string& error);
bool DispatchArgumentsFromJsonNode(const cJSON* array, DispatchArguments& out, std::string& error);

// One tagged value from a JSON node; false with a reason when it is not one.
bool VariantFromJsonNode(const cJSON* node, VARIANT& out, std::string& error);

// The result value as unformatted tagged JSON text.
std::string VariantToJson(const VARIANT& value);
// The same as a new cJSON node; the caller frees it with cJSON_Delete.
cJSON* VariantToJsonNode(const VARIANT& value);

// The two steps of a page's call, for the browser host's request handler.
// Resolves one UTF-8 name with GetIDsOfNames (DISPID_UNKNOWN and
// DISP_E_UNKNOWNNAME when nobody knows it).
HRESULT ResolveDispatchName(IDispatch& target, const std::string& name, DISPID& dispid);
// Invokes with a JSON array of tagged arguments in script order and puts the
// result, as tagged JSON text, in resultJson. Returns what Invoke returned;
// DISP_E_TYPEMISMATCH, with the reason in error and nothing invoked, when
// the arguments are malformed.
HRESULT InvokeWithJsonArguments(IDispatch& target, DISPID dispid, WORD flags,
                                std::string_view argumentsJson, std::string& resultJson,
                                std::string& error);

}  // namespace platform
