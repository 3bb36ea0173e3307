/*
 * Tests CImpIDispatch: name lookup, how Invoke routes an id to an added method entry, to the
 * built-in TestIt or to a derived InvokeById, the conversion of results to JSON, and the COM
 * bookkeeping. Derived adds two names and logs each id that reaches InvokeById. Added is a method
 * entry that counts its calls and answers a fixed string. The tests show global added methods
 * winning over the object's own added ones, and both winning over derived names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browserhost/imp_idispatch.h"
#include "platform/com/dispatch_json.h"

namespace {

// A derived object with one method of its own, found case-insensitively as
// the browser dialog's are, recording what reaches InvokeById.
class Derived : public CImpIDispatch {
 public:
  // Matches Own and Shared exactly as written, so "own" does not resolve.
  bool FindDispId(const std::string& name, DISPID& dispid) override {
    if (name == "Own" || name == "Shared") {
      dispid = name == "Own" ? 101 : 102;
      return true;
    }
    return false;
  }
  // Logs every id before deciding, then claims only 101 and 102; returning false for any other id
  // leaves Invoke's answer to the base.
  bool InvokeById(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                  UINT*) override {
    invoked.push_back(dispid);
    if (dispid != 101 && dispid != 102) return false;
    if (result) *result = MakeVariantI4(dispid);
    return true;
  }
  std::vector<DISPID> invoked;
};

class Added : public ScriptMethodEntry {
 public:
  Added(std::string name, DISPID dispid, int* calls)
      : ScriptMethodEntry(std::move(name), dispid), calls_(calls) {}
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    ++*calls_;
    if (result) *result = MakeVariantBstr(u"added");
    return S_OK;
  }

 private:
  int* calls_;
};

struct ResolveResult {
  HRESULT hr;
  std::vector<DISPID> ids;
};

// Resolves several names in one GetIDsOfNames call. The copies in storage keep the pointers valid,
// and each output slot starts at 12345 so an unwritten slot stands out.
ResolveResult Resolve(CImpIDispatch& object, const std::vector<std::u16string>& names) {
  std::vector<std::u16string> storage = names;
  std::vector<LPOLESTR> pointers;
  for (auto& n : storage) pointers.push_back(n.data());
  ResolveResult r;
  r.ids.assign(names.size(), 12345);
  r.hr = object.GetIDsOfNames(IID_NULL, pointers.data(), static_cast<UINT>(pointers.size()),
                              LOCALE_USER_DEFAULT, r.ids.data());
  return r;
}

HRESULT Call(CImpIDispatch& object, DISPID dispid, WORD flags, std::vector<VARIANT> args,
             VARIANT* result) {
  platform::DispatchArguments arguments(std::move(args));
  return object.Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, arguments.Params(), result,
                       nullptr, nullptr);
}

// Each name resolves on its own: an unknown one gets -1 without stopping the rest, and any unknown
// makes the whole call return DISP_E_UNKNOWNNAME. An empty list succeeds.
TEST(ImpIDispatch, NamesResolveInOrderAndUnknownOnesGiveMinusOne) {
  struct Case {
    std::vector<std::u16string> names;
    HRESULT hr;
    std::vector<DISPID> ids;
  };
  const Case kCases[] = {
      {{u"TestIt"}, S_OK, {1}},
      {{u"Own"}, S_OK, {101}},
      {{u"Own", u"Nobody"}, DISP_E_UNKNOWNNAME, {101, -1}},
      {{u"Nobody", u"TestIt"}, DISP_E_UNKNOWNNAME, {-1, 1}},
      {{u"testit"}, DISP_E_UNKNOWNNAME, {-1}},  // case matters for TestIt
      {{u"TESTIT", u"own"}, DISP_E_UNKNOWNNAME, {-1, -1}},
      {{}, S_OK, {}},
  };
  Derived object;
  for (const Case& c : kCases) {
    ResolveResult r = Resolve(object, c.names);
    std::string label = std::to_string(c.names.size()) + " names, first " +
                        (c.names.empty() ? "" : std::string(c.names[0].begin(), c.names[0].end()));
    EXPECT_EQ(r.hr, c.hr) << label;
    EXPECT_EQ(r.ids, c.ids) << label;
  }
}

// The global entry 500 beats both the object's own Shared (600) and Derived's 102. Added names
// compare exactly, so "mine" fails. Calls to added ids run the entry's Invoke and never reach
// InvokeById.
TEST(ImpIDispatch, AddedMethodsComeBeforeTheDerivedOnesAndCompareExactly) {
  int globalCalls = 0;
  int ownCalls = 0;
  Derived object;
  AddGlobalMethod(std::make_unique<Added>("Shared", 500, &globalCalls));
  object.AddMethod(std::make_unique<Added>("Shared", 600, &ownCalls));
  object.AddMethod(std::make_unique<Added>("Mine", 601, &ownCalls));

  ResolveResult r = Resolve(object, {u"Shared", u"Mine", u"mine", u"Own"});
  EXPECT_EQ(r.hr, DISP_E_UNKNOWNNAME);
  EXPECT_EQ(r.ids, (std::vector<DISPID>{500, 601, -1, 101}));

  VARIANT result;
  EXPECT_EQ(Call(object, 500, DISPATCH_METHOD, {}, &result), S_OK);
  EXPECT_EQ(result.bstrVal, u"added");
  EXPECT_EQ(Call(object, 601, DISPATCH_METHOD, {}, &result), S_OK);
  EXPECT_EQ(globalCalls, 1);
  EXPECT_EQ(ownCalls, 1);
  EXPECT_TRUE(object.invoked.empty());

  // Both tables are cleared, after which Shared falls back to Derived's 102 and Mine is unknown.
  object.ClearMethods();
  ClearGlobalMethods();
  r = Resolve(object, {u"Shared", u"Mine"});
  EXPECT_EQ(r.ids, (std::vector<DISPID>{102, -1}));
}

// TestIt needs exactly two arguments. para1 is the first argument's text: a BSTR as it is, a
// double as %f-style text, null as empty. para2 is the second argument as an integer, where a BSTR
// or boolean gives 0 and a byref integer is followed. Format-like text such as %s%n is copied
// literally, and any other argument count returns S_FALSE with the result left alone.
TEST(ImpIDispatch, TestItFormatsItsTwoArguments) {
  VARIANT byRef;
  std::int32_t referenced = 42;
  byRef.vt = VT_I4 | VT_BYREF;
  byRef.plVal = &referenced;
  VARIANT real;
  real.vt = VT_R8;
  real.dblVal = 1.5;
  struct Case {
    std::vector<VARIANT> args;
    HRESULT hr;
    const char16_t* text;  // null: result left as it was
  };
  const Case kCases[] = {
      {{MakeVariantBstr(u"abc"), MakeVariantI4(7)}, S_OK, u"para1:abc,para2:7"},
      {{MakeVariantBstr(u"中文"), MakeVariantI4(-3)}, S_OK, u"para1:中文,para2:-3"},
      // Not a string: its text form; not an integer: 0.
      {{MakeVariantI4(5), MakeVariantBstr(u"9")}, S_OK, u"para1:5,para2:0"},
      {{real, MakeVariantBool(true)}, S_OK, u"para1:1.500000,para2:0"},
      {{MakeVariantNull(), byRef}, S_OK, u"para1:,para2:42"},
      {{MakeVariantBstr(u"%s%n"), MakeVariantI4(1)}, S_OK, u"para1:%s%n,para2:1"},
      {{MakeVariantBstr(u"a")}, S_FALSE, nullptr},
      {{MakeVariantBstr(u"a"), MakeVariantI4(1), MakeVariantI4(2)}, S_FALSE, nullptr},
      {{}, S_FALSE, nullptr},
  };
  CImpIDispatch object;
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    VARIANT result = MakeVariantI4(-77);
    EXPECT_EQ(Call(object, 1, DISPATCH_METHOD, kCases[i].args, &result), kCases[i].hr) << "case " << i;
    if (kCases[i].text) {
      EXPECT_EQ(result.vt, VT_BSTR) << "case " << i;
      EXPECT_EQ(result.bstrVal, kCases[i].text) << "case " << i;
    } else {
      EXPECT_EQ(result.vt, VT_I4) << "case " << i;
      EXPECT_EQ(result.lVal, -77) << "case " << i;
    }
  }
}

TEST(ImpIDispatch, InvokeFlagsDecideWhatTestItAndUnknownIdsDo) {
  CImpIDispatch object;
  VARIANT result = MakeVariantI4(-77);
  // A property read gives VT_BOOL with the value 1, not -1.
  EXPECT_EQ(Call(object, 1, DISPATCH_PROPERTYGET, {MakeVariantBstr(u"x")}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_BOOL);
  EXPECT_EQ(result.boolVal, 1);
  // Both flags: the method's result replaces the property value.
  EXPECT_EQ(Call(object, 1, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                 {MakeVariantBstr(u"x"), MakeVariantI4(2)}, &result), S_OK);
  EXPECT_EQ(result.bstrVal, u"para1:x,para2:2");
  // No result variant, no null arguments: nothing to crash on.
  EXPECT_EQ(object.Invoke(1, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, nullptr, nullptr,
                          nullptr, nullptr), S_FALSE);

  // Derived declines 999, yet Invoke still returns S_OK and leaves the result at -77. The id was
  // offered to InvokeById exactly once.
  Derived derived;
  result = MakeVariantI4(-77);
  EXPECT_EQ(Call(derived, 999, DISPATCH_METHOD, {MakeVariantI4(1)}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, -77);
  EXPECT_EQ(derived.invoked, std::vector<DISPID>{999});
}

// QueryInterface hands back the IDispatch pointer for IUnknown and IDispatch and nulls the output
// for anything else; each success takes a reference.
TEST(ImpIDispatch, OnlyIUnknownAndIDispatchAreOffered) {
  CImpIDispatch object;
  struct Case {
    IID iid;
    HRESULT hr;
  };
  const Case kCases[] = {{IID_IUnknown, S_OK}, {IID_IDispatch, S_OK},
                         {IID_IDispatchEx, E_NOINTERFACE}, {IID_NULL, E_NOINTERFACE}};
  for (const Case& c : kCases) {
    void* out = &object;
    EXPECT_EQ(object.QueryInterface(c.iid, &out), c.hr) << c.iid.Data1;
    EXPECT_EQ(out, c.hr == S_OK ? static_cast<void*>(static_cast<IDispatch*>(&object)) : nullptr)
        << c.iid.Data1;
  }
  // Two successful queries took two references.
  EXPECT_EQ(object.Release(), 1u);
  EXPECT_EQ(object.Release(), 0u);
  EXPECT_EQ(object.Release(), static_cast<ULONG>(-1));  // alive and usable below 0
  // AddRef from -1 brings the count back to 0, and lookups still work afterwards.
  EXPECT_EQ(object.AddRef(), 0u);
  ResolveResult r = Resolve(object, {u"TestIt"});
  EXPECT_EQ(r.hr, S_OK);

  // GetTypeInfoCount returns E_NOTIMPL without writing count, which stays 9. Both hooks default to
  // false.
  UINT count = 9;
  EXPECT_EQ(object.GetTypeInfoCount(&count), E_NOTIMPL);
  EXPECT_EQ(count, 9u);
  ITypeInfo* info = nullptr;
  EXPECT_EQ(object.GetTypeInfo(0, 0, &info), E_NOTIMPL);
  EXPECT_FALSE(object.OnShowMessage(nullptr, u"t", u"c", 0, nullptr, 0, nullptr));
  EXPECT_FALSE(object.OnScriptError(nullptr, 0, 0, nullptr, nullptr));
}

}  // namespace

namespace {

// ResolveDispatchName resolves one UTF-8 name and writes DISPID_UNKNOWN on failure.
// InvokeWithJsonArguments parses the tagged array, invokes, and writes the result as tagged JSON,
// so a call TestIt declines comes back as {"vt":0}. Unparsable arguments give DISP_E_TYPEMISMATCH,
// an emptied result and an error message, so error is empty exactly when the arguments parsed.
TEST(DispatchCall, NamesResolveAndCallsRunFromJson) {
  CImpIDispatch object;
  DISPID id = 0;
  EXPECT_EQ(platform::ResolveDispatchName(object, "TestIt", id), S_OK);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(platform::ResolveDispatchName(object, "Nobody", id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);

  struct Case {
    WORD flags;
    const char* args;
    HRESULT hr;
    const char* result;
  };
  static const Case kCases[] = {
      {DISPATCH_METHOD, R"([{"vt":8,"value":"书"},{"vt":3,"value":7}])", S_OK,
       R"({"vt":8,"value":"para1:书,para2:7"})"},
      {DISPATCH_PROPERTYGET, "[]", S_OK, R"({"vt":11,"value":true})"},
      {DISPATCH_METHOD, R"([{"vt":8,"value":"x"}])", S_FALSE, R"({"vt":0})"},
      {DISPATCH_METHOD, R"([{"vt":8}])", DISP_E_TYPEMISMATCH, ""},
      {DISPATCH_METHOD, "not json", DISP_E_TYPEMISMATCH, ""},
  };
  for (const Case& c : kCases) {
    std::string result = "stale";
    std::string error;
    EXPECT_EQ(platform::InvokeWithJsonArguments(object, 1, c.flags, c.args, result, error), c.hr)
        << c.args;
    EXPECT_EQ(result, c.result) << c.args;
    EXPECT_EQ(error.empty(), c.hr != DISP_E_TYPEMISMATCH) << c.args;
  }
}

}  // namespace
